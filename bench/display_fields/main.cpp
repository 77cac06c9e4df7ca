// One 60-field display row per clip next to 60 texts made with snprintf; the preset validator's encoder
// search over a 500 KB ExifTool report (valid JSON naming the encoder among many other tags) next to a bare
// parse of the same report, the least any search of it must do; grouping 10,000 clips into 50 reels next to
// sorting their file names. Each line: ours, the peer, the ratio. Run by hand: bench_display_fields [runs]
#include "Models/CameraReport.h"
#include "Models/MetadataDisplaySettings.h"
#include "Models/ProductionPresetValidator.h"

#include "support/BenchReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kb;
using kbbench::bestSeconds;

namespace {

// The index spreads the clips evenly over 50 reel names, 200 clips each for 10,000. It also makes
// the file names unique and leaves them out of sorted order: clip 1000 becomes "A23_C1000.mov" in
// "Reel 0".
ClipMetadata sampleClip(int i) {
    ClipMetadata c;
    c.id = Uuid::random();
    c.fileName = "A" + std::to_string(i % 977) + "_C" + std::to_string(i) + ".mov";
    c.path = "/Volumes/CARD_A/" + c.fileName;
    c.reelName = "Reel " + std::to_string(i % 50);
    c.fileSizeBytes = 1'234'567'890 + i;
    c.durationSeconds = 12.5;
    c.width = 3840;
    c.height = 2160;
    c.frameRate = 23.976;
    c.codec = "Apple ProRes 422 HQ";
    c.camera.manufacturer = "Sony";
    c.camera.model = "ILME-FX6";
    c.recording.shutter = "180 Degrees";
    c.createdAt = TimePoint{} + std::chrono::seconds(1'700'000'000);
    c.modifiedAt = c.createdAt;
    c.warnings = {"RAW SDK unavailable", "low light"};
    return c;
}

// An ExifTool report as `exiftool -j -G` writes it: one object per file, group-prefixed tags, about 500 KB,
// with the encoder named in its software tag.
std::string toolReport() {
    // The ordered type keeps tags in insertion order, so the software tag added last stands behind
    // all the filler.
    nlohmann::ordered_json file;
    file["SourceFile"] = "/Volumes/CARD_A/A001_C001.mov";
    // The length is measured by writing out the whole object before each new tag, and filling
    // stops once it reaches 500,000 bytes. This happens while the input is prepared, outside any
    // timing.
    for (int i = 0; file.dump().size() < 500'000; ++i)
        file["Doc" + std::to_string(i) + ":SomeTag"] =
            "Some value with words and numbers " + std::to_string(i);
    file["QuickTime:Software"] = "Atomos Ninja V";
    return nlohmann::ordered_json::array({file}).dump();
}

// Returns 1 for a failure so that the caller can add the results up. A failed check therefore does
// not stop the later measurements.
int check(bool good, const char* what) {
    if (!good)
        std::fprintf(stderr, "check failed: %s\n", what);
    return good ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int failures = 0;

    const ClipMetadata clip = sampleClip(1);
    constexpr int rows = 2000;
    std::size_t cells = 0;
    // A single row is too short to time well, so 2,000 are made per run and the result is divided
    // by rows for the report. Counting the non-empty cells gives the calls a visible result.
    const double row = bestSeconds(runs, [&] {
        for (int r = 0; r < rows; ++r)
            for (MetadataDisplayField f : allMetadataDisplayFields())
                cells += !displayValue(f, clip).empty();
    });
    std::size_t plainCells = 0;
    const double plainRow = bestSeconds(runs, [&] {
        char buffer[64];
        for (int r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < allMetadataDisplayFields().size(); ++i) {
                // The longest text stays far below 64 characters. Wrapping it in a std::string
                // lets the peer produce a string object per field, as a caller of displayValue
                // gets.
                std::snprintf(buffer, sizeof buffer, "%d x %zu", 3840, i);
                plainCells += !std::string(buffer).empty();
            }
    });
    kbbench::reportTime("display row (60 fields)", "displayValue", row / rows, "snprintf", plainRow / rows,
                        "us");
    std::vector<std::string> values;
    for (MetadataDisplayField f : allMetadataDisplayFields())
        values.push_back(displayValue(f, clip));
    failures += check(std::find(values.begin(), values.end(), clip.fileName) != values.end() && cells > 0 &&
                          plainCells > 0,
                      "the display row shows the clip's file name");

    ClipMetadata reported = sampleClip(1);
    reported.rawMetadata.exifToolJSON = toolReport();
    // Refers to the text inside reported, so that record's report must not be replaced while the
    // reference is in use.
    const std::string& report = *reported.rawMetadata.exifToolJSON;
    ProductionPreset preset;
    preset.isEnabled = true;
    // The report names a different encoder, so the validator has something to object to. The
    // resulting warning is the evidence that its search found the tag.
    preset.allowedEncoderSoftware = {"Final Cut Pro"};
    const ProductionPresetValidator validator;
    ClipMetadata validated;
    const double search = bestSeconds(runs, [&] { validated = validator.applying(preset, reported); });
    std::size_t parsed = 0;
    // The report is an array of one file object, so size() adds 1 per run; parsed merely shows
    // that parsing took place.
    const double parse = bestSeconds(runs, [&] { parsed += nlohmann::json::parse(report).size(); });
    kbbench::reportRate("encoder search (500 KB report)", "validator", search, "nlohmann parse", parse,
                        static_cast<double>(report.size()) / 1e6, "MB");
    // Looks for a fixed piece of the warning text, so rewording that warning in the validator
    // makes this check fail. The two warnings the sample clip already carries do not contain it.
    const bool named =
        std::any_of(validated.warnings.begin(), validated.warnings.end(), [](const std::string& w) {
            return w.find("encoder/software 'Atomos'") != std::string::npos;
        });
    failures += check(named && parsed > 0, "the validator finds the encoder named in the report");

    std::vector<ClipMetadata> clips;
    for (int i = 0; i < 10'000; ++i)
        clips.push_back(sampleClip(i));
    std::vector<ReelGroup> groups;
    const double grouping = bestSeconds(runs, [&] { groups = groupClipsByReel(clips); });
    std::vector<std::string> names;
    for (const auto& c : clips)
        names.push_back(c.fileName);
    std::vector<std::string> sorted;
    const double sorting = bestSeconds(runs, [&] {
        // Copied anew in each run, because sorting an already sorted vector would measure
        // something else. The peer's time therefore includes copying 10,000 strings.
        sorted = names;
        std::sort(sorted.begin(), sorted.end());
    });
    kbbench::reportTime("10,000 clips into 50 reels", "groupClipsByReel", grouping, "sort of the names",
                        sorting, "ms");
    // The group count alone would miss lost or doubled clips, so the sizes are summed as well: 50
    // groups must add up to 10,000.
    std::size_t grouped = 0;
    for (const auto& g : groups)
        grouped += g.clips().size();
    failures += check(groups.size() == 50 && grouped == clips.size() && sorted.size() == names.size(),
                      "every clip lands in one of the 50 reels");
    return failures == 0 ? 0 : 1;
}
