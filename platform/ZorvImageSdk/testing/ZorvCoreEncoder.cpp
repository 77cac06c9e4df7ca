// ZORVCORE fixture encoding: padding, two levels of the forward 2 x 2 transform, bit-width rows.
#include "ZorvCoreEncoder.h"

#include <algorithm>
#include <stdexcept>

#include "ZorvCoreFormat.h"

namespace ZorvImageSdk::Testing {

namespace F = Transform::ZorvCoreFormat;

namespace {

using Plane = std::vector<int32_t>;

// In each name the first letter is the horizontal half and the second the vertical: hl holds
// horizontal differences that were then low-passed down the columns.
struct Bands {
    Plane ll, hl, lh, hh; // each (w / 2) x (h / 2)
};

// One level: rows first, then columns, per 2 x 2 group.
Bands forward(const Plane& in, uint32_t w, uint32_t h) {
    // Halving drops an odd last row or column, so both sides must be even. The ll band is halved
    // again for the second level, so the padded picture needs sides that are multiples of 4.
    const uint32_t bw = w / 2, bh = h / 2;
    Bands out{Plane(std::size_t(bw) * bh), Plane(std::size_t(bw) * bh), Plane(std::size_t(bw) * bh),
              Plane(std::size_t(bw) * bh)};
    for (uint32_t y = 0; y < bh; ++y)
        for (uint32_t x = 0; x < bw; ++x) {
            const int32_t a = in[std::size_t(2 * y) * w + 2 * x], b = in[std::size_t(2 * y) * w + 2 * x + 1];
            const int32_t c = in[std::size_t(2 * y + 1) * w + 2 * x],
                          d = in[std::size_t(2 * y + 1) * w + 2 * x + 1];
            int32_t l0, h0, l1, h1;
            F::forwardPair(a, b, l0, h0);
            F::forwardPair(c, d, l1, h1);
            const std::size_t i = std::size_t(y) * bw + x;
            F::forwardPair(l0, l1, out.ll[i], out.lh[i]);
            F::forwardPair(h0, h1, out.hl[i], out.hh[i]);
        }
    return out;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Writes one width byte, then every value in that many bits, lowest bits first, with the last byte
// filled up by zeros. Zigzagged values 5, 2, 1 need 3 bits each: 5 + (2 << 3) + (1 << 6) gives
// 0x55, and the ninth bit goes into a second byte, 0x00.
void codeRow(std::vector<uint8_t>& data, const int32_t* values, uint32_t count) {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, F::zigzag(values[i]));
    unsigned bits = 0;
    // The bound is tested first because shifting a 32-bit value by 32 is undefined. An all-zero
    // row ends with width 0 and takes just its width byte.
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    data.push_back(uint8_t(bits));
    uint64_t acc = 0;
    unsigned have = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // At most 7 bits are left over from the previous value, so even a 32-bit one fits the
        // 64-bit accumulator.
        acc |= uint64_t(F::zigzag(values[i])) << have;
        have += bits;
        while (have >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            have -= 8;
        }
    }
    if (have > 0)
        data.push_back(uint8_t(acc));
}

} // namespace

std::vector<uint8_t> encodeZorvCore(const std::vector<uint16_t>& rgb, uint32_t width, uint32_t height,
                                    std::size_t padTo) {
    // Refusing zero sides also keeps height - 1 and width - 1 below from wrapping.
    if (width == 0 || height == 0 || width > F::maxSide || height > F::maxSide ||
        rgb.size() != std::size_t(width) * height * 3)
        throw std::invalid_argument("encodeZorvCore: bad picture size");
    const uint32_t pw = F::paddedSize(width), ph = F::paddedSize(height);

    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    auto codeBand = [&](const Plane& band, uint32_t bw, uint32_t bh) {
        for (uint32_t y = 0; y < bh; ++y) {
            // Taken before the row is coded, and counted from the start of the row data, not of
            // the frame.
            offsets.push_back(uint32_t(data.size()));
            codeRow(data, band.data() + std::size_t(y) * bw, bw);
        }
    };
    for (uint32_t plane = 0; plane < F::planes; ++plane) {
        // Edge replication fills the padding, so it codes cheaply and never shows.
        Plane picture(std::size_t(pw) * ph);
        for (uint32_t y = 0; y < ph; ++y)
            for (uint32_t x = 0; x < pw; ++x) {
                const uint16_t v =
                    rgb[(std::size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 3 + plane];
                if (v > F::maxValue)
                    throw std::invalid_argument("encodeZorvCore: value above 12 bits");
                picture[std::size_t(y) * pw + x] = v;
            }
        const Bands level1 = forward(picture, pw, ph);
        const Bands level2 = forward(level1.ll, pw / 2, ph / 2);
        // The first level's ll is not stored, as these four bands replace it. Nothing in the
        // output labels a band, so a reader depends on this order.
        for (const Plane* band : {&level2.ll, &level2.hl, &level2.lh, &level2.hh})
            codeBand(*band, pw / 4, ph / 4);
        for (const Plane* band : {&level1.hl, &level1.lh, &level1.hh})
            codeBand(*band, pw / 2, ph / 2);
    }
    // The closing offset marks where the last row ends, so row i spans offsets i to i + 1.
    offsets.push_back(uint32_t(data.size()));

    std::vector<uint8_t> out(F::magic, F::magic + 4);
    out.push_back(uint8_t(F::version));
    out.push_back(uint8_t(F::version >> 8));
    out.push_back(F::levels);
    out.push_back(F::bitDepth);
    putU32(out, width);
    putU32(out, height);
    // Counts rows without the closing offset. A padded height of 8 gives 4 x 2 + 3 x 4 = 20 rows
    // per plane.
    putU32(out, uint32_t(offsets.size() - 1));
    putU32(out, 0);
    for (uint32_t offset : offsets)
        putU32(out, offset);
    out.insert(out.end(), data.begin(), data.end());
    // A padTo below the coded size is ignored, so rows are never cut off.
    if (padTo > out.size())
        out.resize(padTo, 0);
    return out;
}

} // namespace ZorvImageSdk::Testing
