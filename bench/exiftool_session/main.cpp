// Gathers ExifTool's quick-scan JSON for N generated clips (200 by default) twice: through one
// stay-open ExifTool session, and with one ExifTool process per file through the tool runner (the
// peer). Every clip must get a JSON report naming its own file from both; an empty one fails the run.
// Usage: bench_exiftool_session [clip count] [exiftool path]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Tools/ExifToolAdapter.h"
#include "Services/Tools/ExifToolSession.h"

#include "support/BenchReport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kbbench::Clock;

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

    // A report is good when it is JSON that names the clip's file.
    auto good = [](const std::string& text, const fs::path& clip) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        return !json.is_discarded() && text.find(clip.filename().string()) != std::string::npos;
    };
    int bad = 0;
    kb::ExifToolSession session;
    const kb::ExifToolAdapter viaSession{exiftool, 30, kb::ExifToolScanMode::quick, &session};
    auto start = Clock::now();
    for (const auto& clip : clips)
        bad += !good(viaSession.metadataJSON(clip), clip);
    const double sessionSeconds = kbbench::secondsSince(start);

    const kb::ExifToolAdapter oneShot{exiftool, 30, kb::ExifToolScanMode::quick, nullptr};
    start = Clock::now();
    for (const auto& clip : clips)
        bad += !good(oneShot.metadataJSON(clip), clip);
    const double oneShotSeconds = kbbench::secondsSince(start);

    std::printf("clips: %d\n", count);
    kbbench::reportTime("exiftool per clip", "stay-open session", sessionSeconds / count,
                        "one process per file", oneShotSeconds / count, "ms");

    session.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (bad) {
        std::fprintf(stderr, "check failed: %d reports missing or not naming their clip\n", bad);
        return 1;
    }
    return 0;
}
