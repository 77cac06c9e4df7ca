// Look-file builder: roles by target colour space, the kind they make, and the look it writes.
#include <gtest/gtest.h>

#include "../ErrorCapture.h"
#include "CubeLuts.h"
#include "Look/LookFile.h"
#include "Look/LookFileBuilder.h"
#include "Metadata/Sdk/ColorSpace.h"

#include <optional>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Look;
using Processing::ColorSpace;
namespace S = QorLib::Sdk::SupportedColorSpaces;
using Testing::errorMessage;

namespace {

// This lives at namespace scope because cube() returns a view of its characters, which must
// outlast each call that uses the view.
const std::string kCube = kbtest::cubeText(2);

ByteSpan cube() {
    return {reinterpret_cast<const std::uint8_t*>(kCube.data()), kCube.size()};
}

// The cube content is the same for each call, so what the builder does with a LUT can differ only
// through the target, the texts and the LUTs it already holds.
void add(LookFileBuilder& builder, const ColorSpace& target, const std::string& name = "",
         const std::string& key = "", std::vector<std::uint8_t> designData = {}) {
    builder.addLut(cube(), target, name, key, designData);
}

TEST(LookFileBuilderTest, RolesDecideTheKind) {
    const std::string rejected = "Invalid target color space, or LUT already set!";
    // A log LUT alone gives Klk4, a single display LUT gives Xlk, and an SDR and HDR pair gives
    // Klk4c with or without the log LUT. Log plus one display LUT is accepted but has no format
    // yet. P3 D65 DCI is accepted as a first LUT, but then PQ is refused beside it.
    const struct {
        std::vector<ColorSpace> targets;
        // Where no LUT is refused, nullopt means the builder is not ready. In rows with a refused
        // LUT the format is not compared, so the value there expects nothing.
        std::optional<Format> format;
        int rejectedAt; // index of the LUT addLut refuses, -1 for none
    } cases[] = {
        {{S::gmx4_d65_kurv4()}, Format::Klk4, -1},
        {{S::rec709_d65_bt1886()}, Format::Xlk, -1},
        {{S::p3_d65_pq()}, Format::Xlk, -1},
        {{S::rec709_d65_bt1886(), S::rec2020_d65_pq()}, Format::Klk4c, -1},
        {{S::rec2020_d65_hlg(), S::rec2020_d65_bt1886()}, Format::Klk4c, -1},
        {{S::gmx4_d65_kurv4(), S::rec709_d65_bt1886(), S::rec2020_d65_hlg()}, Format::Klk4c, -1},
        {{S::gmx4_d65_kurv4(), S::rec709_d65_bt1886()}, std::nullopt, -1},
        {{}, std::nullopt, -1},
        {{S::rec709_d65_bt1886(), S::p3_dci_dci()}, std::nullopt, 1},
        {{S::rec709_d65_bt1886(), S::rec709_d65_bt1886()}, std::nullopt, 1},
        {{S::p3_d65_dci(), S::rec2020_d65_pq()}, std::nullopt, 1},
        {{S::ap0_d60_linear()}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets.size());
        LookFileBuilder builder;
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            // The LUTs before this index must be accepted, so the refusal depends on what the
            // builder already holds; only the AP0 row is refused with an empty builder.
            if (static_cast<int>(i) == c.rejectedAt) {
                EXPECT_EQ(errorMessage([&] { add(builder, c.targets[i]); }, ErrorCode::INVALID_ARGUMENT),
                          rejected);
                break;
            }
            add(builder, c.targets[i]);
        }
        if (c.rejectedAt < 0) {
            EXPECT_EQ(builder.lookFileFormat(), c.format);
        }
    }
}

