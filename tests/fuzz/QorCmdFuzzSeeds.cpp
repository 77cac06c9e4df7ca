// Writes the seed corpus of qor-cmd's fuzz targets: job files of jobs written by qor-cmd's own job writer,
// overrides files of each kind of member, and dump directories written by the dump writer (with and without
// sound, metadata or pictures), packed as the dump target reads them. Usage: qorcmd_fuzz_seeds <folder>; it
// fills <folder>/job and <folder>/dump.
#include "QorCmdFuzzEntries.h"

#include "HostMemBlock.h"
#include "QorCmd/DumpWriter.h"
#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace QorLib;

namespace {

// Makes the parent folders itself, so callers may name a file in a folder that does not exist yet.
// Binary mode matters because the seeds hold raw bytes, such as the leading 0 or 1 of the job
// seeds. A file of the same name is overwritten, so a second run refreshes the corpus.
void save(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", file.string().c_str(), bytes.size());
}

// Each seed starts with one byte that tells the job target how to read the rest: 0 before a job
// file, 1 before an overrides file. A new seed needs that byte too.
void jobSeeds(const fs::path& out) {
    using QorCmd::Job;
    using QorCmd::Mode;
    // Neither mode nor recipe is set, so this job goes through the job writer with the defaults of
    // Job.
    Job verify;
    verify.input = {"/media/A001.mxf", "/media/A002.mxf"};
    verify.output = "/reports";
    Job copy;
    copy.mode = Mode::copy;
    copy.input = {"/media/card"};
    copy.output = "/backup";
    // The recipe has to be created before its members can be set through the arrow.
    copy.recipe.emplace();
    copy.recipe->start = 12;
    copy.recipe->duration = 48;
    Job process;
    process.mode = Mode::process;
    process.input = {"/media/A003.mxf"};
    process.output = "/renders";
    process.recipe.emplace();
    process.recipe->targetColorspace = "rec709_d65_bt1886";
    process.recipe->videoCodec = "prores422hq";
    process.recipe->outputWidth = 1920;
    process.recipe->outputHeight = 1080;
    process.recipe->letterboxSize = "1920x800";
    process.recipe->desqueeze = true;
    process.recipe->metadataOverrides = "/media/overrides.json";
    Job exportData;
    exportData.mode = Mode::exportData;
    exportData.input = {"/media/A004.mxf"};
    exportData.output = "/data";
    exportData.recipe.emplace();
    exportData.recipe->squashJson = false;
    exportData.recipe->skipAudio = true;
    int n = 0;
    // The list order fixes the file names: verify becomes job-0, copy job-1, process job-2 and
    // exportData job-3.
    for (const Job& job : {verify, copy, process, exportData}) {
        const nlohmann::ordered_json file{{"jobs", {QorCmd::to_json(job)}}};
        // The zero byte is built with a count because the literal "\0" would convert to an empty
        // string. The text is indented here and compact in jobs-all.json, so the corpus has both
        // spacings.
        save(out / ("job-" + std::to_string(n++) + ".json"), std::string(1, '\0') + file.dump(2));
    }
    nlohmann::ordered_json all{{"jobs", nlohmann::ordered_json::array()}};
    for (const Job& job : {verify, copy, process, exportData})
        all["jobs"].push_back(QorCmd::to_json(job));
    save(out / "jobs-all.json", std::string(1, '\0') + all.dump());

    // Each text becomes a file of its own: plain strings, then a boolean with numbers, then a
    // ratio with a nested object, then a list of pairs whose last value is empty.
    const char* overrides[] = {
        R"({"scene": "12A", "take": "3", "director": "D", "cinematographer": "C", "production": "P",
            "productionCompany": "PC", "location": "L", "episode": "E1", "season": "S1"})",
        R"({"circleTake": true, "shootingDay": 4, "clipStartFrameNumber": 86400})",
        R"({"lensSqueezeFactor": "2/1", "imageReversal": {"horizontal": 1, "vertical": 0}})",
        R"({"userInfo": [{"key": "a", "value": "b"}, {"key": "c", "value": ""}]})",
    };
    // Counting restarts, giving overrides-0 to overrides-3; the other prefix keeps them apart from
    // the job files.
    n = 0;
    for (const char* text : overrides)
        save(out / ("overrides-" + std::to_string(n++) + ".json"), std::string(1, '\1') + text);
}

