// Writes 4096 x 2160 16-bit RGB and RGBA frames through TifWriter and the same picture bytes with one
// raw write, and prints MB/s of both and their ratio; exits non-zero when the TIFF file does not
// hold the picture's RGB samples.
#include "HostMemBlock.h"
#include "Output/FileWriter.h"
#include "Output/TifWriter.h"
#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

using namespace QorLib;

namespace {

// Per pixel format, main fills a synthetic picture, then each run times one TifWriter push against
// one FileWriter open, write and close, and the fastest run of each side counts. holdsPicture then
// reads the last TIFF back through libtiff, outside the timing. Its answer decides the exit code
// alone, so the speeds are printed even when the check fails. Both files live in a folder named
// after the process id, which is removed at the end.
constexpr std::uint32_t kWidth = 4096, kHeight = 2160;

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Spot check of every 97th row and every 13th pixel. Six bytes, three 16-bit samples, are compared
// per pixel, while the step through the picture is samples * 2 bytes, so the alpha of an RGBA
// source is skipped.
bool holdsPicture(const std::string& path, const std::vector<std::uint8_t>& picture, std::uint32_t samples) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    std::vector<std::uint8_t> row(std::size_t(kWidth) * 6);
    bool ok = true;
    for (std::uint32_t r = 0; r < kHeight && ok; r += 97) {
        TIFFReadScanline(tif, row.data(), r, 0);
        for (std::uint32_t x = 0; x < kWidth && ok; x += 13)
            ok = std::memcmp(row.data() + x * 6, picture.data() + (std::size_t(r) * kWidth + x) * samples * 2,
                             6) == 0;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_tiff_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (const auto& [format, samples, name] :
         {std::tuple{PixelFormat::RgbUShortInterleaved, 3u, "rgb16"},
          std::tuple{PixelFormat::RgbaUShortInterleaved, 4u, "rgba16"}}) {
        std::vector<std::uint8_t> picture(std::size_t(kWidth) * kHeight * samples * 2);
        // i * 131 alone repeats every 256 bytes, which would make all rows alike; i >> 12 shifts
        // the pattern every 4096 bytes. An RGB row is 24576 bytes, so row 1 starts with 6 where
        // row 0 starts with 0, and a misplaced row shows.
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
        StaticMetadata m;
        m.application.pixelFormat = format;
        // Height goes first here.
        m.imageSize.storedSize = {kHeight, kWidth};
        const std::string tiff = (dir / "frame.tif").string(), raw = (dir / "frame.raw").string();
        Output::TifWriter writer(tiff);
        writer.open(m);
        const auto block = std::make_shared<const HostMemBlock>(picture.data(), picture.size());
        double bestTiff = 1e30, bestRaw = 1e30;
        // The same stored bytes for both: RGB samples only.
        const double stored = double(kWidth) * kHeight * 6;
        std::vector<std::uint8_t> storedBytes(static_cast<std::size_t>(stored));
        for (int r = 0; r < runs; ++r) {
            auto start = std::chrono::steady_clock::now();
            writer.push(0, block, {}, DynamicMetadata{}, m);
            bestTiff = std::min(bestTiff, seconds(start));
            start = std::chrono::steady_clock::now();
            Output::FileWriter file(raw);
            file.write({reinterpret_cast<const char*>(storedBytes.data()), storedBytes.size()});
            file.close();
            bestRaw = std::min(bestRaw, seconds(start));
        }
        // After one format fails, the next is still timed but no longer read back.
        ok = ok && holdsPicture(tiff, picture, samples);
        std::printf("tiff %-6s best of %d: ours %.0f MB/s, raw write %.0f MB/s, %s\n", name, runs,
                    stored / bestTiff / 1e6, stored / bestRaw / 1e6,
                    kbbench::ratioText(bestTiff, bestRaw).c_str());
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
