// The N-RAW kit's N-Log signature search (the first 16 MiB of a clip, after every bridge metadata
// reply) over clips without the signature on a warm page cache, against `cat` of the same bytes to
// /dev/null. Prints ours, the peer and the ratio per run; exits non-zero when a clip is judged wrongly.
// Usage: bench_nlog_signature [files=64] [runs=5]
#include "NikonRawKit/NikonRawLibrary.h"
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

// Pseudo-random bytes (like compressed media) with every "nlog"/"n-log" spelling broken.
std::string mediaBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    for (std::size_t i = 0; i + 3 <= size; ++i)
        if ((bytes[i] | 0x20) == 'l' && (bytes[i + 1] | 0x20) == 'o' && (bytes[i + 2] | 0x20) == 'g')
            bytes[i + 1] = 0;
    return bytes;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t size = kb::NikonRawLibrary::signatureScanBytes;

    const fs::path dir = fs::temp_directory_path() / ("bench_nlog_signature_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path f = dir / ("clip" + std::to_string(i) + ".nev");
        std::ofstream(f, std::ios::binary) << mediaBytes(size, std::uint32_t(i % 8));
        files.push_back(f.string());
    }
    const fs::path marked = dir / "marked.nev";
    {
        std::string bytes = mediaBytes(size, 99);
        bytes.replace(size - 5, 5, "n-LoG");
        std::ofstream(marked, std::ios::binary) << bytes;
    }

    bool correct =
        kbbench::catAll(files) && kb::NikonRawLibrary::fileContainsNLogSignature(marked); // warms the cache
    std::printf("%d files of %zu bytes, %d runs\n", count, size, runs);
    for (int run = 0; run < runs && correct; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& f : files)
            correct = correct && !kb::NikonRawLibrary::fileContainsNLogSignature(f);
        const double ours = seconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        correct = correct && kbbench::catAll(files);
        const double peer = seconds(std::chrono::steady_clock::now() - start);
        std::printf("signature search %.3f s, cat %.3f s, %s\n", ours, peer,
                    kbbench::ratioText(ours, peer).c_str());
    }
    fs::remove_all(dir);
    if (!correct) {
        std::fprintf(stderr, "a clip was judged wrongly or cat failed\n");
        return 1;
    }
    return 0;
}
