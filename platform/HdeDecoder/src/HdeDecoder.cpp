// HDE decoder: header and band-table checks, band decoding split over jobs, error texts.
#include "CodexHde/HdeDecoder.h"

#include "HdeContext.h"
#include "HdeErrorState.h"
#include "HdeFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace Format = CodexHde::Format;

namespace {

using CodexHde::ErrorState::fail;
using CodexHde::ErrorState::ok;

// Reads bits MSB first through a 64-bit cache and never past the end of its band. The cache's bits
// below the valid ones are always zero, so a run of ones never reaches past them.
class BitReader {
public:
    BitReader(const unsigned char* begin, const unsigned char* end)
        : m_begin(begin), m_pos(begin), m_end(end) {}

    // Up to 32 bits.
    bool read(unsigned count, std::uint32_t& value) {
        // Set first, so a failed read leaves 0 behind. A count of 0 returns early because the
        // shift by 64 below would be undefined.
        value = 0;
        if (count == 0) {
            return true;
        }
        if (m_count < count) {
            // A refill leaves at least 57 valid bits unless the band has ended, so a count still
            // unmet means that the data ran out.
            refill();
            if (m_count < count) {
                return false;
            }
        }
        value = static_cast<std::uint32_t>(m_cache >> (64 - count));
        skip(count);
        return true;
    }

    // Counts ones up to `limit`; a run shorter than that is closed by a zero, which is consumed.
    bool readUnary(unsigned limit, unsigned& quotient) {
        quotient = 0;
        for (;;) {
            if (m_count == 0) {
                refill();
                if (m_count == 0) {
                    return false;
                }
            }
            // The run counted cannot exceed m_count, because the bits below the valid ones are
            // zero.
            const unsigned ones = static_cast<unsigned>(std::countl_one(m_cache));
            // A run that reaches the limit is the escape code. Just the ones still needed are
            // consumed and no closing zero is expected, as encodeRow writes none.
            if (ones >= limit - quotient) {
                skip(limit - quotient);
                quotient = limit;
                return true;
            }
            // A zero lies inside the valid bits, so it is consumed with the run: 110 gives
            // quotient 2 and skips 3 bits. Otherwise the whole cache was ones and the count goes
            // on after a refill.
            if (ones < m_count) {
                quotient += ones;
                skip(ones + 1);
                return true;
            }
            quotient += ones;
            skip(ones);
        }
    }

    // Bits loaded less bits still cached, rounded down to a byte: 8 bytes loaded with 50 bits left
    // gives (64 - 50) / 8 = 1.
    std::size_t offset() const { return (static_cast<std::size_t>(m_pos - m_begin) * 8 - m_count) / 8; }

private:
    void refill() {
        // Up to 56 valid bits leave room for a whole byte, placed directly below them; with 3
        // valid bits the shift is 53. The end of the band just stops the loop, and the callers
        // check m_count.
        while (m_count <= 56 && m_pos != m_end) {
            m_cache |= std::uint64_t(*m_pos++) << (56 - m_count);
            m_count += 8;
        }
    }

    void skip(unsigned count) {
        // Shifting a 64-bit value by 64 is undefined, so emptying the full cache is a case of its
        // own. The shift brings in zeros, which keeps the bits below the valid ones clear.
        m_cache = count >= 64 ? 0 : m_cache << count;
        m_count -= count;
    }

