// CRC-32C throughput over a 256 MiB buffer, best of several runs: zorvmxf_crc32c (the instruction path where
// the processor has it) next to memcpy of the same buffer, and the table path zorvmxf_crc32c_sw next to the
// instruction path. The two paths must agree, and both must give the check value of "123456789".
// Run by hand: bench_crc32c [runs]
#include "zorvmxf/zorvmxf.h"

#include "support/BenchReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const size_t size = size_t{256} << 20;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint8_t> data(size);
    uint32_t x = 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    std::vector<uint8_t> copy(size);
    zorvmxf_crc32c_init();
    uint32_t hw = 0, sw = 0;
    const double hwSeconds =
        kbbench::bestSeconds(runs, [&] { hw = zorvmxf_crc32c(0, data.data(), data.size()); });
    const double copySeconds =
        kbbench::bestSeconds(runs, [&] { std::memcpy(copy.data(), data.data(), size); });
    const double swSeconds =
        kbbench::bestSeconds(runs, [&] { sw = zorvmxf_crc32c_sw(0, data.data(), data.size()); });

    const double gb = static_cast<double>(size) / 1e9;
    std::printf("%zu MiB buffer, best of %d runs; crc %08x\n", size >> 20, runs, hw);
    kbbench::reportRate("crc32c", "zorvmxf_crc32c", hwSeconds, "memcpy", copySeconds, gb, "GB");
    kbbench::reportRate("crc32c table path", "zorvmxf_crc32c_sw", swSeconds, "zorvmxf_crc32c", hwSeconds, gb,
                        "GB");

    const bool known = zorvmxf_crc32c(0, "123456789", 9) == 0xE3069283u &&
                       zorvmxf_crc32c_sw(0, "123456789", 9) == 0xE3069283u;
    if (hw != sw || !known || copy != data) {
        std::fprintf(stderr, "check failed: the paths disagree (%08x, %08x) or miss the check value\n", hw,
                     sw);
        return 1;
    }
    return 0;
}
