// Parses a generated 65-point .cube next to a plain strtof loop over the same text (target: within 3x), and
// applies a 33-point LUT to a 640x360 still on one thread next to a straightforward double-precision
// trilinear lookup (target: at most 2 ms a still). The parse must give the strtof values and the LUT must
// give the reference's pixels within one step. Usage: bench_lut_render [runs]
#include "Services/Stills/CubeLUT.h"
#include "Services/Stills/LUTPreviewRenderer.h"

#include "support/BenchReport.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A smooth, non-identity look so that every grid point differs.
std::string cubeText(int n) {
    // strtofValues searches for this size keyword and starts on the line after it, so the numbers
    // must follow directly.
    std::string text = "TITLE \"bench\"\nLUT_3D_SIZE " + std::to_string(n) + "\n";
    char line[96];
    // Red runs fastest and blue slowest, as the .cube format orders its entries; referenceApply
    // indexes the parsed table in the same order.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // n must be at least 2, or the division is by zero.
                const double x = double(r) / (n - 1), y = double(g) / (n - 1), z = double(b) / (n - 1);
                // All three channels stay within 0 to 1: the last entry gives 0.9 + 0.1 = 1, 0.7 +
                // 0.3 = 1 and 0.95 + 0.02 = 0.97.
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::pow(x, 0.8) * 0.9 + z * 0.1,
                              y * y * 0.7 + x * 0.3, std::sqrt(z) * 0.95 + 0.02);
                text += line;
            }
    return text;
}

// The peer: every number after the size line, read with strtof.
std::vector<float> strtofValues(const std::string& text) {
    std::vector<float> values;
    // Skips the title and the whole size line, so that the 65 itself is not collected as a value.
    // The text must contain the keyword, as cubeText's does.
    const char* p = text.c_str() + text.find("LUT_3D_SIZE");
    p = std::strchr(p, '\n') + 1;
    char* end = nullptr;
    for (;;) {
        const float v = std::strtof(p, &end);
        // strtof skips spaces and line breaks itself; when no number is left it sets end to p,
        // which is the only way out of the loop.
        if (end == p)
            break;
        values.push_back(v);
        p = end;
    }
    return values;
}

// Red rises across and green rises down, each from 0 to 255, while blue wraps at 256 to mix in
// many combinations: x = 40, y = 0 gives 280 & 255 = 24. Both sizes must be above 1 because of the
// divisions.
QImage gradientStill(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        unsigned char* px = image.scanLine(y);
        for (int x = 0; x < w; ++x, px += 3) {
            px[0] = static_cast<unsigned char>(x * 255 / (w - 1));
            px[1] = static_cast<unsigned char>(y * 255 / (h - 1));
            px[2] = static_cast<unsigned char>((x * 7 + y * 13) & 0xff);
        }
    }
    return image;
}

