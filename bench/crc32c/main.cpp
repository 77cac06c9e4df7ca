// CRC-32C throughput: GB/s of zorvmxf_crc32c (instruction path where the processor has it) and of
// zorvmxf_crc32c_sw (table path) over a 256 MiB buffer, best of several runs.
#include "zorvmxf/zorvmxf.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Fn = uint32_t (*)(uint32_t, const void*, size_t);

double best_gbps(Fn fn, const std::vector<uint8_t>& data, int runs, uint32_t& result) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = fn(0, data.data(), data.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, static_cast<double>(data.size()) / took.count() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const size_t size = size_t{256} << 20;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint8_t> data(size);
    uint32_t x = 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    zorvmxf_crc32c_init();
    uint32_t hw = 0, sw = 0;
    const double hw_gbps = best_gbps(zorvmxf_crc32c, data, runs, hw);
    const double sw_gbps = best_gbps(zorvmxf_crc32c_sw, data, runs, sw);
    std::printf("buffer            %zu MiB, best of %d runs\n", size >> 20, runs);
    std::printf("zorvmxf_crc32c    %8.2f GB/s  crc %08x\n", hw_gbps, hw);
    std::printf("zorvmxf_crc32c_sw %8.2f GB/s  crc %08x\n", sw_gbps, sw);
    return hw == sw ? 0 : 1;
}
