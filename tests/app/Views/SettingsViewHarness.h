// A settings store for the settings window's tests: a real settings file in a temporary
// folder that a restart reads back, scripted folder, application and image panels, and a
// count of beeps; and a settings window over it.
#pragma once

#include "ViewTestSupport.h"

#include "Stores/SettingsStore.h"
#include "Support/FeedUpdater.h"
#include "Support/SettingsBackend.h"
#include "TempDir.h"
#include "Views/ImageOpenPanel.h"
#include "Views/SettingsWindow.h"

#include <memory>
#include <optional>
#include <vector>

namespace kbtest {

class SettingsOpenPanel : public kb::OpenPanel {
public:
    std::optional<QString> answer;
    QString lastPrompt, lastStart;
    int asked = 0;
    std::optional<QString> chooseFolder(const QString& prompt) override {
        ++asked;
        lastPrompt = prompt;
        return answer;
    }
    std::optional<QString> chooseApplication(const QString& prompt, const QString& start) override {
        ++asked;
        lastPrompt = prompt;
        lastStart = start;
        return answer;
    }
};

class ScriptedImagePanel : public kb::ImageOpenPanel {
public:
    std::optional<QString> answer;
    int asked = 0;
    std::optional<QString> chooseImage() override {
        ++asked;
        return answer;
    }
};

struct SettingsHarness {
    TempDir dir;
    std::shared_ptr<SettingsOpenPanel> panel = std::make_shared<SettingsOpenPanel>();
    std::shared_ptr<ScriptedImagePanel> imagePanel = std::make_shared<ScriptedImagePanel>();
    std::vector<std::int64_t> prunes;
    int beeps = 0;
    std::unique_ptr<kb::SettingsStore> store;

    SettingsHarness() { restart(); }

    QString path(std::string_view name) const { return QString::fromStdString((dir / name).string()); }

    // A new store (and settings file reader) over the same file, as after a restart.
    kb::SettingsStore& restart() {
        store.reset();
        kb::SettingsStoreEnvironment env;
        env.defaults = std::make_shared<kb::QSettingsBackend>(path("settings.cbor"));
        env.openPanel = panel;
        env.pruneCaches = [this](std::int64_t days) { prunes.push_back(days); };
        env.resolveLUTFolder = path("no-resolve-luts");
        env.applicationSupportFolder = [this]() -> std::optional<QString> { return path("support"); };
        store = std::make_unique<kb::SettingsStore>(std::move(env));
        return *store;
    }

    std::function<void()> beep() {
        return [this] { ++beeps; };
    }
};

// A settings window, not yet shown, over the harness's store and scripted panels, with an updater of
// its own.
struct SettingsWindowHarness : SettingsHarness {
    QuietUpdater updater;
    kb::SettingsWindow window{*store, updater, environment()};

    kb::SettingsWindowEnvironment environment() {
        kb::SettingsWindowEnvironment env;
        env.imagePanel = imagePanel;
        env.beep = beep();
        return env;
    }
};

} // namespace kbtest
