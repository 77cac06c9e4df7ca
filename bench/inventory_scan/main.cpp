// Inventories a generated tree (50 folders of 2,000 DPX frames and 500 clips, about 100,000 entries)
// with the file scanner and lists it with `find -printf`, several times each; prints the best time
// of each and the ratio. Fails when the inventory is not one entry per sequence and per clip.
// Usage: bench_inventory_scan [repetitions]
#include "GenericRawKit/RawProcessRunner.h"
#include "Services/Pipeline/FileScanner.h"
#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string pattern = (fs::temp_directory_path() / "kb-bench-scan-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    for (int f = 0; f < 50; ++f) {
        const fs::path folder = root / ("A" + std::to_string(f)) / "DPX";
        fs::create_directories(folder);
        for (int i = 0; i < 2000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Shot_%07d.dpx", i);
            std::ofstream(folder / name);
        }
    }
    for (int c = 0; c < 500; ++c) {
        const fs::path folder = root / "CLIPS" / ("R" + std::to_string(c / 50));
        fs::create_directories(folder);
        std::ofstream(folder / ("A001C" + std::to_string(c) + ".mov"));
        std::ofstream(folder / ("A001C" + std::to_string(c) + ".xml"));
    }

    double ours = 1e9, peer = 1e9;
    bool correct = true;
    for (int r = 0; r < repetitions; ++r) {
        auto start = Clock::now();
        const auto inventory = kb::FileScanner{}.scanInventory(root);
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        correct = correct && inventory.videoFiles.size() == 550 && inventory.sidecarFiles.size() == 500;

        start = Clock::now();
        kb::RawProcessRunner::run("/usr/bin/find", {root.string(), "-printf", "%p\\n"}, std::nullopt, 600);
        peer = std::min(peer, std::chrono::duration<double>(Clock::now() - start).count());
    }
    fs::remove_all(root);
    std::printf("scanner walk of ~101,500 entries, best of %d: ours %.3f s, find -printf %.3f s, %s\n",
                repetitions, ours, peer, kbbench::ratioText(ours, peer).c_str());
    if (!correct) {
        std::fprintf(stderr, "wrong inventory\n");
        return 1;
    }
    return 0;
}