    const unsigned char* m_begin;
    const unsigned char* m_pos;
    const unsigned char* m_end;
    std::uint64_t m_cache = 0;
    unsigned m_count = 0;
};

// Writes rows at their place in the whole picture and reads no row of another band, which lets
// jobs share one output buffer. Padding bits after the last sample are not examined.
int decodeBand(const codex_hde_decode_ctx& ctx, std::size_t band, std::uint16_t* picture) {
    const std::uint32_t firstRow = static_cast<std::uint32_t>(band * ctx.rowsPerBand);
    // Added in 64 bits because rowsPerBand comes from the stream and may be close to the 32-bit
    // limit.
    const std::uint32_t endRow =
        std::min<std::uint64_t>(std::uint64_t(firstRow) + ctx.rowsPerBand, ctx.height);
    BitReader bits(ctx.data + ctx.bandStart[band], ctx.data + ctx.bandStart[band + 1]);
    const std::uint16_t maxValue = Format::maxValue(ctx.nativeType);
    // Reports the position in the whole stream: the band's start plus the byte the reader has
    // reached.
    auto corrupt = [&] { return fail(CODEX_HDE_ERR_CORRUPT, ctx.bandStart[band] + bits.offset()); };

    for (std::uint32_t y = firstRow; y < endRow; ++y) {
        std::uint16_t* row = picture + std::size_t(y) * ctx.width;
        // The first row of a band is predicted without a row above, as in the encoder; any other
        // choice would shift every sample decoded from it.
        const std::uint16_t* above = y > firstRow ? row - ctx.width : nullptr;
        std::uint32_t k = 0;
        if (!bits.read(Format::riceParameterBits, k)) {
            return corrupt();
        }
        for (std::uint32_t x = 0; x < ctx.width; ++x) {
            unsigned quotient = 0;
            if (!bits.readUnary(Format::escapeQuotient, quotient)) {
                return corrupt();
            }
            std::uint32_t stored = 0;
            // After an escape the raw stored value follows, so neither k nor the prediction is
            // used.
            if (quotient == Format::escapeQuotient) {
                if (!bits.read(Format::rawValueBits, stored)) {
                    return corrupt();
                }
            } else {
                std::uint32_t low = 0;
                if (!bits.read(k, low)) {
                    return corrupt();
                }
                // Undoes the encoder's zigzag: code 3 gives -(3 >> 1) - 1 = -2 and code 4 gives 2.
                // The sum is formed in 64 bits, so a large code cannot overflow it.
                const std::uint32_t zigzag = quotient << k | low;
                const std::int64_t residual =
                    (zigzag & 1u) ? -std::int64_t(zigzag >> 1) - 1 : std::int64_t(zigzag >> 1);
                const std::int64_t value = std::int64_t(Format::predict(row, above, x)) + residual;
                // Tested while the value is still signed, before the cast to unsigned.
                if (value < 0) {
                    return corrupt();
                }
                stored = static_cast<std::uint32_t>(value);
            }
            // Covers raw and predicted values alike, and keeps maxValue - *p from going below zero
            // in the reversal.
            if (stored > maxValue) {
                return corrupt();
            }
            row[x] = static_cast<std::uint16_t>(stored);
        }
    }
    // Predictions run on the stored values, so reversed samples are turned only once the band is done.
    if (Format::isReverse(ctx.nativeType)) {
        for (std::uint16_t* p = picture + std::size_t(firstRow) * ctx.width;
             p != picture + std::size_t(endRow) * ctx.width; ++p) {
            *p = static_cast<std::uint16_t>(maxValue - *p);
        }
    }
    return CODEX_HDE_OK;
}

} // namespace

