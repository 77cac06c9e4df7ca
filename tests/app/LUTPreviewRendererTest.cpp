// .cube parsing and the LUT preview renderer: parse rules, LUT and display-transform colours, the
// look choice and the export JPEG's size.
#include "Services/Stills/LUTPreviewRenderer.h"
#include "Services/Stills/CubeLUT.h"
#include "Support/ReportFileError.h"

#include "TempDir.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kb;

namespace {

// A size-n cube whose entry for grid point (r, g, b) is f(r, g, b) on 0..1 coordinates.
std::string cubeText(int n, const std::function<std::array<double, 3>(double, double, double)>& f,
                     const std::string& header = "") {
    // The size n must be at least 2, because the grid coordinates divide by n - 1.
    std::string text = header + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Red is the innermost loop because .cube tables list red fastest, then green, then blue.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // For n = 3 the coordinates are 0, 0.5 and 1, so both ends of the range are grid
                // points.
                auto v = f(double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1));
                // std::to_string prints six decimals, so tables of one size with values from 0 to
                // 1 have equal length. The cache test needs that to change a file's content
                // without changing its size.
                text += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
            }
    return text;
}

// Maps each colour to itself, so a difference in the output comes from the lookup or its rounding.
std::string identity(int n) {
    return cubeText(n, [](double r, double g, double b) { return std::array<double, 3>{r, g, b}; });
}

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// Gives the error code, or nothing when the text parses. Exceptions of another type pass through
// and fail the test.
std::optional<ReportFileError::Code> parseError(const std::string& text) {
    try {
        CubeLUT::parse(text);
        return std::nullopt;
    } catch (const ReportFileError& e) {
        return e.code();
    }
}

// The identity table of size 2. Each line is six characters long, so substr(6) drops the first
// entry and substr(0, 42) keeps the first seven.
const std::string eightLines = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

} // namespace

TEST(CubeLUTTest, ParseRules) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t size; // 0: rejected as corrupt
    };
    // The last size line that has a value decides, wherever it stands, and a bad value there
    // undoes an earlier good one. Too few entries reject the file and surplus ones are ignored,
    // but a non-finite number rejects it even after a full table. Huge sizes must fail before
    // their cube is trusted as a count: (2^43)^3 is 2^129, which is 0 in 128 bits, and (2^21)^3 is
    // 2^63, one more than a signed 64-bit integer holds.
    const Case cases[] = {
        {"size 2 with eight lines", "LUT_3D_SIZE 2\n" + eightLines, 2},
        {"seven lines", "LUT_3D_SIZE 2\n" + eightLines.substr(6), 0},
        {"extra lines ignored", "LUT_3D_SIZE 2\n" + eightLines + "0.5 0.5 0.5\n", 2},
        {"data before the size", eightLines + "LUT_3D_SIZE 2\n", 2},
        {"size 33.0 is no size", "LUT_3D_SIZE 33.0\n" + eightLines, 0},
        {"lower-case keyword ignored", "lut_3d_size 2\n" + eightLines, 0},
        {"keyword alone ignored", "LUT_3D_SIZE\nLUT_3D_SIZE 2\n" + eightLines, 2},
        {"later size counts", "LUT_3D_SIZE 3\nLUT_3D_SIZE 2 extra\n" + eightLines, 2},
        {"later bad size clears", "LUT_3D_SIZE 2\nLUT_3D_SIZE x\n" + eightLines, 0},
        {"size 1 rejected", "LUT_3D_SIZE 1\n" + eightLines, 0},
        {"size too large to count", "LUT_3D_SIZE 9223372036854775807\n" + eightLines, 0},
        // Sizes whose cube wraps a 128-bit count to nothing or a 64-bit one below zero.
        {"size 2^43 with no entries", "LUT_3D_SIZE 8796093022208\n", 0},
        {"size 2^43 with entries", "LUT_3D_SIZE 8796093022208\n" + eightLines, 0},
        {"size whose cube wraps negative", "LUT_3D_SIZE 949520883180040192\n" + eightLines, 0},
        {"size 2^21", "LUT_3D_SIZE 2097152\n" + eightLines, 0},
        {"nan entry", "LUT_3D_SIZE 2\nnan 0 0\n" + eightLines.substr(6), 0},
        {"inf entry", "LUT_3D_SIZE 2\n" + eightLines.substr(0, 42) + "0 -inf 1\n", 0},
        {"infinity after the table", "LUT_3D_SIZE 2\n" + eightLines + "infinity 0 0\n", 0},
        {"1D LUT rejected", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", 0},
        {"CR LF lines",
         "TITLE \"x\"\r\nLUT_3D_SIZE 2\r\n" +
             [] {
                 std::string s = eightLines;
                 std::string out;
                 // Puts a carriage return before each newline, so the last number on every line is
                 // followed by one that the parser must not take as part of it.
                 for (char c : s)
                     out += c == '\n' ? std::string("\r\n") : std::string(1, c);
                 return out;
             }(),
         2},
        {"comments, domain, trailing words, tabs",
         "# a comment\n#0 0 0\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE\t2\n0 0 0 # x\n1e-3 .5 -0\n"
         "0\t1  0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
         2},
        {"decimal comma is no number", "LUT_3D_SIZE 2\n0,5 0 0\n" + eightLines.substr(6), 0},
        {"unicode line separator", "LUT_3D_SIZE 2\u2028" + eightLines, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.size == 0) {
            EXPECT_EQ(parseError(c.text), ReportFileError::Code::fileReadCorruptFile);
        } else {
            const CubeLUT lut = CubeLUT::parse(c.text);
            EXPECT_EQ(lut.size(), c.size);
            // An entry takes four floats, red, green, blue and alpha, so size 2 gives 2 x 2 x 2 x
            // 4 = 32.
            EXPECT_EQ(lut.data().size(), size_t(c.size * c.size * c.size * 4));
        }
    }
}

