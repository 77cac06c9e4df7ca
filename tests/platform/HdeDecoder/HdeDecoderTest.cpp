// HDE stand-in: bit-exact round trips for every coding and job count, and refused or damaged streams.
#include "CodexHde/HdeDecoder.h"
#include "HdeEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using CodexHde::Testing::encodeHde;

namespace {

constexpr std::size_t headerSize = 24;

std::uint16_t maxValue(std::uint32_t nativeType) {
    return nativeType == CODEX_HDE_NATIVE_13BIT ? 8191 : 4095;
}

// Smooth areas, noise and both extremes of the range, so short codes and escapes both occur.
std::vector<std::uint16_t> picture(std::uint32_t width, std::uint32_t height, std::uint16_t max) {
    std::vector<std::uint16_t> samples(std::size_t(width) * height);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint32_t v = (x * 13 + y * 7) % (max + 1u);
            if (y % 5 == 1) {
                v = (noise >> 8) % (max + 1u);
            } else if (x % 11 == 3) {
                v = (x + y) % 2 ? max : 0;
            }
            samples[std::size_t(y) * width + x] = static_cast<std::uint16_t>(v);
        }
    }
    return samples;
}

// Runs all jobs of one context at once on a few threads; returns the first error, or 0.
int decodeInJobs(const std::vector<unsigned char>& stream, std::uint32_t outputType, std::uint32_t jobs,
                 std::vector<std::uint16_t>& out) {
    codex_hde_decode_ctx* ctx = nullptr;
    if (int error = codex_hde_decode_ctx_new(&ctx, stream.data(), stream.size(), outputType, jobs)) {
        return error;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(codex_hde_decode_image_size(ctx, &width, &height), CODEX_HDE_OK);
    out.assign(std::size_t(width) * height, 0xDEAD);
    const std::size_t bytes = codex_hde_decode_sizeof_output_buffer(outputType, width, height);
    std::vector<int> errors(jobs, 0);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint32_t job = t; job < jobs; job += 4) {
                errors[job] = codex_hde_decode_do(ctx, out.data(), bytes, job);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    codex_hde_decode_destroy(ctx);
    for (int error : errors) {
        if (error != CODEX_HDE_OK) {
            return error;
        }
    }
    return CODEX_HDE_OK;
}

void putU32(std::vector<unsigned char>& stream, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        stream[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

TEST(HdeDecoderTest, EveryCodingDecodesBitExactForEveryJobCount) {
    struct Size {
        std::uint32_t width, height, rowsPerBand;
    };
    const Size sizes[] = {{1, 1, 16}, {7, 5, 1}, {64, 33, 16}, {301, 97, 4}};
    for (std::uint32_t native :
         {CODEX_HDE_NATIVE_12BIT, CODEX_HDE_NATIVE_12BIT_REVERSE, CODEX_HDE_NATIVE_13BIT}) {
        const std::uint32_t outputType = codex_hde_native_image_type_to_16bit(native);
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << "coding " << native << ", " << size.width << "x" << size.height);
            const auto original = picture(size.width, size.height, maxValue(native));
            const auto stream = encodeHde(original, size.width, size.height, native, size.rowsPerBand);
            for (std::uint32_t jobs = 1; jobs <= 64; ++jobs) {
                std::vector<std::uint16_t> decoded;
                ASSERT_EQ(decodeInJobs(stream, outputType, jobs, decoded), CODEX_HDE_OK) << jobs << " jobs";
                ASSERT_EQ(decoded, original) << jobs << " jobs";
            }
        }
    }
}

TEST(HdeDecoderTest, JobsWriteDisjointRowsThatCoverThePicture) {
    const auto stream = encodeHde(picture(64, 33, 4095), 64, 33, CODEX_HDE_NATIVE_12BIT, 4); // 9 bands
    const std::uint32_t type12 = codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT);
    for (std::uint32_t jobs : {1u, 2u, 3u, 7u, 9u, 64u}) {
        codex_hde_decode_ctx* ctx = nullptr;
        ASSERT_EQ(codex_hde_decode_ctx_new(&ctx, stream.data(), stream.size(), type12, jobs), CODEX_HDE_OK);
        std::vector<int> writes(64 * 33, 0);
        for (std::uint32_t job = 0; job < jobs; ++job) {
            // Each job alone, on a picture it must leave alone outside its own rows.
            std::vector<std::uint16_t> out(64 * 33, 0xDEAD);
            ASSERT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2, job), CODEX_HDE_OK);
            for (std::size_t i = 0; i < out.size(); ++i) {
                writes[i] += out[i] != 0xDEAD;
            }
        }
        codex_hde_decode_destroy(ctx);
        EXPECT_EQ(std::count(writes.begin(), writes.end(), 1), 64 * 33) << jobs << " jobs";
    }
}

TEST(HdeDecoderTest, ImageTypesAndOutputSizes) {
    EXPECT_EQ(codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT), 16u);
    EXPECT_EQ(codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT_REVERSE), 17u);
    EXPECT_EQ(codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_13BIT), 18u);
    EXPECT_EQ(codex_hde_native_image_type_to_16bit(3), 0u);

    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(16, 4096, 2160), 17'694'720u);
    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(18, 1, 1), 2u);
    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(0, 4096, 2160), 0u);
    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(2, 4096, 2160),
              0u); // a native type is not an output type
    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(16, 0, 2160), 0u);
    EXPECT_EQ(codex_hde_decode_sizeof_output_buffer(16, 4096, CODEX_HDE_MAX_DIMENSION + 1), 0u);

    EXPECT_THROW(encodeHde({4096}, 1, 1, CODEX_HDE_NATIVE_12BIT), std::invalid_argument);
    EXPECT_NO_THROW(encodeHde({8191}, 1, 1, CODEX_HDE_NATIVE_13BIT));
}

