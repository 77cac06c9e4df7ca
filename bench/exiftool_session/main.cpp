// Gathers ExifTool's quick-scan JSON for N generated clips (200 by default) twice: through one
// stay-open ExifTool session, and with one ExifTool process per file through the tool runner.
// Usage: bench_exiftool_session [clip count] [exiftool path]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/ExifToolAdapter.h"
#include "Services/ExifToolSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string exiftool;
    if (argc > 2)
        exiftool = argv[2];
    else if (auto found = kb::RawToolLocator::executable("exiftool"))
        exiftool = *found;
    const auto ffmpeg = kb::RawToolLocator::executable("ffmpeg");
    if (exiftool.empty() || !ffmpeg) {
        std::fprintf(stderr, "needs exiftool and ffmpeg\n");
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "kb-bench-exiftool-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path dir = pattern;

    // One short clip made by ffmpeg, copied under N names: every request reads a file of its own.
    const fs::path source = dir / "source.mov";
    kb::RawProcessRunner::run(*ffmpeg,
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x180:rate=25:duration=0.5", "-c:v", "mjpeg",
                               source.string()},
                              std::nullopt, 60);
    std::vector<fs::path> clips;
    for (int i = 0; i < count; ++i) {
        clips.push_back(dir / ("clip_" + std::to_string(i) + ".mov"));
        fs::copy_file(source, clips.back());
    }

    size_t bytes = 0;
    kb::ExifToolSession session;
    const kb::ExifToolAdapter viaSession{exiftool, 30, kb::ExifToolScanMode::quick, &session};
    auto start = Clock::now();
    for (const auto& clip : clips)
        bytes += viaSession.metadataJSON(clip).size();
    const double sessionSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    const kb::ExifToolAdapter oneShot{exiftool, 30, kb::ExifToolScanMode::quick, nullptr};
    start = Clock::now();
    for (const auto& clip : clips)
        bytes += oneShot.metadataJSON(clip).size();
    const double oneShotSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("clips: %d (%zu bytes of JSON in all)\n", count, bytes);
    std::printf("stay-open session:    %8.3f s  %7.2f ms per clip\n", sessionSeconds,
                1000.0 * sessionSeconds / count);
    std::printf("one process per file: %8.3f s  %7.2f ms per clip\n", oneShotSeconds,
                1000.0 * oneShotSeconds / count);
    std::printf("speed-up: %.1fx\n", oneShotSeconds / sessionSeconds);

    session.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
