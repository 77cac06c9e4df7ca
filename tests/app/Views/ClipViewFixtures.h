// A scan session for the clip views' tests: both stores in memory, scripted panels, prompt,
// workspace and preview list, background jobs that wait until the test runs them, and clip and
// still builders.
#pragma once

#include "../ScanSessionFixtures.h"
#include "../ScanStoreHarness.h"
#include "ViewTestSupport.h"

#include "Stores/QuickLookPreviewer.h"
#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "TempDir.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kbtest {

struct ClipSession {
    TempDir dir;
    ManualPool pool;
    std::shared_ptr<ScriptedWorkspace> workspace = std::make_shared<ScriptedWorkspace>();
    std::shared_ptr<ScriptedFolderPanel> panel = std::make_shared<ScriptedFolderPanel>();
    std::shared_ptr<ScriptedTextPrompt> prompt = std::make_shared<ScriptedTextPrompt>();
    std::shared_ptr<kb::QuickLookPreviewer> previewer = std::make_shared<kb::QuickLookPreviewer>();
    FakeStills stills;
    std::unique_ptr<kb::SettingsStore> settings = memorySettings();
    std::unique_ptr<kb::ScanStore> store;
    std::vector<std::set<kb::ExportFormat>> reportFormats; // one entry per report written
    int contactSheets = 0;

    ClipSession() {
        prepareViews();
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        kb::ScanStoreEnvironment env;
        env.workspace = workspace;
        env.openPanel = panel;
        env.textPrompt = prompt;
        env.quickLookPreviewer = previewer;
        env.generateStills = stills.generator();
        env.runInBackground = pool.runner();
        env.stillPollMilliseconds = 5;
        env.exportReport = [this](const kb::CameraReport&, const std::set<kb::ExportFormat>& formats,
                                  const std::filesystem::path&) {
            reportFormats.push_back(formats);
            return std::vector<std::filesystem::path>{};
        };
        env.exportContactSheet = [this](const kb::CameraReport&, const std::filesystem::path& folder) {
            ++contactSheets;
            return folder / "sheet.pdf";
        };
        store = std::make_unique<kb::ScanStore>(std::move(env));
    }

    // Accepts an empty source folder and scans it, so that exports can start.
    void acceptSource() {
        std::filesystem::create_directories(dir / "source");
        store->useSourceFolder(dir / "source", *settings);
        pool.runAll();
    }
    // Lists the clips as a finished scan would.
    std::vector<kb::ClipMetadata> list(std::vector<kb::ClipMetadata> clips) {
        store->clipModel()->setClips(clips);
        return clips;
    }
    // `count` readable clips of small files <dir>/card/C000.MOV, C001.MOV, ...
    std::vector<kb::ClipMetadata> listClips(int count) {
        std::vector<kb::ClipMetadata> clips;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "C%03d.MOV", i);
            clips.push_back(clipAt(writeFile(dir / "card" / name, "clip").string()));
        }
        return list(std::move(clips));
    }
    void select(const std::vector<kb::ClipMetadata>& clips, std::initializer_list<int> rows) {
        std::set<kb::Uuid> ids;
        for (int row : rows)
            ids.insert(clips[std::size_t(row)].id);
        store->setSelectedClipIDs(ids);
    }

    // A still file of one colour (JPEG unless the name says otherwise).
    std::string still(const std::string& name, QColor colour, QSize size = {160, 90}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const auto path = (dir / name).string();
        image.save(QString::fromStdString(path));
        return path;
    }
    // A .cube file; `invert` maps every value v to 1 - v, otherwise the identity.
    std::string cube(const std::string& name, bool invert = true, int size = 2) {
        std::string text = "LUT_3D_SIZE " + std::to_string(size) + "\n";
        for (int b = 0; b < size; ++b)
            for (int g = 0; g < size; ++g)
                for (int r = 0; r < size; ++r) {
                    auto v = [&](int i) {
                        const double x = double(i) / (size - 1);
                        return std::to_string(invert ? 1 - x : x);
                    };
                    text += v(r) + " " + v(g) + " " + v(b) + "\n";
                }
        return writeFile(dir / name, text).string();
    }
};

} // namespace kbtest