TEST(HdeDecoderTest, RefusesStreamsWhoseHeaderOrBandTableDoNotFit) {
    // 10 x 8 picture in bands of 3 rows: 3 bands, table at 24..35, first band at 36.
    const auto good = encodeHde(picture(10, 8, 4095), 10, 8, CODEX_HDE_NATIVE_12BIT, 3);
    const std::uint32_t type12 = codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT);
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        std::uint32_t outputType;
        std::uint32_t jobs;
        int expected;
    };
    const Case cases[] = {
        {"no jobs", [](auto&) {}, type12, 0, CODEX_HDE_ERR_ARGUMENT},
        {"shorter than a header", [](auto& s) { s.resize(headerSize - 1); }, type12, 1,
         CODEX_HDE_ERR_TRUNCATED},
        {"other signature", [](auto& s) { s[0] = 'X'; }, type12, 1, CODEX_HDE_ERR_NOT_HDE},
        {"other version", [](auto& s) { s[4] = 2; }, type12, 1, CODEX_HDE_ERR_VERSION},
        {"unknown coding", [](auto& s) { s[6] = 3; }, type12, 1, CODEX_HDE_ERR_IMAGE_TYPE},
        {"output type of another coding", [](auto&) {},
         codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_13BIT), 1, CODEX_HDE_ERR_IMAGE_TYPE},
        {"zero width", [](auto& s) { putU32(s, 8, 0); }, type12, 1, CODEX_HDE_ERR_IMAGE_SIZE},
        {"huge height", [](auto& s) { putU32(s, 12, 0xFFFFFFFFu); }, type12, 1, CODEX_HDE_ERR_IMAGE_SIZE},
        {"zero rows per band", [](auto& s) { putU32(s, 16, 0); }, type12, 1, CODEX_HDE_ERR_BAND_TABLE},
        {"band count off by one", [](auto& s) { putU32(s, 20, 4); }, type12, 1, CODEX_HDE_ERR_BAND_TABLE},
        {"band table cut", [](auto& s) { s.resize(headerSize + 11); }, type12, 1, CODEX_HDE_ERR_TRUNCATED},
        {"empty band", [](auto& s) { putU32(s, headerSize + 4, 0); }, type12, 1, CODEX_HDE_ERR_BAND_TABLE},
        {"last band cut", [](auto& s) { s.pop_back(); }, type12, 1, CODEX_HDE_ERR_TRUNCATED},
        {"band size past the end", [](auto& s) { putU32(s, headerSize, 0xFFFFFFF0u); }, type12, 1,
         CODEX_HDE_ERR_TRUNCATED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = good;
        c.damage(stream);
        codex_hde_decode_ctx* ctx = reinterpret_cast<codex_hde_decode_ctx*>(&stream);
        EXPECT_EQ(codex_hde_decode_ctx_new(&ctx, stream.data(), stream.size(), c.outputType, c.jobs),
                  c.expected);
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST(HdeDecoderTest, DamagedBandsAndBadCallsFailTheirJobWithAPosition) {
    const auto good = encodeHde(picture(40, 12, 4095), 40, 12, CODEX_HDE_NATIVE_12BIT, 4);
    const std::uint32_t type12 = codex_hde_native_image_type_to_16bit(CODEX_HDE_NATIVE_12BIT);
    const std::size_t firstBand = headerSize + 3 * 4;
    const std::size_t secondBand = firstBand + (good[headerSize] | good[headerSize + 1] << 8);

    // Escape codes everywhere in the second band: raw values above 12 bits.
    auto damaged = good;
    std::memset(damaged.data() + secondBand, 0xFF, 8);
    codex_hde_decode_ctx* ctx = nullptr;
    ASSERT_EQ(codex_hde_decode_ctx_new(&ctx, damaged.data(), damaged.size(), type12, 3), CODEX_HDE_OK);
    std::vector<std::uint16_t> out(40 * 12);
    EXPECT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2, 0), CODEX_HDE_OK);
    EXPECT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2, 1), CODEX_HDE_ERR_CORRUPT);
    EXPECT_GE(codex_hde_error_detail_code(), secondBand);
    EXPECT_LT(codex_hde_error_detail_code(), secondBand + 8);
    EXPECT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2, 3), CODEX_HDE_ERR_JOB);
    EXPECT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2 - 1, 2), CODEX_HDE_ERR_OUTPUT_SIZE);
    EXPECT_EQ(codex_hde_decode_do(ctx, out.data(), out.size() * 2, 2), CODEX_HDE_OK);
    EXPECT_EQ(codex_hde_error_detail_code(), 0u);
    codex_hde_decode_destroy(ctx);

    // A band whose codes run out before its rows are complete.
    auto cut = good;
    putU32(cut, headerSize + 4, 1);
    cut.resize(secondBand + 1);
    putU32(cut, headerSize + 8, 1);
    cut.push_back(0);
    std::vector<std::uint16_t> decoded;
    EXPECT_EQ(decodeInJobs(cut, type12, 1, decoded), CODEX_HDE_ERR_CORRUPT);
}

TEST(HdeDecoderTest, EveryErrorNumberHasItsOwnText) {
    std::set<std::string> texts;
    for (int error = CODEX_HDE_OK; error <= CODEX_HDE_ERR_OUT_OF_MEMORY; ++error) {
        const std::string text = codex_hde_strerror(error);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "unknown error") << error;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size_t(CODEX_HDE_ERR_OUT_OF_MEMORY + 1));
    EXPECT_STREQ(codex_hde_strerror(-1), "unknown error");
    EXPECT_STREQ(codex_hde_strerror(99), "unknown error");
}