TEST(CubeLUTTest, KeepsValuesUnscaledWithAlphaOne) {
    // DOMAIN_MAX 2 is accepted but does not rescale: the second entry's red stays 2 instead of
    // becoming 1. Index 3 is the alpha added to the first entry, and index 4 is that second red.
    const CubeLUT lut =
        CubeLUT::parse("DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n1e-3 .5 -0\n2 1 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n"
                       "0 1 1\n1 1 1\n");
    ASSERT_EQ(lut.data().size(), 32u);
    EXPECT_FLOAT_EQ(lut.data()[0], 0.001f);
    EXPECT_FLOAT_EQ(lut.data()[1], 0.5f);
    EXPECT_FLOAT_EQ(lut.data()[3], 1.0f);
    EXPECT_FLOAT_EQ(lut.data()[4], 2.0f);
}

TEST(CubeLUTTest, UnreadableFilesAreReadErrors) {
    kbtest::TempDir dir;
    // The lone byte E9 is Latin-1 for an accented e and not valid UTF-8. The table below it is
    // whole, so the encoding alone causes the failure, and it counts as a read error and not as a
    // corrupt cube.
    const auto latin1 =
        kbtest::writeFile(dir / "bad.cube", "TITLE \"caf\xe9\"\nLUT_3D_SIZE 2\n" + eightLines);
    for (const auto& file : {dir / "missing.cube", latin1}) {
        try {
            CubeLUT lut(file);
            // Records the failure without leaving the test, so the other file is still tried.
            ADD_FAILURE() << file;
        } catch (const ReportFileError& e) {
            EXPECT_EQ(e.code(), ReportFileError::Code::fileReadUnknown);
        }
    }
    EXPECT_EQ(CubeLUT(kbtest::writeFile(dir / "ok.cube", identity(3))).size(), 3);
}