// The peer for the still: trilinear in double, written out plainly.
QImage referenceApply(const kb::CubeLUT& cube, const QImage& image) {
    // Works on a copy so that the still is unchanged for the next timed run.
    QImage out = image.copy();
    const int n = int(cube.size());
    const auto& lut = cube.data();
    // Each entry takes four floats, of which c picks one. With n = 33, r = 1, g = 2, b = 0 and c =
    // 1 the index is 4 * 67 + 1 = 269.
    auto at = [&](int r, int g, int b, int c) { return double(lut[4 * ((size_t(b) * n + g) * n + r) + c]); };
    for (int y = 0; y < out.height(); ++y) {
        unsigned char* px = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, px += 3) {
            int lo[3], hi[3];
            double f[3];
            for (int c = 0; c < 3; ++c) {
                // Maps 0..255 onto the grid: with n = 33, a value of 128 lands at about 16.06,
                // between points 16 and 17 with a fraction of 0.06. A value of 255 lands on point
                // 32, where hi is held at 32 too, so nothing is read past the table.
                const double pos = px[c] / 255.0 * (n - 1);
                lo[c] = std::min(int(pos), n - 1);
                hi[c] = std::min(lo[c] + 1, n - 1);
                f[c] = pos - lo[c];
            }
            unsigned char result[3];
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                // The bits of corner choose the low or high neighbour for red, green and blue.
                // Corner 5 takes high red, low green, high blue, with weight f[0] * (1 - f[1]) *
                // f[2]; the eight weights add up to 1.
                for (int corner = 0; corner < 8; ++corner) {
                    const int r = corner & 1 ? hi[0] : lo[0], g = corner & 2 ? hi[1] : lo[1],
                              b = corner & 4 ? hi[2] : lo[2];
                    const double w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) *
                                     (corner & 4 ? f[2] : 1 - f[2]);
                    v += w * at(r, g, b, c);
                }
                result[c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            }
            std::copy(result, result + 3, px);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bool ok = true;

    const std::string big = cubeText(65);
    const double megabytes = big.size() / 1e6;
    std::vector<float> parsedData;
    const double parseSeconds =
        kbbench::bestSeconds(runs, [&] { parsedData = kb::CubeLUT::parse(big).data(); });
    std::vector<float> peerValues;
    const double strtofSeconds = kbbench::bestSeconds(runs, [&] { peerValues = strtofValues(big); });
    // The parser stores four floats per entry and the text has three: 65^3 = 274,625 entries
    // should match 823,875 numbers. The loop below relies on equal counts to index both vectors.
    if (parsedData.size() / 4 * 3 != peerValues.size()) {
        std::fprintf(stderr, "check failed: %zu entries parsed, %zu numbers read by strtof\n",
                     parsedData.size() / 4, peerValues.size() / 3);
        ok = false;
    } else {
        // Compares exactly, without tolerance, and also requires the added fourth float to be 1.
        for (size_t i = 0; i < parsedData.size() / 4; ++i)
            for (int c = 0; c < 3; ++c)
                if (parsedData[4 * i + c] != peerValues[3 * i + c] || parsedData[4 * i + 3] != 1.0f) {
                    std::fprintf(stderr, "check failed: entry %zu differs from strtof\n", i);
                    ok = false;
                    // The break leaves only the channel loop; moving i to the end stops the outer
                    // one, so just the first difference is printed.
                    i = parsedData.size();
                    break;
                }
    }

    const kb::CubeLUT small = kb::CubeLUT::parse(cubeText(33));
    const QImage still = gradientStill(640, 360);
    QImage ours;
    const double applySeconds =
        kbbench::bestSeconds(runs, [&] { ours = *kb::LUTPreviewRenderer::apply(small, still); });
    QImage reference;
    const double referenceSeconds =
        kbbench::bestSeconds(runs, [&] { reference = referenceApply(small, still); });
    int worst = 0;
    for (int y = 0; y < still.height(); ++y) {
        const unsigned char* a = ours.constScanLine(y);
        const unsigned char* b = reference.constScanLine(y);
        // Only the pixel bytes are compared, since QImage rows may end in padding.
        for (int i = 0; i < still.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    // One step of difference is allowed because rounding to 8 bits can fall either way when the
    // arithmetic precision differs.
    if (worst > 1) {
        std::fprintf(stderr, "check failed: LUT pixels differ from the reference by %d\n", worst);
        ok = false;
    }

    std::printf("65-point cube %.1f MB, 33-point LUT on 640x360, best of %d\n", megabytes, runs);
    kbbench::reportRate("cube parse", "CubeLUT", parseSeconds, "strtof loop", strtofSeconds, megabytes, "MB");
    kbbench::reportTime("LUT apply per still", "renderer", applySeconds, "double trilinear", referenceSeconds,
                        "ms");
    // The speed targets are only reported; the exit code depends on the correctness checks alone.
    std::printf("targets: parse within 3x of strtof %s, apply <= 2 ms %s\n",
                parseSeconds <= 3 * strtofSeconds ? "met" : "MISSED",
                applySeconds <= 0.002 ? "met" : "MISSED");
    return ok ? 0 : 1;
}
