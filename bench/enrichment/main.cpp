// Enriches N ffmpeg-made clips (200 by default) at balanced depth with the real ffprobe, MediaInfo
// and ExifTool on 3 threads, against one batch run of `exiftool -j`, `mediainfo` and `ffprobe` per
// file list; then rescans the unchanged clips from the tool-result cache against `cat` of the cache
// files. Prints ours, the peer and the ratio for each, and the share of the first run spent in the
// ExifTool session. Fails when a clip misses its tool outputs or the rescan differs.
// Usage: bench_enrichment [clip count]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Pipeline/AVFoundationMetadataExtractor.h"
#include "Services/Pipeline/MetadataPipelineService.h"
#include "Services/Sidecars/DefaultSidecarMetadataProvider.h"
#include "Services/Tools/ExifToolAdapter.h"
#include "Services/Tools/ExifToolSession.h"
#include "support/BenchReport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a folder of identical clips under different names, then times four things in turn: a
// first enrichment, the ExifTool quick pass alone, the peer tools, and a second enrichment. The
// order matters: the first enrichment starts with an empty cache directory, and the second uses
// the same cache object and unchanged clips. Each enrichment spreads the clips over threads that
// call one shared extractor, which hands its clips to the pipeline. Results keep the order of the
// clip list, so the two passes can be compared index by index at the end.
double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Three threads take clip indexes from one atomic counter, so a slow clip holds up only its own
// thread. The result vector has its full size from the start and each index is handed out once, so
// the threads write to separate slots without a lock. A clip whose extraction yields something
// other than metadata keeps a default-constructed slot, which the check in main then examines.
std::vector<kb::ClipMetadata> enrichAll(const kb::AVFoundationMetadataExtractor& extractor,
                                        const std::vector<fs::path>& clips, const fs::path& root) {
    std::vector<kb::ClipMetadata> out(clips.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            // Each thread ends on its first index past the end: with 200 clips the counter gives
            // out 200, 201 and 202 to stop the three threads.
            for (size_t i; (i = next++) < clips.size();) {
                auto result = extractor.metadata(clips[i], root);
                if (auto* clip = std::get_if<kb::ClipMetadata>(&result))
                    out[i] = *clip;
            }
        });
    for (auto& w : workers)
        w.join();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const auto ffmpeg = kb::RawToolLocator::executable("ffmpeg");
    const auto ffprobe = kb::RawToolLocator::executable("ffprobe");
    const auto mediainfo = kb::RawToolLocator::executable("mediainfo");
    const auto exiftool = kb::RawToolLocator::executable("exiftool");
    if (!ffmpeg || !ffprobe || !mediainfo || !exiftool) {
        std::fprintf(stderr, "needs ffmpeg, ffprobe, mediainfo and exiftool\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "kb-bench-enrich-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name only
    // after this call.
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path dir = pattern;
    const fs::path media = dir / "media";
    fs::create_directories(media);
    const fs::path source = dir / "source.mxf";
    // The result is not looked at here; if ffmpeg made no file, the first copy_file below throws.
    kb::RawProcessRunner::run(*ffmpeg,
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x180:rate=25:duration=0.5", "-c:v", "mpeg2video", "-f",
                               "mxf", source.string()},
                              std::nullopt, 60);
    std::vector<fs::path> clips;
    for (int i = 0; i < count; ++i) {
        clips.push_back(media / ("A001C" + std::to_string(i) + ".mxf"));
        // The copies go into a folder of their own, which is passed as the root, so the source
        // clip and the cache stay outside it.
        fs::copy_file(source, clips.back());
    }

    // The services keep a pointer to this cache and the extractor's callback refers to the
    // pipeline, so cache, pipeline and extractor must be declared in this order to be destroyed in
    // reverse.
    kb::MetadataToolResultCache cache(dir / "cache");
    kb::MetadataPipelineService::Services services;
    services.sidecarProvider = std::make_shared<kb::DefaultSidecarMetadataProvider>();
    services.toolResultCache = &cache;
    const kb::MetadataPipelineService pipeline(services, kb::ScanDepth::balanced);
    const kb::AVFoundationMetadataExtractor extractor(
        [&](kb::ClipMetadata clip, const fs::path& file) { return pipeline.enrich(clip, file); });

    auto start = Clock::now();
    const auto first = enrichAll(extractor, clips, media);
    const double ours = seconds(start);

    // The ExifTool session's share: the quick pass alone for every clip, one after another.
    start = Clock::now();
    // The JSON is dropped because only the time counts. This loop is sequential while the first
    // enrichment ran on three threads, so the printed percentage sets a one-by-one time against a
    // parallel wall time.
    for (const auto& clip : clips)
        kb::ExifToolAdapter{*exiftool, 8, kb::ExifToolScanMode::quick, &kb::ExifToolSession::shared()}
            .metadataJSON(clip);
    const double exifSession = seconds(start);

    std::vector<std::string> files;
    for (const auto& c : clips)
        files.push_back(c.string());
    start = Clock::now();
    // Takes the options by value and appends every clip path: one option and 200 clips make 201
    // arguments.
    auto withFiles = [&](std::vector<std::string> args) {
        args.insert(args.end(), files.begin(), files.end());
        return args;
    };
    kb::RawProcessRunner::run(*exiftool, withFiles({"-G3", "-j", "-api", "QuickTimeUTC=1"}), std::nullopt,
                              600);
    kb::RawProcessRunner::run(*mediainfo, withFiles({"--Output=JSON"}), std::nullopt, 600);
    // ffprobe takes one input per run, so unlike the two batch calls above this part of the peer
    // starts a process for every clip.
    for (const auto& f : files)
        kb::RawProcessRunner::run(*ffprobe,
                                  {"-v", "quiet", "-read_intervals", "%+#1", "-show_format", "-show_streams",
                                   "-print_format", "json", f},
                                  std::nullopt, 60);
    const double peer = seconds(start);

    start = Clock::now();
    const auto again = enrichAll(extractor, clips, media);
    const double rescan = seconds(start);
    std::vector<std::string> cacheFiles;
    // The list is gathered before the clock starts, so walking the directory does not count
    // against cat.
    for (const auto& e : fs::recursive_directory_iterator(dir / "cache"))
        if (e.is_regular_file())
            cacheFiles.push_back(e.path().string());
    start = Clock::now();
    kb::RawProcessRunner::run("/bin/cat", cacheFiles, std::nullopt, 600);
    const double cat = seconds(start);

    bool correct = true;
    // Equality with a first result that is present also proves that the rescan has one.
    // MediaInfo's output is checked for presence in the first pass only.
    for (size_t i = 0; i < first.size(); ++i)
        correct = correct && first[i].rawMetadata.ffprobeJSON && first[i].rawMetadata.mediaInfoJSON &&
                  first[i].rawMetadata.exifToolJSON &&
                  again[i].rawMetadata.ffprobeJSON == first[i].rawMetadata.ffprobeJSON &&
                  again[i].rawMetadata.exifToolJSON == first[i].rawMetadata.exifToolJSON;
    fs::remove_all(dir);
    std::printf("enrichment of %d clips at balanced: ours %.2f s, batch exiftool+mediainfo+ffprobe %.2f s, "
                "%s; ExifTool session alone %.2f s (%.0f%% of ours)\n",
                count, ours, peer, kbbench::ratioText(ours, peer).c_str(), exifSession,
                100.0 * exifSession / ours);
    std::printf("rescan from the tool-result cache: ours %.3f s, cat of %zu cache files %.3f s, %s\n", rescan,
                cacheFiles.size(), cat, kbbench::ratioText(rescan, cat).c_str());
    if (!correct) {
        std::fprintf(stderr, "a clip missed its tool outputs or the rescan differed\n");
        return 1;
    }
    return 0;
}
