// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78): a three-stream path on the processor's CRC32
// instruction, a slicing-by-8 table path, a bytewise reference, and the per-frame checksum check.
#include "LibraryFrame.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <nmmintrin.h>
#define ZORVMXF_HAVE_X86_CRC 1
#endif

namespace {

constexpr uint32_t kPoly = 0x82F63B78u;
constexpr size_t kLong = 8192;
constexpr size_t kShort = 256;

uint32_t crc32c_table[8][256];
uint32_t crc32c_long[4][256];
uint32_t crc32c_short[4][256];
uint32_t crc_table[256];
bool crc32_init_done = false;

// Tables are built exactly once, by the explicit initialisation or by the first CRC, whichever comes
// first; a CRC before the explicit call is therefore correct rather than fatal, and concurrent first
// calls from several threads are safe.
std::once_flag tables_once;
std::once_flag reference_once;

uint32_t gf2_matrix_times(const uint32_t* mat, uint32_t vec) {
    uint32_t sum = 0;
    for (; vec != 0; vec >>= 1, ++mat) {
        if ((vec & 1u) != 0)
            sum ^= *mat;
    }
    return sum;
}

void gf2_matrix_square(uint32_t* square, const uint32_t* mat) {
    for (int n = 0; n < 32; ++n)
        square[n] = gf2_matrix_times(mat, mat[n]);
}

// product = a applied after b (a * b)
void gf2_matrix_multiply(uint32_t* product, const uint32_t* a, const uint32_t* b) {
    for (int n = 0; n < 32; ++n)
        product[n] = gf2_matrix_times(a, b[n]);
}

void build_tables() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ kPoly : crc >> 1;
        crc32c_table[0][n] = crc;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = crc32c_table[0][n];
        for (int k = 1; k < 8; ++k) {
            crc = crc32c_table[0][crc & 0xff] ^ (crc >> 8);
            crc32c_table[k][n] = crc;
        }
    }
    crc32c_zeros(crc32c_long, kLong);
    crc32c_zeros(crc32c_short, kShort);
    crc32_init_done = true;
}

void ensure_tables() {
    std::call_once(tables_once, build_tables);
}

inline uint32_t shift(const uint32_t zeros[4][256], uint32_t crc) {
    return zeros[0][crc & 0xff] ^ zeros[1][(crc >> 8) & 0xff] ^ zeros[2][(crc >> 16) & 0xff] ^
           zeros[3][crc >> 24];
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t crc32c_software(uint32_t crc, const uint8_t* next, size_t len) {
    uint32_t c = ~crc;
    while (len != 0 && (reinterpret_cast<uintptr_t>(next) & 7u) != 0) {
        c = crc32c_table[0][(c ^ *next++) & 0xff] ^ (c >> 8);
        --len;
    }
    while (len >= 8) {
        const uint64_t w = load_le64(next) ^ c;
        c = crc32c_table[7][w & 0xff] ^ crc32c_table[6][(w >> 8) & 0xff] ^ crc32c_table[5][(w >> 16) & 0xff] ^
            crc32c_table[4][(w >> 24) & 0xff] ^ crc32c_table[3][(w >> 32) & 0xff] ^
            crc32c_table[2][(w >> 40) & 0xff] ^ crc32c_table[1][(w >> 48) & 0xff] ^ crc32c_table[0][w >> 56];
        next += 8;
        len -= 8;
    }
    while (len != 0) {
        c = crc32c_table[0][(c ^ *next++) & 0xff] ^ (c >> 8);
        --len;
    }
    return ~c;
}

#if ZORVMXF_HAVE_X86_CRC
// Three interleaved streams over consecutive blocks hide the instruction's latency; the partial CRCs are
// joined by advancing them over a block of zeros with the operator tables.
__attribute__((target("sse4.2"))) void crc32c_three_streams(uint64_t& c0, const uint8_t*& next, size_t& len,
                                                            size_t block, const uint32_t zeros[4][256]) {
    while (len >= block * 3) {
        uint64_t c1 = 0;
        uint64_t c2 = 0;
        const uint8_t* end = next + block;
        do {
            uint64_t w0, w1, w2;
            std::memcpy(&w0, next, 8);
            std::memcpy(&w1, next + block, 8);
            std::memcpy(&w2, next + 2 * block, 8);
            c0 = _mm_crc32_u64(c0, w0);
            c1 = _mm_crc32_u64(c1, w1);
            c2 = _mm_crc32_u64(c2, w2);
            next += 8;
        } while (next < end);
        c0 = shift(zeros, static_cast<uint32_t>(c0)) ^ c1;
        c0 = shift(zeros, static_cast<uint32_t>(c0)) ^ c2;
        next += 2 * block;
        len -= 3 * block;
    }
}

__attribute__((target("sse4.2"))) uint32_t crc32c_hardware(uint32_t crc, const uint8_t* next, size_t len) {
    uint64_t c0 = ~crc;
    while (len != 0 && (reinterpret_cast<uintptr_t>(next) & 7u) != 0) {
        c0 = _mm_crc32_u8(static_cast<uint32_t>(c0), *next++);
        --len;
    }
    crc32c_three_streams(c0, next, len, kLong, crc32c_long);
    crc32c_three_streams(c0, next, len, kShort, crc32c_short);
    while (len >= 8) {
        uint64_t w;
        std::memcpy(&w, next, 8);
        c0 = _mm_crc32_u64(c0, w);
        next += 8;
        len -= 8;
    }
    while (len != 0) {
        c0 = _mm_crc32_u8(static_cast<uint32_t>(c0), *next++);
        --len;
    }
    return ~static_cast<uint32_t>(c0);
}

bool have_sse42() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

} // namespace