TEST(LUTPreviewRendererTest, CubeColours) {
    const QImage input = solid(4, 2, QColor(200, 100, 30));
    // Looks up one pixel, as the input is a single colour; the tolerance of 1 allows for rounding
    // to 8 bits. A failed ASSERT leaves just this lambda, and the later checks still run.
    const auto check = [&](const std::string& text, int r, int g, int b) {
        auto out = LUTPreviewRenderer::apply(CubeLUT::parse(text), input);
        ASSERT_TRUE(out);
        const QColor c = out->pixelColor(1, 1);
        EXPECT_NEAR(c.red(), r, 1);
        EXPECT_NEAR(c.green(), g, 1);
        EXPECT_NEAR(c.blue(), b, 1);
    };
    check(identity(2), 200, 100, 30);
    // With 17 points red 200 lies at 200 / 255 x 16 = 12.55, between two grid points, so the right
    // answer needs interpolation.
    check(identity(17), 200, 100, 30);
    // Red and blue swapped: the table is indexed red fastest.
    check(cubeText(5,
                   [](double r, double g, double b) {
                       return std::array<double, 3>{b, g, r};
                   }),
          30, 100, 200);
    // Inverting gives 255 - 200 = 55, 255 - 100 = 155 and 255 - 30 = 225.
    check(cubeText(2,
                   [](double r, double g, double b) {
                       return std::array<double, 3>{1 - r, 1 - g, 1 - b};
                   }),
          55, 155, 225);
    // Values beyond 1 are clamped on output.
    check(cubeText(2,
                   [](double r, double g, double b) {
                       return std::array<double, 3>{2 * r, g, b};
                   }),
          255, 100, 30);
}

TEST(LUTPreviewRendererTest, DisplayTransformBySignalType) {
    const QImage grey = solid(2, 2, QColor(128, 128, 128));
    struct Case {
        VideoSignalType type;
        std::optional<int> value; // channel value of mid grey, or no transform
    };
    // Grey is untouched by saturation: ((0.502 + brightness - 0.5) x contrast + 0.5) ^ gamma.
    const Case cases[] = {{VideoSignalType::log, 152},
                          {VideoSignalType::raw, 139},
                          {VideoSignalType::rec709, {}},
                          {VideoSignalType::hdr, {}},
                          {VideoSignalType::unknown, {}}};
    for (const Case& c : cases) {
        ClipColorInfo info;
        info.signalType = c.type;
        auto out = LUTPreviewRenderer::applyDisplayTransform(info, grey);
        // Signal types without a transform must give an empty result, not an unchanged copy of the
        // image.
        ASSERT_EQ(out.has_value(), c.value.has_value()) << rawValue(c.type);
        if (out)
            EXPECT_NEAR(out->pixelColor(0, 0).red(), *c.value, 1) << rawValue(c.type);
    }
    ClipColorInfo log;
    log.signalType = VideoSignalType::log;
    // The input's red and blue are 160 - 96 = 64 apart. Saturation 1.12 and contrast 1.2 widen
    // that to about 86 before gamma is applied.
    const QColor saturated =
        LUTPreviewRenderer::applyDisplayTransform(log, solid(1, 1, QColor(160, 128, 96)))->pixelColor(0, 0);
    EXPECT_GT(saturated.red() - saturated.blue(), 64); // saturation and contrast spread the channels
}