extern "C" {

// Output types follow the native types one for one from outputTypeBase; the range test in
// codex_hde_decode_sizeof_output_buffer relies on this.
uint32_t codex_hde_native_image_type_to_16bit(uint32_t native_type) {
    return native_type < Format::nativeTypeCount ? Format::outputTypeBase + native_type : 0;
}

// Checks run from the header to the band table, and a length is checked before the bytes it covers
// are read. *ctx is null after any failure past the first check, and a half-made context is
// deleted here.
int codex_hde_decode_ctx_new(codex_hde_decode_ctx** ctx, const void* data, size_t size, uint32_t output_type,
                             uint32_t jobs) {
    if (ctx == nullptr) {
        return fail(CODEX_HDE_ERR_ARGUMENT);
    }
    *ctx = nullptr;
    if (data == nullptr || jobs == 0) {
        return fail(CODEX_HDE_ERR_ARGUMENT);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < Format::headerSize) {
        return fail(CODEX_HDE_ERR_TRUNCATED, size);
    }
    if (std::memcmp(bytes, Format::magic, sizeof Format::magic) != 0) {
        return fail(CODEX_HDE_ERR_NOT_HDE);
    }
    if (Format::readU16(bytes + 4) != Format::version) {
        return fail(CODEX_HDE_ERR_VERSION, 4);
    }
    const std::uint32_t nativeType = bytes[6];
    // The range test is needed as well as the comparison: an unknown native type converts to 0 and
    // would match an output_type of 0.
    if (nativeType >= Format::nativeTypeCount ||
        codex_hde_native_image_type_to_16bit(nativeType) != output_type) {
        return fail(CODEX_HDE_ERR_IMAGE_TYPE, 6);
    }
    const std::uint32_t width = Format::readU32(bytes + 8);
    const std::uint32_t height = Format::readU32(bytes + 12);
    // The limit also bounds the output: 32768 × 32768 samples of 2 bytes are 2^31 bytes.
    if (width == 0 || height == 0 || width > CODEX_HDE_MAX_DIMENSION || height > CODEX_HDE_MAX_DIMENSION) {
        return fail(CODEX_HDE_ERR_IMAGE_SIZE, 8);
    }
    const std::uint32_t rowsPerBand = Format::readU32(bytes + 16);
    const std::uint32_t bandCount = Format::readU32(bytes + 20);
    // The count must be exactly the rounded-up quotient, 3 for 33 rows in bands of 16. This also
    // keeps bandCount at or below height, which bounds the table and the allocation.
    if (rowsPerBand == 0 || bandCount != (std::uint64_t(height) + rowsPerBand - 1) / rowsPerBand) {
        return fail(CODEX_HDE_ERR_BAND_TABLE, 16);
    }
    const std::size_t tableEnd = Format::headerSize + std::size_t(bandCount) * 4;
    if (tableEnd > size) {
        return fail(CODEX_HDE_ERR_TRUNCATED, size);
    }

    // Callers of this C interface get error numbers, so a failed allocation must not leave as an
    // exception.
    auto* made = new (std::nothrow) codex_hde_decode_ctx;
    if (made == nullptr) {
        return fail(CODEX_HDE_ERR_OUT_OF_MEMORY);
    }
    try {
        // With all the room reserved here, the push_back calls below never allocate and so cannot
        // throw outside this try block.
        made->bandStart.reserve(std::size_t(bandCount) + 1);
    } catch (const std::bad_alloc&) {
        delete made;
        return fail(CODEX_HDE_ERR_OUT_OF_MEMORY);
    }
    std::size_t position = tableEnd;
    for (std::uint32_t b = 0; b < bandCount; ++b) {
        const std::uint32_t bandSize = Format::readU32(bytes + Format::headerSize + std::size_t(b) * 4);
        if (bandSize == 0) {
            delete made;
            return fail(CODEX_HDE_ERR_BAND_TABLE, Format::headerSize + std::size_t(b) * 4);
        }
        // Compared with what is left, not by adding first, so a huge size cannot wrap. position
        // never passes size, as it starts at tableEnd and grows by sizes checked here.
        if (bandSize > size - position) {
            delete made;
            return fail(CODEX_HDE_ERR_TRUNCATED, size);
        }
        made->bandStart.push_back(position);
        position += bandSize;
    }
    // The closing entry gives the last band its end, since band b runs from bandStart[b] to
    // bandStart[b + 1]. Bytes after it are not used.
    made->bandStart.push_back(position);
    made->data = bytes;
    made->size = size;
    made->nativeType = nativeType;
    made->width = width;
    made->height = height;
    made->rowsPerBand = rowsPerBand;
    made->jobs = jobs;
    *ctx = made;
    return ok();
}

int codex_hde_decode_image_size(const codex_hde_decode_ctx* ctx, uint32_t* width, uint32_t* height) {
    if (ctx == nullptr || width == nullptr || height == nullptr) {
        return fail(CODEX_HDE_ERR_ARGUMENT);
    }
    *width = ctx->width;
    *height = ctx->height;
    return ok();
}

size_t codex_hde_decode_sizeof_output_buffer(uint32_t output_type, uint32_t width, uint32_t height) {
    const bool known = output_type >= Format::outputTypeBase &&
                       output_type < Format::outputTypeBase + Format::nativeTypeCount;
    if (!known || width == 0 || height == 0 || width > CODEX_HDE_MAX_DIMENSION ||
        height > CODEX_HDE_MAX_DIMENSION) {
        return 0;
    }
    return std::size_t(width) * height * sizeof(std::uint16_t);
}

// Does not change the context, so jobs can share it. An error ends the job at the failing band,
// with rows of earlier bands already in output.
int codex_hde_decode_do(const codex_hde_decode_ctx* ctx, void* output, size_t output_size, uint32_t job) {
    if (ctx == nullptr || output == nullptr) {
        return fail(CODEX_HDE_ERR_ARGUMENT);
    }
    if (job >= ctx->jobs) {
        return fail(CODEX_HDE_ERR_JOB);
    }
    // The whole picture must fit even for one job, because its rows are written at their final
    // offsets.
    if (output_size < std::size_t(ctx->width) * ctx->height * sizeof(std::uint16_t)) {
        return fail(CODEX_HDE_ERR_OUTPUT_SIZE);
    }
    const std::size_t bands = ctx->bandStart.size() - 1;
    // Neighbouring jobs share a boundary, so no band is missed or done twice: 5 bands in 2 jobs
    // split into 0 to 1 and 2 to 4. With more jobs than bands some ranges are empty, and those
    // jobs succeed without writing.
    const std::size_t first = bands * job / ctx->jobs;
    const std::size_t end = bands * (std::uint64_t(job) + 1) / ctx->jobs;
    auto* picture = static_cast<std::uint16_t*>(output);
    for (std::size_t band = first; band < end; ++band) {
        if (const int error = decodeBand(*ctx, band, picture); error != CODEX_HDE_OK) {
            return error;
        }
    }
    return ok();
}

// Accepts null, as delete does. The compressed data stays with the caller.
void codex_hde_decode_destroy(codex_hde_decode_ctx* ctx) {
    delete ctx;
}

// Returns string literals, so the caller must not free them; unlisted numbers get the default
// text.
const char* codex_hde_strerror(int error) {
    switch (error) {
    case CODEX_HDE_OK:
        return "success";
    case CODEX_HDE_ERR_ARGUMENT:
        return "invalid argument";
    case CODEX_HDE_ERR_IMAGE_TYPE:
        return "image type does not match the stream";
    case CODEX_HDE_ERR_TRUNCATED:
        return "stream truncated";
    case CODEX_HDE_ERR_NOT_HDE:
        return "not an HDE stream";
    case CODEX_HDE_ERR_VERSION:
        return "unsupported HDE stream version";
    case CODEX_HDE_ERR_IMAGE_SIZE:
        return "invalid image size";
    case CODEX_HDE_ERR_BAND_TABLE:
        return "invalid band table";
    case CODEX_HDE_ERR_CORRUPT:
        return "corrupt coded data";
    case CODEX_HDE_ERR_OUTPUT_SIZE:
        return "output buffer too small";
    case CODEX_HDE_ERR_JOB:
        return "job number out of range";
    case CODEX_HDE_ERR_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return "unknown error";
    }
}

// When a job fails on a worker thread, ask there, because the detail belongs to the calling
// thread.
uint64_t codex_hde_error_detail_code(void) {
    return CodexHde::ErrorState::lastDetail;
}

} // extern "C"
