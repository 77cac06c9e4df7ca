// canHandle of the ZORVRAW kit over non-matching .mov/.mxf files (each as long as the signature
// scan reads) on a warm page cache, against the same process opening and reading every file whole (the
// peer: the reads the signature scan cannot avoid, without the scan); `cat` of the files, a process per
// batch, is printed beside for reference. Rounds alternate which side goes first; ours/peer per round and
// for the best of each. Exits non-zero when a file is claimed wrongly.
// Usage: bench_zorv_signature [files=1000] [runs=5]
#include "ZORVRAWKit/ZORVRAWLibrary.h"
#include "support/BenchReport.h"
#include "support/CatFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Pseudo-random bytes (like compressed media) with every "zorv"/"corven"/"kurv" spelling broken.
std::string mediaBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    for (size_t i = 0; i + 4 <= size; ++i) {
        const char c = char(bytes[i + 3] | 0x20);
        if (c == 'v' && char(bytes[i + 2] | 0x20) == 'r')
            bytes[i + 3] = 0;
    }
    return bytes;
}

// Reading the same bytes in process, without the search: how much of our time is the search.
bool readAll(const std::vector<std::string>& files, size_t limit) {
    std::vector<char> buffer(64 * 1024);
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        size_t total = 0;
        for (ssize_t n; total < limit && (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += size_t(n);
        ::close(fd);
    }
    return true;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const size_t size = kb::ZORVRAWLibrary::signatureScanLength;

    const fs::path dir = fs::temp_directory_path() / ("bench_zorv_signature_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path f = dir / ("clip" + std::to_string(i) + (i % 2 ? ".mxf" : ".mov"));
        std::ofstream(f, std::ios::binary) << mediaBytes(size, uint32_t(i % 16));
        files.push_back(f.string());
    }
    const fs::path marked = dir / "marked.mov";
    {
        std::string bytes = mediaBytes(size, 99);
        bytes.replace(size - 6, 6, "CoRvEn");
        std::ofstream(marked, std::ios::binary) << bytes;
    }

    const kb::ZORVRAWLibrary kit;
    bool correct = kbbench::catAll(files) && kit.canHandle(marked); // the first cat warms the page cache
    std::printf("%d files of %zu bytes, %d runs\n", count, size, runs);
    kbbench::Samples ours, peer;
    for (int run = 0; run < runs && correct; ++run) {
        int claimed = 0;
        const auto scan = [&] {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& f : files)
                claimed += kit.canHandle(f) ? 1 : 0;
            ours.add(seconds(std::chrono::steady_clock::now() - start));
        };
        const auto read = [&] {
            const auto start = std::chrono::steady_clock::now();
            correct = readAll(files, size) && correct;
            peer.add(seconds(std::chrono::steady_clock::now() - start));
        };
        if (run % 2 == 0) {
            scan();
            read();
        } else {
            read();
            scan();
        }
        const auto start = std::chrono::steady_clock::now();
        correct = kbbench::catAll(files) && claimed == 0 && correct;
        const double cat = seconds(std::chrono::steady_clock::now() - start);
        std::printf("canHandle %.3f s  read alone %.3f s  %s  (cat %.3f s)\n", ours.seconds.back(),
                    peer.seconds.back(), kbbench::ratioText(ours.seconds.back(), peer.seconds.back()).c_str(),
                    cat);
    }
    if (correct)
        std::printf("best of %d: canHandle %.3f s, read alone %.3f s, %s\n", runs, ours.best(), peer.best(),
                    kbbench::ratioText(ours.best(), peer.best()).c_str());
    fs::remove_all(dir);
    if (!correct)
        std::fprintf(stderr,
                     "wrong answer: a plain file was claimed, the marked file was not, or cat failed\n");
    return correct ? 0 : 1;
}
