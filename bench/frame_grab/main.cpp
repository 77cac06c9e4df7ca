// Three stills each of N short H.264 clips (50 by default), 640 x 360 JPEG files: through the in-process
// frame grab (ours: open, seek, decode forward, scale, write), and through one ffmpeg process that opens
// every clip at its still times and writes the same stills (the peer: the same seeks, decodes, scales and
// JPEG writes, with its start-up paid once; its share is printed). Both decode on one thread a clip.
// Several rounds, alternating which side goes first; best and median of each. Checks that every still of
// both ways exists and has the expected size; exits 1 when one does not.
// Usage: bench_frame_grab [clip count [rounds]]
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Stills/MediaFrameworkStills.h"
#include "Services/Stills/ThumbnailGenerator.h"
#include "support/BenchReport.h"

#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool stillOk(const fs::path& file, QSize expected) {
    return QImageReader(QString::fromStdString(file.string())).size() == expected;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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

    // The peer's command: every clip opened once a still time, each input mapped to its own output.
    const auto peerArguments = [&](const fs::path& folder, int clipCount) {
        std::vector<std::string> args{"-nostdin", "-v", "error", "-y"};
        for (int c = 0; c < clipCount; ++c)
            for (double t : times) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%.3f", t);
                args.insert(args.end(),
                            {"-threads", "1", "-ss", seconds, "-i", clips[std::size_t(c)].string()});
            }
        int input = 0;
        for (int c = 0; c < clipCount; ++c)
            for (std::size_t n = 1; n <= times.size(); ++n, ++input)
                args.insert(args.end(), {"-map", std::to_string(input) + ":v", "-frames:v", "1", "-vf",
                                         "scale=640:-2", "-q:v", "2",
                                         (folder / (clips[std::size_t(c)].stem().string() + "-" +
                                                    std::to_string(n) + ".jpg"))
                                             .string()});
        return args;
    };

    bool ok = true;
    int round = 0;
    kbbench::Samples ours, peer;
    kbbench::alternate(
        rounds, ours, peer,
        [&] {
            const fs::path folder = dir / ("ours" + std::to_string(round));
            for (const auto& clip : clips) {
                const auto stills = kb::MediaFrameworkStills::generate(clip, folder / clip.stem(), 3, 0.5);
                ok = ok && stills.size() == 3;
                for (const auto& s : stills)
                    ok = ok && stillOk(s, {640, 360});
            }
        },
        [&] {
            const fs::path folder = dir / ("peer" + std::to_string(round++));
            fs::create_directories(folder);
            kb::RawProcessRunner::run(*ffmpeg, peerArguments(folder, count), std::nullopt, 600);
            for (const auto& clip : clips)
                for (std::size_t n = 1; n <= times.size(); ++n)
                    ok = ok && stillOk(folder / (clip.stem().string() + "-" + std::to_string(n) + ".jpg"),
                                       {640, 360});
        });
    // The peer's start-up: the same process for one clip's stills, less a third of them decoded.
    const fs::path startFolder = dir / "startup";
    fs::create_directories(startFolder);
    const double one = kbbench::bestSeconds(
        3, [&] { kb::RawProcessRunner::run(*ffmpeg, peerArguments(startFolder, 1), std::nullopt, 60); });
    fs::remove_all(dir);

    const int stills = 3 * count;
    std::printf("frame grab, %d clips x 3 stills to 640x360 JPEG, best/median of %d alternated rounds: "
                "ours (in process) %.3f/%.3f s (%.1f stills/s), one ffmpeg process for all stills "
                "%.3f/%.3f s (%.1f stills/s; one clip's run %.3f s, so start-up is under %.1f%%), %s%s\n",
                count, rounds, ours.best(), ours.median(), stills / ours.best(), peer.best(), peer.median(),
                stills / peer.best(), one, 100.0 * one / peer.best(),
                kbbench::ratioText(ours.best(), peer.best()).c_str(), ok ? "" : " CHECK FAILED");
    return ok ? 0 : 1;
}