// The transform's bytes are those of the plain formula with std::pow and rounding half up, for
// every red and green value and a spread of blue values.
TEST(LUTPreviewRendererTest, DisplayTransformEqualsTheFormulaWithPow) {
    struct Case {
        VideoSignalType type;
        float saturation, contrast, brightness, gamma;
    };
    // These constants are written out apart from the renderer's own, so a deliberate change to its
    // look has to be repeated here.
    for (const Case& c : {Case{VideoSignalType::log, 1.12f, 1.2f, 0.025f, 0.82f},
                          Case{VideoSignalType::raw, 1.08f, 1.12f, 0.015f, 0.92f}}) {
        SCOPED_TRACE(rawValue(c.type));
        QImage image(256, 256, QImage::Format_RGB888);
        // Red runs along x and green along y, which covers all 65536 pairs. Blue wraps at 256: x =
        // 100, y = 50 gives 850 & 255 = 82.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                image.setPixel(x, y, qRgb(x, y, (x * 7 + y * 3) & 255));
        ClipColorInfo info;
        info.signalType = c.type;
        const QImage out = *LUTPreviewRenderer::applyDisplayTransform(info, image);
        // Counts wrong channel bytes and checks the total once, instead of up to 196608 separate
        // failure messages.
        int differing = 0;
        for (int y = 0; y < 256; ++y) {
            const unsigned char* in = image.constScanLine(y);
            const unsigned char* got = out.constScanLine(y);
            for (int i = 0; i < 3 * 256; i += 3) {
                const float r = in[i] / 255.0f, g = in[i + 1] / 255.0f, b = in[i + 2] / 255.0f;
                // Rec. 709 luma weights. They add up to 1, so for a grey pixel luma equals the
                // channels and saturation leaves it alone.
                const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                const float rgb[3] = {r, g, b};
                for (int k = 0; k < 3; ++k) {
                    // The order of the steps matters: saturation, brightness, contrast about 0.5,
                    // then gamma. Swapping brightness and contrast, for example, would scale the
                    // brightness offset differently.
                    float v = luma + (rgb[k] - luma) * c.saturation;
                    v += c.brightness;
                    v = (v - 0.5f) * c.contrast + 0.5f;
                    // Negative values are raised to 0 before the power, since std::pow of a
                    // negative base with a fractional exponent is NaN.
                    const float t = std::clamp(std::pow(std::max(v, 0.0f), c.gamma), 0.0f, 1.0f) * 255.0f;
                    // Truncates, then adds 1 when the remainder is at least a half: 151.5 becomes
                    // 152 and 151.4 stays 151.
                    const int expected = int(t) + (t - float(int(t)) >= 0.5f ? 1 : 0);
                    differing += got[i + k] != expected;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(LUTPreviewRendererTest, LookChoice) {
    kbtest::TempDir dir;
    QImage still = solid(64, 36, QColor(200, 100, 30));
    // PNG is lossless, so the still read back has exactly the colour the expected values start
    // from.
    const std::string stillPath = (dir / "still.png").string();
    ASSERT_TRUE(still.save(QString::fromStdString(stillPath)));
    const std::string swap = cubeText(3, [](double r, double g, double b) {
        return std::array<double, 3>{b, g, r};
    });
    kbtest::writeFile(dir / "swap.CUBE", swap);
    // Holds the same valid cube text as swap.CUBE, so an unchanged red of 200 shows that the
    // extension alone kept it from being read.
    kbtest::writeFile(dir / "swap.3dl", swap);
    // Size 3 needs 27 entries and this file has one, so parsing fails.
    kbtest::writeFile(dir / "broken.cube", "LUT_3D_SIZE 3\n0 0 0\n");

    ClipColorInfo log;
    log.signalType = VideoSignalType::log;
    struct Case {
        std::optional<std::string> lut;
        ClipColorInfo info;
        int red; // approximate red of the result
    };
    const Case cases[] = {
        {(dir / "swap.CUBE").string(), log, 30},    // extension test ignores case; the LUT wins
        {(dir / "swap.3dl").string(), {}, 200},     // other extensions are never read
        {(dir / "broken.cube").string(), log, 236}, // a bad LUT falls back to the display transform
        {std::nullopt, {}, 200},
    };
    for (const Case& c : cases) {
        auto out = LUTPreviewRenderer::previewImage(stillPath, c.lut, c.info);
        ASSERT_TRUE(out);
        // The tolerance is wider here because the expected values are approximate: the log formula
        // takes red 200 to about 238, against the 236 in the table.
        EXPECT_NEAR(out->pixelColor(10, 10).red(), c.red, 4) << c.lut.value_or("none");
    }
    // A still that cannot be loaded gives an empty result here, whereas writeJPEG throws for it.
    EXPECT_FALSE(LUTPreviewRenderer::previewImage((dir / "none.png").string(), std::nullopt, {}));
}

TEST(LUTPreviewRendererTest, WriteJPEGDesqueezesAndFits) {
    kbtest::TempDir dir;
    const std::string stillPath = (dir / "still.jpg").string();
    ASSERT_TRUE(solid(640, 360, QColor(90, 90, 90)).save(QString::fromStdString(stillPath)));
    struct Case {
        std::optional<double> factor;
        QSize size;
    };
    // Factor 2 widens 640x360 to 1280x360, which is then halved to 640x180. Factor 0.5 narrows it
    // to 320x360, which already fits and is not enlarged. A factor that is missing, negative, NaN
    // or absurdly large leaves the size as it was.
    const Case cases[] = {
        {2.0, {640, 180}}, {0.5, {320, 360}},  {1.0005, {640, 360}},       {std::nullopt, {640, 360}},
        {1e9, {640, 360}}, {-2.0, {640, 360}}, {std::nan(""), {640, 360}},
    };
    for (const Case& c : cases) {
        ClipMetadata clip;
        clip.desqueezeFactor = c.factor;
        const auto out = dir / "out.jpg";
        // Every case writes to the same path, so an existing file has to be replaced.
        LUTPreviewRenderer::writeJPEG(stillPath, clip, out);
        QImageReader reader(QString::fromStdString(out.string()));
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), c.size) << c.factor.value_or(0);
    }
}

TEST(LUTPreviewRendererTest, MissingStillIsAReadErrorAndWritesNothing) {
    kbtest::TempDir dir;
    try {
        LUTPreviewRenderer::writeJPEG((dir / "gone.jpg").string(), ClipMetadata{}, dir / "out.jpg");
        FAIL();
    } catch (const ReportFileError& e) {
        EXPECT_EQ(e.code(), ReportFileError::Code::fileReadUnknown);
    }
    // The error must come before the output file is created, or a failed export would leave a
    // stray file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg"));
}

TEST(LUTPreviewRendererTest, CubeCacheReparsesOnlyChangedFiles) {
    kbtest::TempDir dir;
    const auto file = kbtest::writeFile(dir / "look.cube", identity(3));
    const auto first = LUTPreviewRenderer::cachedCube(file);
    EXPECT_EQ(LUTPreviewRenderer::cachedCube(file), first); // same object: not parsed again

    // Same size, other content, later time: the time alone must invalidate it.
    const std::string inverted = cubeText(3, [](double r, double g, double b) {
        return std::array<double, 3>{1 - r, 1 - g, 1 - b};
    });
    // A precondition for the next step: if the lengths differed, the size could invalidate the
    // cache and the time check would prove nothing.
    ASSERT_EQ(inverted.size(), identity(3).size());
    kbtest::writeFile(file, inverted);
    // Moves the time on explicitly, because two quick writes can get the same timestamp on a file
    // system with coarse times.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    const auto second = LUTPreviewRenderer::cachedCube(file);
    EXPECT_NE(second, first);
    // The first entry is grid point (0, 0, 0), which the inverted table maps to 1; the old cube
    // would give 0.
    EXPECT_FLOAT_EQ(second->data()[0], 1.0f);

    // Other size, time put back to the old value: the size alone must invalidate it.
    const auto time = std::filesystem::last_write_time(file);
    kbtest::writeFile(file, identity(2));
    // Must follow the write, which sets a new time of its own.
    std::filesystem::last_write_time(file, time);
    EXPECT_EQ(LUTPreviewRenderer::cachedCube(file)->size(), 2);

    // A file that goes away is a read error, not the old cube.
    std::filesystem::remove(file);
    EXPECT_THROW(LUTPreviewRenderer::cachedCube(file), ReportFileError);
}

TEST(LUTPreviewRendererTest, CubeCacheSharesOneParseAcrossThreads) {
    kbtest::TempDir dir;
    const auto file = kbtest::writeFile(dir / "shared.cube", identity(17));
    // Fills the cache before the threads start, so they all look up an entry that is already
    // there.
    const auto expected = LUTPreviewRenderer::cachedCube(file);
    std::vector<std::thread> threads;
    // Atomic because eight threads add to it; each matching lookup adds 1.
    std::atomic<int> same = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                same += LUTPreviewRenderer::cachedCube(file) == expected;
        });
    // Joining comes before the total is read, so all 400 lookups are counted, and before the
    // vector goes away, since destroying a joinable std::thread ends the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(same, 8 * 50);
}
