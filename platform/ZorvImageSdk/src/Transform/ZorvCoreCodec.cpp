// ZORVCORE frame decoding: row table checks, bit-width rows and the inverse 2 x 2 transform.
#include "ZorvImageSdk/Transform/Pixel/ZorvCoreCodec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZorvCoreFormat.h"

namespace ZorvImageSdk::Transform::Pixel {

namespace F = ZorvCoreFormat;

namespace {

// Validates a coded frame and rebuilds its pixels in groups of four padded rows. parse checks the
// header and the whole row table before it fills in the frame, and the other methods rely on those
// checks. decodeGroup fetches rows through decodeBandRow, which finds the bytes with rowData and
// unpacks them, and then undoes the two transform levels, stopping early for reduced sizes. The
// frame keeps pointers into the caller's bytes, so these must outlive it.
Result invalid(const std::string& what) {
    return Result(Result::InvalidFormat, "ZorvCore frame: " + what);
}

// Transform arithmetic can leave the 12-bit range if the coded values are damaged, and callers use
// the codes as indices into 4096-entry tables.
inline uint16_t clampCode(int32_t v) noexcept {
    return uint16_t(std::clamp<int32_t>(v, 0, F::maxValue));
}

} // namespace

Result ZorvCoreFrame::parse(const uint8_t* data, std::size_t size, ZorvCoreFrame& out) {
    // This check comes first because the fixed header offsets below are read without further
    // tests.
    if (!data || size < F::headerSize)
        return invalid("shorter than its header");
    if (std::memcmp(data, F::magic, 4) != 0)
        return invalid("not a ZorvCore frame");
    if ((data[4] | data[5] << 8) != F::version || data[6] != F::levels || data[7] != F::bitDepth)
        return invalid("unsupported version");
    const uint32_t width = F::readU32(data + 8), height = F::readU32(data + 12);
    // The side limit also keeps the padding and row count arithmetic well inside 32 bits.
    if (width == 0 || height == 0 || width > F::maxSide || height > F::maxSide)
        return invalid("invalid picture size " + std::to_string(width) + "x" + std::to_string(height));
    const uint32_t paddedHeight = F::paddedSize(height);
    // A height of 6 is padded to 8, giving 4 * 2 + 3 * 4 = 20 rows per plane and 60 in total.
    const uint64_t rows = uint64_t(F::planes) * F::rowsPerPlane(paddedHeight);
    if (F::readU32(data + 16) != rows)
        return invalid("row count does not match the picture size");
    const uint64_t tableBytes = (rows + 1) * 4;
    // Compared by subtracting from size, which cannot wrap because size is at least headerSize
    // here.
    if (tableBytes > size - F::headerSize)
        return invalid("row table truncated");
    const uint8_t* table = data + F::headerSize;
    const uint64_t dataBytes = size - F::headerSize - tableBytes;
    uint32_t previous = 0;
    // The loop includes entry `rows`, the end offset of the last row. Ascending offsets within the
    // data mean that each row's length is non-negative and its bytes lie inside the buffer.
    for (uint64_t i = 0; i <= rows; ++i) {
        const uint32_t offset = F::readU32(table + 4 * i);
        if (offset < previous || offset > dataBytes)
            return invalid("row table entry " + std::to_string(i) + " out of order or past the data");
        previous = offset;
    }
    // Written only after the last check, so a failed parse leaves out as it was.
    out.table_ = table;
    out.data_ = table + tableBytes;
    out.width_ = width;
    out.height_ = height;
    out.paddedWidth_ = F::paddedSize(width);
    out.paddedHeight_ = paddedHeight;
    return Result::ok();
}

uint32_t ZorvCoreFrame::groupCount() const noexcept {
    return paddedHeight_ / 4;
}

// A row has no stored length; it ends where the next table entry begins. index must be below the
// row count, for which the table has one extra entry.
const uint8_t* ZorvCoreFrame::rowData(uint32_t index, std::size_t& size) const noexcept {
    const uint32_t begin = F::readU32(table_ + 4 * std::size_t(index));
    size = F::readU32(table_ + 4 * (std::size_t(index) + 1)) - begin;
    return data_ + begin;
}

bool ZorvCoreFrame::decodeBandRow(uint32_t plane, uint32_t band, uint32_t row, uint32_t count,
                                  int32_t* out) const noexcept {
    std::size_t size = 0;
    const uint8_t* p = rowData(F::rowIndex(paddedHeight_, plane, band, row), size);
    if (size < 1)
        return false;
    const unsigned bits = p[0];
    // The needed bytes are rounded up and must fit after the width byte: 5 values of 3 bits are 15
    // bits, so 2 bytes. This single test is what lets the loop below read without checking bounds.
    if (bits > F::maxBits || (uint64_t(count) * bits + 7) / 8 > size - 1)
        return false;
    ++p;
    // A width of 0 reads no bytes and makes the whole row zero.
    const uint32_t mask = bits == 0 ? 0 : (bits >= 32 ? ~0u : (1u << bits) - 1);
    uint64_t acc = 0;
    unsigned have = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Bytes enter above the bits still held, lowest bits first. With at most 16 bits per value
        // the accumulator never holds more than 23.
        while (have < bits) {
            acc |= uint64_t(*p++) << have;
            have += 8;
        }
        // Unsigned codes 0, 1, 2, 3 stand for 0, -1, 1, -2.
        out[i] = F::unzigzag(uint32_t(acc) & mask);
        acc >>= bits;
        have -= bits;
    }
    return true;
}

