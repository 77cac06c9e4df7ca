// MXF reading at the library level: zorvmxf, the library under the product's MXF clip source, opens a file,
// locates every content package, reads it into a page-aligned buffer and splits it, in this program's own
// --read mode (not a product program: the product's reader, MxfSource, is timed by bench_mxf_source_read);
// timed as a whole process next to `cat FILE` and `ffmpeg -i FILE -c copy -f null -` (a demux
// without writing), all three started and timed the same way (fork, exec, wait; best of several runs with
// the file warm in the page cache). Without a file a ~500 MB ProRes 422 HQ clip is made with ffmpeg first.
// The run fails when a peer fails or when the frames zorvmxf splits out differ from ffprobe's packets.
//
// bench_mxf_read [file [runs]]        runs: default 15
// bench_mxf_read --read FILE          the measured reader alone; prints its frame figures
#include "zorvmxf/zorvmxf.h"

#include "support/BenchReport.h"
#include "support/RunProcess.h"
#include "support/VideoPackets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kbbench::timedRun;

// Page-aligned frame buffers: the kernel then copies whole pages from the page cache.
constexpr size_t kBufferAlignment = 4096;

struct Figures {
    unsigned long long frames = 0;
    unsigned long long bytes = 0;        // content packages read
    unsigned long long pictureBytes = 0; // picture payloads split out
    unsigned long long sizeHash = 0;     // FNV-1a over the picture sizes in frame order
    bool operator==(const Figures&) const = default;
};

int64_t readAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position, uint64_t count,
               void* user) {
    const int fd = *static_cast<int*>(user);
    off_t at = position.offset;
    if (position.from_end)
        at += lseek(fd, 0, SEEK_END);
    return pread(fd, buffer->data + offset, count, at);
}

int32_t attributes(zorvmxf_file_attrib_t* a, void* user) {
    struct stat st {};
    if (fstat(*static_cast<int*>(user), &st) != 0)
        return -1;
    a->file_size = static_cast<uint64_t>(st.st_size);
    return 0;
}

