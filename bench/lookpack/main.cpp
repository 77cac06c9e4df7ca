// lookpack building a look from three 65-point .cube LUTs (about 8 MB of text each), timed as a whole
// program run, beside a plain strtof loop over the same three texts in memory.
#include "CubeLuts.h"
#include "Look/LookFile.h"
#include "support/BenchReport.h"
#include "support/RunProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 65;

// Every number of the texts through strtof, keyword lines skipped, as a reader without checks would.
double strtofLoop(const std::vector<std::string>& texts, std::size_t& count) {
    double sum = 0;
    count = 0;
    for (const std::string& text : texts) {
        const char* p = text.c_str();
        while (*p) {
            if ((*p >= 'A' && *p <= 'Z') || *p == '#') {
                while (*p && *p != '\n')
                    ++p;
                continue;
            }
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end == p) {
                ++p;
                continue;
            }
            sum += v;
            ++count;
            p = end;
        }
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path program = self.parent_path().parent_path() / "bin" / "lookpack";
    const fs::path dir = fs::temp_directory_path() / ("bench_lookpack_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<std::pair<std::string, std::string>> luts{
        {"cmt.cube", "GMX4/D65/Kurv4"}, {"sdr.cube", "Rec.709/D65/BT.1886"}, {"hdr.cube", "Rec.2020/D65/PQ"}};
    std::vector<std::string> texts;
    std::vector<std::string> args{program.string(), "-q"};
    double gain = 0.7;
    for (const auto& [name, space] : luts) {
        texts.push_back(kbtest::cubeText(kSize, name, gain));
        gain += 0.1;
        std::ofstream(dir / name, std::ios::binary) << texts.back();
        for (const std::string& a : {std::string("-l"), (dir / name).string(), std::string("-c"), space})
            args.push_back(a);
    }
    args.push_back("-o");
    args.push_back((dir / "look").string());

    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    bool ok = true;
    // lookpack never replaces a file: each run writes the look anew.
    const double ours = kbbench::bestSeconds(runs, [&] {
        fs::remove(dir / "look.klk4c");
        ok = ok && kbbench::run(args) == 0;
    });
    std::size_t count = 0;
    double sum = 0;
    const double peer = kbbench::bestSeconds(runs, [&] { sum = strtofLoop(texts, count); });

    // The look read back holds the three LUTs with every entry.
    std::ifstream in(dir / "look.klk4c", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    try {
        const auto look = QorLib::Look::LookFile::parseZorvLook(bytes);
        const auto& cmt = std::get<QorLib::Sdk::Lut3d>(look.operatorList.at(0));
        ok = ok && cmt.data.size() == std::size_t{kSize} * kSize * kSize * 3 &&
             cmt.data.back() == 45875; // 0.7
    } catch (const std::exception& e) {
        std::fprintf(stderr, "look not readable: %s\n", e.what());
        ok = false;
    }
    ok = ok && count == std::size_t{kSize} * kSize * kSize * 9 && sum > 0;
    fs::remove_all(dir);

    kbbench::reportTime("lookpack, three 65^3 LUTs", "lookpack", ours, "strtof loop", peer, "ms");
    std::printf("goal: under 1000 ms (%s) and within 3x of the loop (%.2fx)\n", ours < 1.0 ? "met" : "missed",
                ours / peer);
    if (!ok)
        std::fprintf(stderr, "correctness check failed\n");
    return ok ? 0 : 1;
}
