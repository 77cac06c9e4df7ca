// Three stills each of N short H.264 clips (50 by default): through the in-process frame grab
// (ours), and with one `ffmpeg -ss t -i clip -frames:v 1` per still run by hand (the peer). Checks
// that every still of both ways exists and has the expected size; exits 1 when one does not.
// Usage: bench_frame_grab [clip count]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/MediaFrameworkStills.h"
#include "Services/ThumbnailGenerator.h"

#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool stillOk(const fs::path& file, QSize expected) {
    return QImageReader(QString::fromStdString(file.string())).size() == expected;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const auto ffmpeg = kb::RawToolLocator::executable("ffmpeg");
    if (!ffmpeg) {
        std::fprintf(stderr, "needs ffmpeg\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "kb-bench-frame-grab-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path dir = pattern;

    // One 3 s clip (key frame every 2 s, so seeks decode part of a GOP), copied under N names.
    const fs::path source = dir / "source.mp4";
    kb::RawProcessRunner::run(*ffmpeg,
                              {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=1280x720:rate=24:duration=3", "-c:v", "libx264", "-g", "48",
                               "-pix_fmt", "yuv420p", source.string()},
                              std::nullopt, 120);
    std::vector<fs::path> clips;
    for (int i = 0; i < count; ++i) {
        clips.push_back(dir / ("clip" + std::to_string(i) + ".mp4"));
        fs::copy_file(source, clips.back());
    }
    const auto times = kb::ThumbnailGenerator::stillTimes(3.0, 3, 0.5);

    bool ok = true;
    const auto t0 = Clock::now();
    for (const auto& clip : clips) {
        const auto stills = kb::MediaFrameworkStills::generate(clip, dir / "ours" / clip.stem(), 3, 0.5);
        ok = ok && stills.size() == 3;
        for (const auto& s : stills)
            ok = ok && stillOk(s, {640, 360});
    }
    const auto t1 = Clock::now();
    for (const auto& clip : clips) {
        const auto folder = dir / "peer" / clip.stem();
        fs::create_directories(folder);
        int n = 0;
        for (double t : times) {
            const auto out = folder / (std::to_string(++n) + ".jpg");
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", t);
            kb::RawProcessRunner::run(*ffmpeg,
                                      {"-nostdin", "-v", "error", "-ss", seconds, "-i", clip.string(),
                                       "-frames:v", "1", "-vf", "scale=640:-2", "-q:v", "2", "-y",
                                       out.string()},
                                      std::nullopt, 30);
            ok = ok && stillOk(out, {640, 360});
        }
    }
    const auto t2 = Clock::now();
    fs::remove_all(dir);

    const double ours = std::chrono::duration<double>(t1 - t0).count();
    const double peer = std::chrono::duration<double>(t2 - t1).count();
    std::printf("frame grab, %d clips x 3 stills: ours %.3f s (%.1f stills/s), ffmpeg per still %.3f s (%.1f "
                "stills/s), ratio %.2fx%s\n",
                count, ours, 3 * count / ours, peer, 3 * count / peer, peer / ours,
                ok ? "" : " CHECK FAILED");
    return ok ? 0 : 1;
}
