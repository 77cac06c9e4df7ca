// Test doubles for the scan session store's actions: settings in memory, scripted panels, prompts,
// workspace and preview panel, and a wait that runs the event loop.
#pragma once

#include "Stores/QuickLookPreviewer.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kbtest {

inline std::unique_ptr<kb::SettingsStore> memorySettings() {
    kb::SettingsStoreEnvironment env;
    env.defaults = std::make_shared<kb::MemorySettingsBackend>();
    env.pruneCaches = [](std::int64_t) {};
    env.applicationSupportFolder = [] { return std::optional<QString>(); };
    return std::make_unique<kb::SettingsStore>(std::move(env));
}

inline kb::ClipMetadata clipAt(const std::string& path, kb::ClipStatus status = kb::ClipStatus::readable) {
    kb::ClipMetadata clip;
    clip.id = kb::Uuid::random();
    clip.path = path;
    clip.fileName = path.substr(path.find_last_of('/') + 1);
    clip.status = status;
    return clip;
}

class ScriptedFolderPanel : public kb::OpenPanel {
public:
    std::deque<std::optional<QString>> answers;
    std::vector<QString> prompts;
    std::optional<QString> chooseFolder(const QString& prompt) override {
        prompts.push_back(prompt);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> chooseApplication(const QString&, const QString&) override { return std::nullopt; }
};

// The export panel's answer: always the same folder.
class FixedFolderPanel : public kb::OpenPanel {
public:
    explicit FixedFolderPanel(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<QString> chooseFolder(const QString&) override {
        return QString::fromStdString(folder_.string());
    }
    std::optional<QString> chooseApplication(const QString&, const QString&) override { return std::nullopt; }

private:
    std::filesystem::path folder_;
};

class ScriptedTextPrompt : public kb::TextPrompt {
public:
    std::deque<std::optional<QString>> answers;
    std::vector<kb::TextPromptRequest> requests;
    std::function<void()> whileOpen; // runs while the "dialog" is shown
    std::optional<QString> ask(const kb::TextPromptRequest& request) override {
        requests.push_back(request);
        if (whileOpen)
            whileOpen();
        auto answer = answers.empty() ? std::nullopt : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
};

class ScriptedWorkspace : public kb::Workspace {
public:
    std::set<QString> refusedByDefault;
    std::optional<QString> playerError;
    std::vector<QString> openedByDefault;
    std::vector<std::pair<QStringList, QString>> openedWithPlayer;
    bool openWithDefaultApplication(const QString& file) override {
        openedByDefault.push_back(file);
        return !refusedByDefault.contains(file);
    }
    void open(const QStringList& files, const QString& application,
              std::function<void(std::optional<QString>)> done) override {
        openedWithPlayer.emplace_back(files, application);
        done(playerError);
    }
};

class RecordingPanel : public kb::QuickLookPanel {
public:
    std::vector<std::string> calls;
    kb::QuickLookPreviewer* source = nullptr;
    void setDataSource(kb::QuickLookPreviewer* s) override {
        source = s;
        calls.push_back("dataSource");
    }
    void setCurrentPreviewItemIndex(int index) override { calls.push_back("index " + std::to_string(index)); }
    void reloadData() override { calls.push_back("reload"); }
    void makeKeyAndOrderFront() override { calls.push_back("front"); }
};

// Turns the event loop until `done` holds (true) or `milliseconds` have passed (false).
inline bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Runs the event loop until `done` holds or five seconds have passed.
template <typename Pred> bool waitUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace kbtest