TEST(LookFileBuilderTest, SingleLutsMakeKlk4OrXlkLooks) {
    LookFileBuilder builder;
    add(builder, S::gmx4_d65_kurv4(), "cmt.cube", "key", {1, 2});
    builder.setLookNote("note");
    const auto klk4 = builder.generateLookFile();
    EXPECT_EQ(LookFile::lookFileFormat(klk4), Format::Klk4);
    const auto look = LookFile::parseZorvLook(klk4);
    // For a log LUT alone the source and the target are the same space, the one the LUT was added
    // for.
    EXPECT_EQ(look.sourceColorSpace, S::gmx4_d65_kurv4());
    EXPECT_EQ(look.targetColorSpace, S::gmx4_d65_kurv4());
    EXPECT_EQ(look.description, "note");
    ASSERT_EQ(look.operatorList.size(), 1u);
    const auto& lut = std::get<Sdk::Lut3d>(look.operatorList[0]);
    EXPECT_EQ(lut.lutFileName, "cmt.cube");
    EXPECT_EQ(lut.designKey, "key");
    EXPECT_EQ(lut.designData, (std::vector<std::uint8_t>{1, 2}));

    EXPECT_FALSE(builder.lookFileFormat()) << "generating empties the builder";
    add(builder, S::p3_d65_pq());
    // Only the saturation of 0.5 departs from neutral. The CDL is set after the LUT was added, yet
    // it must come out as operator 0, ahead of the LUT.
    builder.setCdl({{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.5f});
    const auto xlk = LookFile::parseZorvLook(builder.generateLookFile());
    // A display LUT on its own is taken to start from GMX3 Kurv3, although the builder was given
    // only the target.
    EXPECT_EQ(xlk.sourceColorSpace, S::gmx3_d65_kurv3());
    EXPECT_EQ(xlk.targetColorSpace, S::p3_d65_pq());
    // This also shows that the note set for the first look did not carry over to the second.
    EXPECT_EQ(xlk.description, "") << "an empty note is still a description";
    ASSERT_EQ(xlk.operatorList.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Sdk::Cdl>(xlk.operatorList[0]));
    EXPECT_FALSE(std::get<Sdk::Lut3d>(xlk.operatorList[1]).lutFileName) << "empty texts stay absent";
}

TEST(LookFileBuilderTest, LogSdrAndHdrLutsMakeARenderingPair) {
    LookFileBuilder builder;
    // The LUTs are added as HDR, log, SDR, which is not the order they are written in, so their
    // places can come only from their targets.
    add(builder, S::rec2020_d65_hlg(), "hdr.cube");
    add(builder, S::gmx4_d65_kurv4(), "log.cube");
    add(builder, S::rec709_d65_bt1886(), "sdr.cube");
    const auto bytes = builder.generateLookFile();
    EXPECT_EQ(LookFile::lookFileFormat(bytes), Format::Klk4c);
    const auto look = LookFile::parseZorvLook(bytes);
    EXPECT_EQ(look.sourceColorSpace, S::gmx4_d65_kurv4());
    // The look as a whole takes the SDR LUT's target; the HDR target is kept only inside the pair.
    EXPECT_EQ(look.targetColorSpace, S::rec709_d65_bt1886());
    ASSERT_EQ(look.operatorList.size(), 2u);
    EXPECT_EQ(std::get<Sdk::Lut3d>(look.operatorList[0]).lutFileName, "log.cube");
    // ColorSpaceTransform is a variant inside the operator variant, hence the two nested std::get
    // calls. Either one throws if the other alternative is held.
    const auto& pair = std::get<Sdk::CustomDrtLuts>(std::get<Sdk::ColorSpaceTransform>(look.operatorList[1]));
    EXPECT_EQ(pair.sdrLut.lut3d.lutFileName, "sdr.cube");
    EXPECT_EQ(pair.sdrLut.targetColorSpace, S::rec709_d65_bt1886());
    EXPECT_EQ(pair.hdrLut3d.lut3d.lutFileName, "hdr.cube");
    EXPECT_EQ(pair.hdrLut3d.targetColorSpace, S::rec2020_d65_hlg());
}

TEST(LookFileBuilderTest, NotReadyFailsAndEmptiesTheBuilder) {
    LookFileBuilder builder;
    add(builder, S::gmx4_d65_kurv4());
    // Two LUTs are accepted here, but log and SDR without HDR fit none of the three kinds.
    add(builder, S::rec709_d65_bt1886());
    EXPECT_EQ(errorMessage([&] { builder.generateLookFile(); }, ErrorCode::INVALID_STATE),
              "Look file builder not ready.");
    EXPECT_FALSE(builder.lookFileFormat());
    // The same target was added before the failure, so this call would be refused as already set
    // if the SDR role had survived. Xlk also shows that the log LUT is gone, since log plus SDR
    // has no format.
    add(builder, S::rec709_d65_bt1886());
    EXPECT_EQ(builder.lookFileFormat(), Format::Xlk) << "roles were reset too";
}

TEST(LookFileBuilderTest, ABadCubeChangesNothing) {
    LookFileBuilder builder;
    add(builder, S::rec709_d65_bt1886());
    // The header announces a mesh of 2, which needs 2 x 2 x 2 = 8 entries, and none follow.
    const std::string bad = "LUT_3D_SIZE 2\n";
    EXPECT_TRUE(Testing::startsWith(errorMessage(
                                        [&] {
                                            // The target is a valid HDR partner for the SDR LUT
                                            // already held, so the failure can come only from the
                                            // cube text.
                                            builder.addLut({reinterpret_cast<const std::uint8_t*>(bad.data()),
                                                            bad.size()},
                                                           S::rec2020_d65_pq(), "", "", {});
                                        },
                                        ErrorCode::UNKNOWN_ERROR),
                                    "Error parsing Cube file: "));
    // If the HDR role were taken before the cube is parsed, the format would now be Klk4c.
    EXPECT_EQ(builder.lookFileFormat(), Format::Xlk);
}

} // namespace