extern "C" {

void crc32c_zeros(uint32_t table[4][256], size_t length) {
    uint32_t odd[32];
    uint32_t even[32];
    // Operator for one zero bit, then squared up to one zero byte.
    odd[0] = kPoly;
    for (int n = 1; n < 32; ++n)
        odd[n] = 1u << (n - 1);
    gf2_matrix_square(even, odd); // 2 bits
    gf2_matrix_square(odd, even); // 4 bits
    uint32_t power[32];
    gf2_matrix_square(power, odd); // 8 bits = one byte
    uint32_t result[32];
    for (int n = 0; n < 32; ++n)
        result[n] = 1u << n; // identity
    for (size_t len = length; len != 0; len >>= 1) {
        if ((len & 1u) != 0) {
            uint32_t tmp[32];
            gf2_matrix_multiply(tmp, power, result);
            std::memcpy(result, tmp, sizeof tmp);
        }
        uint32_t sq[32];
        gf2_matrix_square(sq, power);
        std::memcpy(power, sq, sizeof sq);
    }
    for (uint32_t n = 0; n < 256; ++n) {
        table[0][n] = gf2_matrix_times(result, n);
        table[1][n] = gf2_matrix_times(result, n << 8);
        table[2][n] = gf2_matrix_times(result, n << 16);
        table[3][n] = gf2_matrix_times(result, n << 24);
    }
}

void zorvmxf_crc32c_init(void) {
    ensure_tables();
}

uint32_t zorvmxf_crc32c_sw(uint32_t crc, const void* buffer, size_t length) {
    if (length == 0)
        return crc;
    if (buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_crc32c_sw");
        return crc;
    }
    ensure_tables();
    return crc32c_software(crc, static_cast<const uint8_t*>(buffer), length);
}

uint32_t zorvmxf_crc32c(uint32_t crc, const void* buffer, size_t length) {
    if (length == 0)
        return crc;
    if (buffer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_crc32c");
        return crc;
    }
    ensure_tables();
#if ZORVMXF_HAVE_X86_CRC
    if (have_sse42())
        return crc32c_hardware(crc, static_cast<const uint8_t*>(buffer), length);
#endif
    return crc32c_software(crc, static_cast<const uint8_t*>(buffer), length);
}

void generate_table(void) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ kPoly : crc >> 1;
        crc_table[n] = crc;
    }
}

uint32_t zorvmxf_crc32c_ref(const void* buffer, size_t length) {
    // Built on first use too, so the reference never runs on an empty table.
    std::call_once(reference_once, generate_table);
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length && p != nullptr; ++i)
        crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

int32_t zorvmxf_perform_crc_check(void* ignored, int32_t essence_type, const uint8_t* frame_header,
                                  const uint8_t* data, uint64_t length, uint64_t frame_number) {
    (void)ignored;
    const auto frame = static_cast<unsigned long long>(frame_number);
    if (essence_type != 1 && essence_type != 2) {
        std::fprintf(stderr,
                     "No CRC check performed for frame [%llu]. Checksum validation can only be performed for "
                     "ZORVRAW and HDE.",
                     frame);
        return ZORVMXF_OK;
    }
    if (frame_header == nullptr || (data == nullptr && length != 0)) {
        ZORVMXF_NULL_ARG("zorvmxf_perform_crc_check");
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t stored = 0;
    if (essence_type == 2 && frame_header[504] != 0) {
        std::memcpy(&stored, frame_header + 508, 4);
    } else if (frame_header[496] == 0) {
        std::fprintf(stderr, "No CRC check performed for frame [%llu]. No checksum present.", frame);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    } else {
        std::memcpy(&stored, frame_header + 500, 4);
    }
    const uint32_t computed = zorvmxf_crc32c(0, data, static_cast<size_t>(length));
    if (computed == stored) {
        std::fprintf(stderr, "frame [%llu] CRC OK\n", frame);
        return ZORVMXF_OK;
    }
    std::fprintf(stderr, "CRC Error in frame [%llu], %x should be %x\n", frame, computed, stored);
    return ZORVMXF_ERR_CRC_MISMATCH;
}

} // extern "C"
