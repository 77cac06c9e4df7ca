// The two stores the windows observe, over the scan store's test harness (a manual worker pool, a
// scripted extractor, settings in memory), with quick ways to put clips and issues in place.
#pragma once

#include "../ScanStoreHarness.h"
#include "ViewTestSupport.h"

#include "Views/RefreshCoalescer.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kbtest {

// Folder and application panels answered from a script: each answer is used once; none left
// means the user cancelled.
struct ScriptedOpenPanel : kb::OpenPanel {
    std::deque<QString> folders;
    std::deque<QString> applications;
    QStringList prompts;
    std::optional<QString> chooseFolder(const QString& prompt) override {
        prompts << prompt;
        return take(folders);
    }
    std::optional<QString> chooseApplication(const QString& prompt, const QString&) override {
        prompts << prompt;
        return take(applications);
    }
    static std::optional<QString> take(std::deque<QString>& answers) {
        if (answers.empty())
            return std::nullopt;
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct ViewStores : ScanStoreFixture {
    std::shared_ptr<ScriptedOpenPanel> panel = std::make_shared<ScriptedOpenPanel>();

    ViewStores() {
        prepareViews();
        kb::RefreshCoalescer::setDefaultInterval(0);
        store = std::make_unique<kb::ScanStore>(viewEnvironment());
    }

    // The harness's services with the scripted panels.
    kb::ScanStoreEnvironment viewEnvironment() {
        kb::ScanStoreEnvironment env = environment();
        env.openPanel = panel;
        return env;
    }

    static kb::ClipMetadata clip(const std::string& name, std::vector<std::string> warnings = {},
                                 std::vector<std::string> colorWarnings = {},
                                 kb::ClipStatus status = kb::ClipStatus::readable) {
        kb::ClipMetadata clip;
        clip.id = kb::Uuid::random();
        clip.fileName = name;
        clip.path = "/media/card/" + name;
        clip.reelName = "A001";
        clip.status = status;
        clip.warnings = std::move(warnings);
        clip.colorInfo.colorWarnings = std::move(colorWarnings);
        return clip;
    }

    // `count` readable clips named C000.mov, C001.mov, ...
    static std::vector<kb::ClipMetadata> clips(int count) {
        std::vector<kb::ClipMetadata> result;
        for (int i = 0; i < count; ++i)
            result.push_back(clip("C" +
                                  std::string(i < 10    ? "00"
                                              : i < 100 ? "0"
                                                        : "") +
                                  std::to_string(i) + ".mov"));
        return result;
    }

    void setClips(std::vector<kb::ClipMetadata> list) {
        store->clipModel()->setClips(std::move(list));
        settle();
    }

    void addError(const std::string& path, const std::string& message) {
        store->appendError({kb::Uuid::random(), path, message});
        settle();
    }
};

} // namespace kbtest
