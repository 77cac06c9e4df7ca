// Opens an MXF file with zorvmxf, reads and splits every frame, and prints the throughput next to
// `ffmpeg -i FILE -c copy -f null -` on the same file. Without an argument a large ProRes file is made
// with ffmpeg in the temporary folder first.
#include "zorvmxf/zorvmxf.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t readAt(zorvmxf_media_buffer_t* buffer, uint64_t offset, zorvmxf_fileoffset_t position, uint64_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    off_t at = position.offset;
    if (position.from_end)
        at += lseek(fd, 0, SEEK_END);
    return pread(fd, buffer->data + offset, count, at);
}

int32_t attributes(zorvmxf_file_attrib_t* a, void* user)
{
    struct stat st {};
    if (fstat(*static_cast<int*>(user), &st) != 0)
        return -1;
    a->file_size = static_cast<uint64_t>(st.st_size);
    return 0;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = "/tmp/bench_mxf_read.mxf";
        const std::string mov = "/tmp/bench_mxf_read.mov";
        // ProRes HQ 1080p, 240 frames: one index segment, about 200 MB of essence.
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 240 -c:v prores_ks "
                                 "-profile:v 3 " + mov + " && ffmpeg -v error -y -i " + mov +
                                 " -c:v copy -r 25 -f mxf " + path;
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "could not make the test file with ffmpeg\n");
            return 1;
        }
    }
    zorvmxf_config_t config{33554432, 16384, 16777216, 0, 2, 10000};
    zorvmxf_init(&config);
    zorvmxf_log_init(0, nullptr);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    zorvmxf_callbacks_t callbacks{};
    callbacks.read = readAt;
    callbacks.file_attributes = attributes;
    callbacks.user_data = &fd;
    const auto start = std::chrono::steady_clock::now();
    int32_t result = 0;
    zorvmxf_file_t* file =
        zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, callbacks);
    if (!file) {
        std::fprintf(stderr, "open failed: %d (%s)\n", result, zorvmxf_strerror(result));
        return 1;
    }
    uint64_t duration = 0;
    zorvmxf_get_duration(file, &duration);
    std::vector<uint8_t> package;
    uint64_t bytes = 0;
    for (uint64_t frame = 0; frame < duration; ++frame) {
        uint64_t offset = 0;
        uint32_t length = 0;
        if (zorvmxf_get_cp_offset(file, frame, &offset) != 0 || zorvmxf_get_cp_length(file, frame, &length) != 0) {
            std::fprintf(stderr, "frame %llu could not be located\n", static_cast<unsigned long long>(frame));
            return 1;
        }
        package.resize(length);
        if (pread(fd, package.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
            return 1;
        zorvmxf_cp_data_t data{};
        data.cp.data = package.data();
        data.total_length = length;
        if (zorvmxf_get_cp_data(file, frame, &data) != 0)
            return 1;
        bytes += length;
    }
    const double ours = seconds(start);
    zorvmxf_close(file);
    close(fd);

    const auto ffStart = std::chrono::steady_clock::now();
    const std::string remux = "ffmpeg -v error -i " + path + " -c copy -f null -";
    const int ff = std::system(remux.c_str());
    const double theirs = seconds(ffStart);
    std::printf("%llu frames, %.1f MB\n", static_cast<unsigned long long>(duration), bytes / 1e6);
    std::printf("zorvmxf open + locate + read + split: %8.1f MB/s (%.3f s)\n", bytes / 1e6 / ours, ours);
    std::printf("ffmpeg -c copy -f null:              %8.1f MB/s (%.3f s)%s\n", bytes / 1e6 / theirs, theirs,
                ff == 0 ? "" : " (ffmpeg failed)");
    return 0;
}