// A dump of `frames` frames through the dump writer, packed part by part.
std::string dumpSeed(std::int64_t channels, std::uint64_t frames, bool skipVideo, bool skipMetadata) {
    // The dump exists on disk only as a step on the way; the packed string is all that leaves this
    // function.
    kbtest::TempDir tmp;
    const fs::path dir = tmp / "dump";
    fs::create_directories(dir);
    StaticMetadata m;
    m.sensorDevice.emplace().sensorName = "seed sensor";
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422;
    // With 0 channels the audio member stays unset, so the clip is described as having no sound at
    // all, not as sound with no channels.
    if (channels > 0) {
        m.audio = Recording::Audio{};
        m.audio->audioChannels = channels;
        m.audio->audioBitDepth = 16;
        m.audio->audioSampleRate = 48000;
    }
    {
        // The inner block ends the writer's life before the files are read back below.
        Output::DumpWriter writer(dir.string());
        // The writer takes the metadata switch before the video switch, the reverse of this
        // function's own parameters; take care not to swap them.
        writer.configureOutput(false, false, true, skipMetadata, skipVideo, false);
        writer.open(m);
        for (std::uint64_t f = 0; f < frames; ++f) {
            // Every byte of a picture is the frame index plus one, so frame 0 is all ones and no
            // two frames of a seed are alike.
            std::vector<std::uint8_t> image(16, static_cast<std::uint8_t>(f + 1));
            std::vector<std::vector<std::uint8_t>> audio;
            for (std::int64_t c = 0; c < channels; ++c)
                audio.emplace_back(6, static_cast<std::uint8_t>(0x10 * (c + 1) + f));
            // The spans only point into the audio buffers, so they are made once all channels are
            // added, and the buffers must stay unchanged until the push is done.
            std::vector<span<const std::uint8_t>> spans(audio.begin(), audio.end());
            DynamicMetadata dynamic;
            // The frame number in the metadata is kept apart from the index: the frame pushed as 2
            // carries 102.
            dynamic.frameNo = static_cast<std::int64_t>(100 + f);
            writer.push(f, std::make_shared<HostMemBlock>(image.data(), image.size()), spans, dynamic, m);
        }
        writer.close();
    }
    // Returns the whole file as a string; an empty file gives an empty string.
    auto read = [](const fs::path& file) {
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        return text.str();
    };
    namespace L = DumpLayout;
    // Parts go in a fixed order: metadata, then for each frame its picture and its sound. A file
    // the writer did not make is passed over, so the skip switches show up as absent parts.
    std::string packed;
    if (fs::exists(dir / L::kMetadataFile))
        packed += qorcmdfuzz::packDumpPart('m', read(dir / L::kMetadataFile));
    for (std::uint64_t f = 0; f < frames; ++f) {
        char name[32];
        // Files are looked up by the index from 0, not by the frame number from 100.
        std::snprintf(name, sizeof name, L::kFramePattern, static_cast<int>(f));
        if (fs::exists(dir / L::kVideoTrack / name))
            packed += qorcmdfuzz::packDumpPart('v', read(dir / L::kVideoTrack / name));
        // Channels are tagged 'a' and 'b', and the limit of 2 keeps the tags to these two letters.
        for (std::int64_t c = 0; c < std::min<std::int64_t>(channels, 2); ++c)
            if (fs::exists(dir / L::audioTrackName(c) / name))
                packed += qorcmdfuzz::packDumpPart(char('a' + c), read(dir / L::audioTrackName(c) / name));
    }
    return packed;
}

void dumpSeeds(const fs::path& out) {
    save(out / "pictures-sound-metadata", dumpSeed(2, 3, false, false));
    save(out / "pictures-metadata", dumpSeed(0, 2, false, false));
    // With no frames the writer is opened and closed without a single push.
    save(out / "metadata-only", dumpSeed(0, 0, true, false));
    save(out / "sound-only", dumpSeed(1, 2, true, true));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qorcmd_fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    jobSeeds(out / "job");
    dumpSeeds(out / "dump");
    return 0;
}