// The measured work: open, then per frame locate, read and split.
int readAll(const char* path) {
    zorvmxf_config_t config{33554432, 16384, 16777216, 0, 2, 10000};
    zorvmxf_init(&config);
    zorvmxf_log_init(ZORVMXF_LOG_ERROR, nullptr);
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }

    zorvmxf_callbacks_t callbacks{};
    callbacks.read = readAt;
    callbacks.file_attributes = attributes;
    callbacks.user_data = &fd;
    int32_t result = 0;
    zorvmxf_file_t* file =
        zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, callbacks);
    if (!file) {
        std::fprintf(stderr, "open failed: %d (%s)\n", result, zorvmxf_strerror(result));
        return 1;
    }
    uint64_t duration = 0;
    if (zorvmxf_get_duration(file, &duration) != 0 || duration == 0) {
        std::fprintf(stderr, "no frames\n");
        return 1;
    }
    // One buffer for every frame, sized for the largest, so the loop never grows it.
    uint32_t largest = 0;
    for (uint64_t frame = 0; frame < duration; ++frame) {
        uint32_t length = 0;
        if (zorvmxf_get_cp_length(file, frame, &length) != 0) {
            std::fprintf(stderr, "frame %llu could not be located\n", static_cast<unsigned long long>(frame));
            return 1;
        }
        largest = std::max(largest, length);
    }
    const size_t capacity = (largest + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, std::max(capacity, kBufferAlignment))),
        &std::free);
    if (!buffer)
        return 1;
    Figures figures;
    for (uint64_t frame = 0; frame < duration; ++frame) {
        uint64_t offset = 0;
        uint32_t length = 0;
        if (zorvmxf_get_cp_offset(file, frame, &offset) != 0 ||
            zorvmxf_get_cp_length(file, frame, &length) != 0) {
            std::fprintf(stderr, "frame %llu could not be located\n", static_cast<unsigned long long>(frame));
            return 1;
        }
        if (pread(fd, buffer.get(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) {
            std::fprintf(stderr, "frame %llu could not be read\n", static_cast<unsigned long long>(frame));
            return 1;
        }
        zorvmxf_cp_data_t data{};
        data.cp.data = buffer.get();
        data.total_length = length;
        if (zorvmxf_get_cp_data(file, frame, &data) != 0) {
            std::fprintf(stderr, "frame %llu could not be split\n", static_cast<unsigned long long>(frame));
            return 1;
        }
        ++figures.frames;
        figures.bytes += length;
        figures.pictureBytes += data.picture_size;
        kbbench::hashSize(figures, data.picture_size);
    }
    zorvmxf_close(file);
    close(fd);
    std::printf("%llu %llu %llu %llu\n", figures.frames, figures.bytes, figures.pictureBytes,
                figures.sizeHash);
    return 0;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// ProRes 422 HQ 1080p25: 50 frames encoded once and looped 32 times into MXF, about 500 MB.
bool makeClip(const std::string& dir, const std::string& mxf) {
    const std::string mov = dir + "/segment.mov";
    return timedRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25",
                     "-frames:v", "50", "-c:v", "prores_ks", "-profile:v", "3", mov}) >= 0 &&
           timedRun({"ffmpeg", "-v", "error", "-y", "-stream_loop", "31", "-i", mov, "-c:v", "copy", "-r",
                     "25", "-f", "mxf", mxf}) >= 0 &&
           unlink(mov.c_str()) == 0;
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
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-mxf-read-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return fail("no temporary folder");
        madeDir = pattern;
        path = madeDir + "/clip.mxf";
        if (!makeClip(madeDir, path))
            return fail("could not make the test clip with ffmpeg");
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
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
    const std::vector<std::string> cat{"cat", path};
    const std::vector<std::string> ffmpeg{"ffmpeg", "-v",   "error", "-i",   path,
                                          "-c",     "copy", "-f",    "null", "-"};

    timedRun(cat); // warm the page cache
    double best[3] = {1e30, 1e30, 1e30};
    Figures got;
    for (int run = 0; run < runs; ++run) {
        std::string report;
        double times[3];
        const char* names[3] = {"zorvmxf reader", "cat", "ffmpeg"};
        // The order turns each run, so no program always follows the same other one.
        for (int k = 0; k < 3; ++k) {
            const int i = (run + k) % 3;
            times[i] = timedRun(i == 0 ? ours : i == 1 ? cat : ffmpeg, i == 0 ? &report : nullptr);
        }
        for (int i = 0; i < 3; ++i) {
            if (times[i] < 0) {
                cleanUp();
                return fail(std::string(names[i]) + " failed on " + path);
            }
            best[i] = std::min(best[i], times[i]);
        }
        if (std::sscanf(report.c_str(), "%llu %llu %llu %llu", &got.frames, &got.bytes, &got.pictureBytes,
                        &got.sizeHash) != 4)
            return fail("the reader printed no figures");
    }
    struct stat st {};
    stat(path.c_str(), &st);
    cleanUp();

    // Rates are the file's size over each process's time.
    const double mb = static_cast<double>(st.st_size) / 1e6;
    std::printf("%llu frames, %.1f MB file, %.1f MB of content packages; best of %d runs, warm cache\n",
                got.frames, mb, got.bytes / 1e6, runs);
    kbbench::reportRate("MXF read, library level, processes", "zorvmxf read+split (bench --read)", best[0],
                        "cat", best[1], mb, "MB");
    kbbench::reportRate("MXF read, library level, processes", "zorvmxf read+split (bench --read)", best[0],
                        "ffmpeg demux to null", best[2], mb, "MB");
    Figures mine = got;
    mine.bytes = 0;
    if (!(mine == expected)) {
        std::printf("zorvmxf split %llu frames, %llu picture bytes; ffprobe lists %llu packets, %llu bytes "
                    "-- MISMATCH\n",
                    got.frames, got.pictureBytes, expected.frames, expected.pictureBytes);
        return 1;
    }
    return 0;
}
