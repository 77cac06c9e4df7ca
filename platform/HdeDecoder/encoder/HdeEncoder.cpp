// Fixture encoder for the HDE stand-in: per-row Rice coding of prediction residuals, in row bands.
#include "HdeEncoder.h"

#include "HdeFormat.h"

#include <algorithm>
#include <stdexcept>

namespace CodexHde::Testing {

namespace {

// Packs bits from the highest bit of a byte downwards, the order in which the decoder's BitReader
// takes them. Writing 5 in 3 bits to an empty writer gives the byte 0xA0. Unused bits of the last
// byte stay zero.
class BitWriter {
public:
    // Takes just the low count bits and ignores higher ones; a count of 0 writes nothing.
    void write(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            writeBit((value >> i) & 1u);
        }
    }

    void writeBit(unsigned bit) {
        if (m_bit == 0) {
            m_bytes.push_back(0);
        }
        m_bytes.back() |= static_cast<unsigned char>(bit << (7 - m_bit));
        m_bit = (m_bit + 1) % 8;
    }

    std::vector<unsigned char> take() { return std::move(m_bytes); }

private:
    std::vector<unsigned char> m_bytes;
    // Next free position in the last byte, counted from its top bit; 0 means that a new byte must
    // be started.
    unsigned m_bit = 0;
};

// Interleaves the signs so that small residuals of either sign get small codes: 0, -1, 1, -2
// become 0, 1, 2, 3.
std::uint32_t zigzag(std::int32_t residual) {
    return residual >= 0 ? std::uint32_t(residual) << 1 : (std::uint32_t(-residual - 1) << 1) | 1u;
}

// Must agree with what encodeRow writes: the quotient in ones, a closing zero and k low bits, or
// the escape run and the raw value.
std::uint64_t codeLength(std::uint32_t z, unsigned k) {
    const std::uint32_t quotient = z >> k;
    return quotient >= Format::escapeQuotient ? Format::escapeQuotient + Format::rawValueBits
                                              : quotient + 1 + k;
}

// Tries each parameter k on the whole row and keeps the shortest total, the smaller k on a tie.
// Where no escape applies, the code 5 takes 2 + 1 + 1 = 4 bits with k = 1 and 1 + 1 + 2 = 4 with k
// = 2, so k = 1 stays.
void encodeRow(BitWriter& bits, const std::uint16_t* row, const std::uint16_t* above, std::uint32_t width) {
    std::vector<std::uint32_t> residuals(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        residuals[x] = zigzag(std::int32_t(row[x]) - std::int32_t(Format::predict(row, above, x)));
    }
    unsigned bestK = 0;
    std::uint64_t bestLength = UINT64_MAX;
    for (unsigned k = 0; k < (1u << Format::riceParameterBits); ++k) {
        std::uint64_t length = 0;
        for (auto z : residuals) {
            length += codeLength(z, k);
        }
        if (length < bestLength) {
            bestLength = length;
            bestK = k;
        }
    }
    bits.write(bestK, Format::riceParameterBits);
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t quotient = residuals[x] >> bestK;
        if (quotient >= Format::escapeQuotient) {
            // The escape run has no closing zero, since the reader stops counting at the limit.
            // The stored sample follows instead of its residual, so no prediction is added back.
            bits.write((1u << Format::escapeQuotient) - 1, Format::escapeQuotient);
            bits.write(row[x], Format::rawValueBits);
        } else {
            bits.write((1u << quotient) - 1, quotient);
            bits.writeBit(0);
            bits.write(residuals[x], bestK);
        }
    }
}

void putU32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

} // namespace

std::vector<unsigned char> encodeHde(const std::vector<std::uint16_t>& picture, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t nativeType,
                                     std::uint32_t rowsPerBand) {
    if (nativeType >= Format::nativeTypeCount || width == 0 || height == 0 || rowsPerBand == 0 ||
        picture.size() != std::size_t(width) * height) {
        throw std::invalid_argument("encodeHde: invalid picture description");
    }
    const std::uint16_t maxValue = Format::maxValue(nativeType);
    std::vector<std::uint16_t> stored(picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] > maxValue) {
            throw std::invalid_argument("encodeHde: sample above the coding's bit depth");
        }
        // Reversal comes before prediction, so residuals are formed from stored values; the
        // decoder turns the samples back after a band is complete.
        stored[i] = Format::isReverse(nativeType) ? std::uint16_t(maxValue - picture[i]) : picture[i];
    }

    // Rounds up, so 33 rows in bands of 16 give (33 + 15) / 16 = 3 bands, the last with one row.
    const std::uint32_t bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<std::vector<unsigned char>> bands;
    for (std::uint32_t b = 0; b < bandCount; ++b) {
        // A fresh writer starts the band on a byte boundary, and its first row gets no row above,
        // so a band can be decoded without the others.
        BitWriter bits;
        const std::uint32_t first = b * rowsPerBand;
        for (std::uint32_t y = first; y < std::min(height, first + rowsPerBand); ++y) {
            const std::uint16_t* row = stored.data() + std::size_t(y) * width;
            encodeRow(bits, row, y > first ? row - width : nullptr, width);
        }
        bands.push_back(bits.take());
    }

    std::vector<unsigned char> out(Format::magic, Format::magic + sizeof Format::magic);
    out.push_back(static_cast<unsigned char>(Format::version));
    out.push_back(static_cast<unsigned char>(Format::version >> 8));
    out.push_back(static_cast<unsigned char>(nativeType));
    out.push_back(0);
    putU32(out, width);
    putU32(out, height);
    putU32(out, rowsPerBand);
    putU32(out, bandCount);
    // The sizes of all bands stand ahead of the coded data, so the decoder finds each start by
    // adding them up.
    for (const auto& band : bands) {
        putU32(out, static_cast<std::uint32_t>(band.size()));
    }
    for (const auto& band : bands) {
        out.insert(out.end(), band.begin(), band.end());
    }
    return out;
}

} // namespace CodexHde::Testing