// The scratch vectors are local and each group writes its own output rows, so different groups can
// be decoded at the same time into one picture. pitch counts uint16_t elements, not bytes. On
// false, some of the group's rows may already have been written.
bool ZorvCoreFrame::decodeGroup(uint32_t group, unsigned reduction, uint16_t* out,
                                std::size_t pitch) const noexcept {
    const uint32_t quarter = paddedWidth_ / 4, half = paddedWidth_ / 2;
    const uint32_t outWidth = width(reduction), outHeight = height(reduction);
    std::vector<int32_t> band(4 * std::size_t(quarter)), low(2 * std::size_t(half)),
        detail(3 * std::size_t(half));
    std::vector<int32_t> full(2 * std::size_t(paddedWidth_));

    for (uint32_t plane = 0; plane < F::planes; ++plane) {
        int32_t* ll = band.data();
        int32_t* hl = ll + quarter;
        int32_t* lh = hl + quarter;
        int32_t* hh = lh + quarter;
        for (uint32_t b = 0; b < 4; ++b)
            if (!decodeBandRow(plane, b, group, quarter, band.data() + b * std::size_t(quarter)))
                return false;
        // The LL2 band is itself the quarter-size picture, one row per group, so no inverse step
        // is needed. Its three detail rows have still been unpacked, so damage in them is
        // reported.
        if (reduction >= 2) {
            if (group < outHeight)
                for (uint32_t x = 0; x < outWidth; ++x)
                    out[group * pitch + 3 * std::size_t(x) + plane] = clampCode(ll[x]);
            continue;
        }
        // Level 2 back to two rows of the half-size low band.
        int32_t* low0 = low.data();
        int32_t* low1 = low0 + half;
        for (uint32_t x = 0; x < quarter; ++x) {
            int32_t l0, l1, h0, h1;
            // The vertical pairs are undone first, then the horizontal ones. With ll 7, lh 3, hl 2
            // and hh 0, this gives l0 9, l1 6 and h0 = h1 = 2, and then 10, 8 in the upper row and
            // 7, 5 in the lower.
            F::inversePair(ll[x], lh[x], l0, l1);
            F::inversePair(hl[x], hh[x], h0, h1);
            F::inversePair(l0, h0, low0[2 * x], low0[2 * x + 1]);
            F::inversePair(l1, h1, low1[2 * x], low1[2 * x + 1]);
        }
        // The rebuilt low band is the half-size picture, so the level 1 rows are not read at all.
        if (reduction == 1) {
            for (uint32_t r = 0; r < 2; ++r) {
                const uint32_t y = 2 * group + r;
                if (y >= outHeight)
                    break;
                const int32_t* src = r == 0 ? low0 : low1;
                for (uint32_t x = 0; x < outWidth; ++x)
                    out[y * pitch + 3 * std::size_t(x) + plane] = clampCode(src[x]);
            }
            continue;
        }
        // Level 1: each low row with its three detail rows gives two full rows.
        for (uint32_t r = 0; r < 2; ++r) {
            // Group 3 covers half-size rows 6 and 7, and through them full rows 12 to 15.
            const uint32_t halfRow = 2 * group + r;
            int32_t* dhl = detail.data();
            int32_t* dlh = dhl + half;
            int32_t* dhh = dlh + half;
            // Bands 4, 5 and 6 are HL1, LH1 and HH1, the order in which detail is divided above.
            for (uint32_t b = 0; b < 3; ++b)
                if (!decodeBandRow(plane, 4 + b, halfRow, half, detail.data() + b * std::size_t(half)))
                    return false;
            const int32_t* l = r == 0 ? low0 : low1;
            int32_t* top = full.data();
            int32_t* bottom = top + paddedWidth_;
            for (uint32_t x = 0; x < half; ++x) {
                int32_t l0, l1, h0, h1;
                F::inversePair(l[x], dlh[x], l0, l1);
                F::inversePair(dhl[x], dhh[x], h0, h1);
                F::inversePair(l0, h0, top[2 * x], top[2 * x + 1]);
                F::inversePair(l1, h1, bottom[2 * x], bottom[2 * x + 1]);
            }
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t y = 2 * halfRow + k;
                // Padding rows are dropped here: at height 6, group 1 rebuilds rows 4 to 7 but
                // stores only 4 and 5. Padding columns go the same way through outWidth.
                if (y >= outHeight)
                    break;
                const int32_t* src = k == 0 ? top : bottom;
                for (uint32_t x = 0; x < outWidth; ++x)
                    out[y * pitch + 3 * std::size_t(x) + plane] = clampCode(src[x]);
            }
        }
    }
    return true;
}

} // namespace ZorvImageSdk::Transform::Pixel
