// The kits' shared one-shot tool runs: every failure gives no fields, and only a time-out, which
// comes and goes with the machine's load, leaves a note naming the tool and the file.
#include "GenericRawKit/KitToolRuns.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(KitToolRuns, OnlyATimeOutLeavesANoteNamingTheToolAndTheFile) {
    kbtest::TempDir dir;
    const fs::path clip = kbtest::writeFile(dir / "A001C001.mov", "clip");
    using Run = std::optional<RawMetadataFields> (*)(const KitToolFinder&, const fs::path&,
                                                     std::vector<std::string>&, double);
    const std::vector<std::pair<std::string, Run>> runs{
        {"exiftool", KitToolRuns::exifToolFields},
        {"ffprobe", KitToolRuns::ffprobeFields},
        {"mediainfo", KitToolRuns::mediaInfoFields},
    };
    struct Case {
        const char* behaviour;
        std::string body; // empty: the tool is missing
        bool answers;
        bool noted;
    };
    const std::vector<Case> cases{
        {"answers", "echo '[{\"Make\":\"Canon\"}]'\n", true, false},
        {"hangs", "exec sleep 30\n", false, true},
        {"fails", "echo broken >&2\nexit 1\n", false, false},
        {"prints no JSON", "echo 'not json'\n", false, false},
        {"is missing", "", false, false},
    };
    for (const auto& [tool, run] : runs)
        for (const auto& c : cases) {
            SCOPED_TRACE(tool + " " + c.behaviour);
            const fs::path folder = dir / (tool + "-" + c.behaviour);
            fs::create_directories(folder);
            if (!c.body.empty())
                kbtest::writeScript(folder / tool, c.body);
            const KitToolFinder finder = [&](std::string_view name) -> std::optional<fs::path> {
                const fs::path candidate = folder / std::string(name);
                return fs::exists(candidate) ? std::optional(candidate) : std::nullopt;
            };
            std::vector<std::string> notes{"earlier note"};
            const auto fields = run(finder, clip, notes, 0.3);
            EXPECT_EQ(fields.has_value(), c.answers);
            std::vector<std::string> expected{"earlier note"};
            if (c.noted)
                expected.push_back(tool + " timed out after 0 seconds for A001C001.mov.");
            EXPECT_EQ(notes, expected);
        }
    // The ExifTool session words its time-out its own way; the note keeps that wording.
    EXPECT_EQ(
        KitToolRuns::timeoutNote(
            RawProcessError("exiftool", std::nullopt, "Persistent ExifTool timed out after 8 seconds"), clip),
        "exiftool: Persistent ExifTool timed out after 8 seconds for A001C001.mov.");
}
