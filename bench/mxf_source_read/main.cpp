// MXF clip reading through the clip source: every frame's picture, its four sound tracks and its dynamic
// metadata from MxfSource::frameData, timed as a whole process next to
// `ffmpeg -i FILE -map 0 -c copy -f null -` on the same file (fork, exec, wait; best of several runs with the
// file warm in the page cache). Without a file, a camera clip of 500 ProRes-sized 1080p frames with four
// 24-bit sound tracks (about 450 MB) is written with zorvmxf's own writer first.
// The run fails when a peer fails or when the pictures read differ from ffprobe's packets.
//
// bench_mxf_source_read [file [runs]]   runs: default 7
// bench_mxf_source_read --read FILE     the measured reader alone; prints its figures
#include "Input/MxfSource.h"
#include "Utils/MxfInitializer.h"

#include "FfmpegMxf.h"
#include "MxfClips.h"
#include "WriterHarness.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"
#include "support/VideoPackets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using kbbench::timedRun;

struct Figures {
    unsigned long long frames = 0;
    unsigned long long pictureBytes = 0;
    unsigned long long soundBytes = 0;
    unsigned long long sizeHash = 0; // FNV-1a over the picture sizes in frame order
};

// The measured work: open the clip, then every frame with picture, all sound tracks and metadata.
int readAll(const char* path) {
    try {
        QorLib::Input::MxfSource source(path);
        const std::uint16_t tracks = source.audioTrackCount();
        std::vector<std::uint8_t> image;
        std::vector<std::vector<std::uint8_t>> sound(tracks);
        std::vector<QorLib::span<std::uint8_t>> spans(tracks);
        QorLib::DynamicMetadata metadata;
        Figures figures;
        const std::uint64_t frames = source.frameCount();
        for (std::uint64_t frame = 0; frame < frames; ++frame) {
            image.resize(source.imageDataSize(frame));
            for (std::uint16_t t = 0; t < tracks; ++t) {
                sound[t].resize(source.audioDataSize(frame, t));
                spans[t] = sound[t];
                figures.soundBytes += sound[t].size();
            }
            source.frameData(frame, image, spans, metadata);
            ++figures.frames;
            figures.pictureBytes += image.size();
            kbbench::hashSize(figures, image.size());
        }
        std::printf("%llu %llu %llu %llu\n", figures.frames, figures.pictureBytes, figures.soundBytes,
                    figures.sizeHash);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// 500 frames cycling through three real ProRes 422 HQ 1080p frames (encoded by ffmpeg, so that its demuxer
// sees valid pictures) with four 24-bit tracks at 25 fps.
bool makeClip(const std::string& dir, const std::string& path) {
    const std::string mov = dir + "/frames.mov";
    if (timedRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25",
                  "-frames:v", "3", "-c:v", "prores_ks", "-profile:v", "3", mov}) < 0)
        return false;
    std::vector<std::string> frames;
    try {
        frames = mxftest::videoPacketsOf(mov, dir);
    } catch (const std::exception&) {
        return false;
    }
    unlink(mov.c_str());
    unlink((dir + "/frames.video.bin").c_str());
    const QorLib::MxfInitializer guard;
    const zorvmxf_config_t small{1u << 20, 16384, 4096, 0, 0, 0};
    zorvmxf_init(&small);
    mxfwrite::ClipSpec spec = kbtest::mxf::cameraSpec(mxfwrite::Essence::ProRes);
    spec.frames = 500;
    spec.soundStreams = 4;
    spec.width = 1920;
    spec.height = 1080;
    spec.payloads = frames;
    mxfwrite::Writer writer(spec);
    int32_t r = writer.configure();
    if (r == 0)
        r = writer.start();
    for (uint32_t i = 0; r == 0 && i < spec.frames; ++i) {
        r = writer.addFrame(i);
        writer.pictures.clear(); // the writer's own copies are not needed here
        writer.sounds.clear();
    }
    uint64_t size = 0;
    if (r == 0)
        r = writer.finalise(&size);
    if (r != 0)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(writer.sink.bytes.data(), static_cast<std::streamsize>(writer.sink.bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readAll(argv[2]);

    std::string path;
    std::string madeDir;
    if (argc > 1) {
        path = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-mxf-source-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return fail("no temporary folder");
        madeDir = pattern;
        path = madeDir + "/clip.mxf";
        if (!makeClip(madeDir, path))
            return fail("could not write the test clip");
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    auto cleanUp = [&] {
        if (!madeDir.empty()) {
            unlink(path.c_str());
            rmdir(madeDir.c_str());
        }
    };

    Figures expected;
    if (!kbbench::probeVideoPackets(path, expected)) {
        cleanUp();
        return fail("ffprobe could not list the video packets of " + path);
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return fail("cannot find this program");
    const std::vector<std::string> ours{self, "--read", path};
    const std::vector<std::string> ffmpeg{"ffmpeg", "-v", "error", "-i", path,   "-map",
                                          "0",      "-c", "copy",  "-f", "null", "-"};

    timedRun({"cat", path}); // warm the page cache
    double best[2] = {1e30, 1e30};
    Figures got;
    for (int run = 0; run < runs; ++run) {
        std::string report;
        double times[2];
        for (int k = 0; k < 2; ++k) {
            const int i = (run + k) % 2;
            times[i] = timedRun(i == 0 ? ours : ffmpeg, i == 0 ? &report : nullptr);
        }
        if (times[0] < 0 || times[1] < 0) {
            cleanUp();
            return fail(times[0] < 0 ? "MxfSource reading failed on " + path : "ffmpeg failed on " + path);
        }
        std::printf("run %d: MxfSource %.4f s   ffmpeg %.4f s   %s\n", run + 1, times[0], times[1],
                    kbbench::ratioText(times[0], times[1]).c_str());
        best[0] = std::min(best[0], times[0]);
        best[1] = std::min(best[1], times[1]);
        if (std::sscanf(report.c_str(), "%llu %llu %llu %llu", &got.frames, &got.pictureBytes,
                        &got.soundBytes, &got.sizeHash) != 4)
            return fail("the reader printed no figures");
    }
    struct stat st {};
    stat(path.c_str(), &st);
    cleanUp();

    const double mb = static_cast<double>(st.st_size) / 1e6;
    std::printf("%llu frames, %.1f MB file, %.1f MB picture, %.1f MB sound; best of %d runs, warm cache\n",
                got.frames, mb, got.pictureBytes / 1e6, got.soundBytes / 1e6, runs);
    kbbench::reportRate("MXF clip read", "MxfSource frameData", best[0], "ffmpeg -map 0 -c copy -f null",
                        best[1], mb, "MB");
    if (got.frames != expected.frames || got.pictureBytes != expected.pictureBytes ||
        got.sizeHash != expected.sizeHash) {
        std::printf("MxfSource read %llu frames, %llu picture bytes; ffprobe lists %llu packets, %llu bytes "
                    "-- MISMATCH\n",
                    got.frames, got.pictureBytes, expected.frames, expected.pictureBytes);
        return 1;
    }
    return 0;
}
