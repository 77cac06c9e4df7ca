// Look files: kind by tag, the KLK2/KLK4 choice, round trips through the SDK's look IO, cube texts
// and the cube files extracted from a look.
#include <gtest/gtest.h>

#include "../ErrorCapture.h"
#include "../LogCapture.h"
#include "CubeLuts.h"
#include "Look/LookFile.h"
#include "Metadata/Sdk/ColorSpace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Look;
using Processing::ColorSpace;
namespace S = QorLib::Sdk::SupportedColorSpaces;
using Testing::errorMessage;

namespace {

// The iterator range copies just the characters, with no terminating zero, so the byte counts in
// the tests equal the text lengths.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The LUT is made by the cube parser itself, so its data has the form a parsed cube yields and can
// be compared exactly later. Different gains give LUTs that can be told apart.
Sdk::Lut3d lutFromCube(int size, double gain, std::optional<std::string> fileName = std::nullopt) {
    const auto text = bytes(kbtest::cubeText(size, "", gain));
    auto look = LookFile::parseCube(text, S::gmx4_d65_kurv4(), S::gmx4_d65_kurv4());
    auto lut = std::get<Sdk::Lut3d>(look.operatorList.at(0));
    lut.lutFileName = std::move(fileName);
    return lut;
}

// Offset 0, power 1 and saturation 1 are neutral, which leaves the halving as the only effect.
Sdk::Cdl halfSlope() {
    return {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1.0f};
}

// createZorvLookFile returns no bytes when it fails. The length check turns that into an empty tag
// and a failed comparison instead of a read past the end.
std::string tagOf(const std::vector<std::uint8_t>& file) {
    return file.size() < 4 ? std::string() : std::string(file.begin(), file.begin() + 4);
}

TEST(LookFileTest, FormatComesFromTheFirstFourBytes) {
    // The tag is complete here, but four bytes are still too few; the shortest cases below have
    // five.
    EXPECT_EQ(errorMessage([] { LookFile::lookFileFormat(bytes("4KLK")); }, ErrorCode::INVALID_FORMAT),
              "File content too small, couldn't determine file format.");
    const struct {
        const char* text;
        Format format;
    } cases[] = {{"4KLK.", Format::Klk4c},
                 {"3KLK.", Format::Klk4},
                 {"KOLK.", Format::Xlk},
                 {"LUT_3D_SIZE 2\n", Format::Cube},
                 {"klok.", Format::Cube}};
    // Text with no known tag counts as a cube without further checks, so Format::Cube does not
    // promise that parsing will succeed. "klok." shows this, and that the tags are case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ(LookFile::lookFileFormat(bytes(c.text)), c.format) << c.text;
    EXPECT_EQ(
        errorMessage([] { LookFile::parseZorvLook(bytes(kbtest::cubeText(2))); }, ErrorCode::INVALID_FORMAT),
        "parseZorvLook: file isn't an ZorvLookFile.");
}

TEST(LookFileTest, KindFollowsTheFileNameThenTheColourSpaces) {
    // A look-file extension decides first and in any case: "Show.XLK" gives KOLK despite its GMX4
    // source. With ".cube" or no name the source decides, GMX3 Kurv3 giving KOLK and the other
    // sources here 3KLK. A klk4c name still gives 3KLK, as these looks hold no rendering pair.
    const struct {
        std::optional<std::string> fileName;
        ColorSpace source, target;
        const char* tag;
    } cases[] = {
        {"Show.XLK", S::gmx4_d65_kurv4(), S::gmx4_d65_kurv4(), "KOLK"},
        {"show.klk4", S::gmx3_d65_kurv3(), S::rec709_d65_bt1886(), "3KLK"},
        {"show.klk4c", S::gmx3_d65_kurv3(), S::rec709_d65_bt1886(), "3KLK"},
        {"show.cube", S::gmx3_d65_kurv3(), S::rec709_d65_bt1886(), "KOLK"},
        {std::nullopt, S::gmx3_d65_kurv3(), S::rec709_d65_bt1886(), "KOLK"},
        {std::nullopt, S::gmx4_d65_kurv4(), S::p3_d65_pq(), "3KLK"},
        {std::nullopt, S::rec709_d65_bt1886(), S::rec709_d65_bt1886(), "3KLK"},
    };
    for (const auto& c : cases) {
        Sdk::LookDescriptor look;
        look.operatorList.emplace_back(lutFromCube(2, 1.0));
        look.sourceColorSpace = c.source;
        look.targetColorSpace = c.target;
        look.lookFilename = c.fileName;
        // The tag is read from the written bytes rather than through lookFileFormat, so this check
        // does not depend on the detection code. The dash stands for a missing name in failure
        // output.
        EXPECT_EQ(tagOf(LookFile::createZorvLookFile(look)), c.tag) << c.fileName.value_or("-");
    }
}

TEST(LookFileTest, LookFilesReadBackAsTheSameLook) {
    Sdk::LookDescriptor look;
    look.description = "Day exterior";
    look.videoRenderingVersion = "2";
    look.sourceColorSpace = S::gmx4_d65_kurv4();
    look.targetColorSpace = S::rec709_d65_bt1886();
    look.operatorList.emplace_back(halfSlope());
    Sdk::Lut3d lut = lutFromCube(3, 0.8, "creative.cube");
    lut.designKey = "key-1";
    lut.designData = {0x50, 0x4b, 0x03, 0x04};
    look.operatorList.emplace_back(lut);
    // The two LUTs differ in gain and target, so a swap of SDR and HDR on the way would break the
    // equality below.
    look.operatorList.emplace_back(Sdk::ColorSpaceTransform(Sdk::CustomDrtLuts{
        {lutFromCube(2, 1.0), S::rec709_d65_bt1886()}, {lutFromCube(2, 0.5), S::rec2020_d65_pq()}}));

    const auto file = LookFile::createZorvLookFile(look);
    EXPECT_EQ(LookFile::lookFileFormat(file), Format::Klk4c);
    EXPECT_EQ(LookFile::parseZorvLook(file), look);

    // With the pair gone, the CDL and the named LUT remain. The look has no file name, so the
    // change to a GMX3 source is what makes the next file an Xlk.
    look.operatorList.pop_back();
    look.sourceColorSpace = S::gmx3_d65_kurv3();
    const auto xlk = LookFile::createZorvLookFile(look);
    EXPECT_EQ(LookFile::lookFileFormat(xlk), Format::Xlk);
    EXPECT_EQ(LookFile::parseZorvLook(xlk), look);
}

TEST(LookFileTest, DamagedInputIsAnErrorNamingTheKind) {
    Sdk::LookDescriptor look;
    look.operatorList.emplace_back(lutFromCube(2, 1.0));
    look.sourceColorSpace = look.targetColorSpace = S::gmx4_d65_kurv4();
    auto file = LookFile::createZorvLookFile(look);
    // Losing a single byte at the end must be enough to fail. The tag is untouched, so the kind is
    // still recognised and named in the message.
    file.resize(file.size() - 1);
    EXPECT_TRUE(
        Testing::startsWith(errorMessage([&] { LookFile::parseZorvLook(file); }, ErrorCode::UNKNOWN_ERROR),
                            "Couldn't parse Klk4 look file: "));
    // The same damaged bytes now carry the Xlk tag, which sends them to the other reader; its
    // messages call the kind Klk2.
    file[0] = 'K', file[1] = 'O', file[2] = 'L', file[3] = 'K';
    EXPECT_TRUE(
        Testing::startsWith(errorMessage([&] { LookFile::parseZorvLook(file); }, ErrorCode::UNKNOWN_ERROR),
                            "Couldn't parse Klk2 look file: "));
    EXPECT_EQ(errorMessage(
                  [] { LookFile::parseCube(bytes("LUT_3D_SIZE 2\n"), S::gmx4_d65_kurv4(), S::p3_d65_pq()); },
                  ErrorCode::UNKNOWN_ERROR),
              "Error parsing Cube file: Expected 8 LUT entries, found 0.");
}

TEST(LookFileTest, AnUnwritableLookGivesNoBytes) {
    Sdk::LookDescriptor look;
    Sdk::Lut3d broken = lutFromCube(2, 1.0);
    // A mesh of 3 calls for 27 entries, while the data holds the 8 of a mesh of 2.
    broken.meshPoints = 3; // its data no longer fits the mesh
    look.operatorList.emplace_back(broken);
    // Writing reports failure through an empty result and not an exception, so a caller has to
    // check for it before storing the bytes.
    EXPECT_TRUE(LookFile::createZorvLookFile(look).empty());
}

// A CDL power of 3e23 made the burn of the CDL into the LUT compute inf - inf and turn the NaN into a LUT
// index. Read from a look file the CDL is refused with the file's kind; given in a look from a clip's
// metadata, the cube that would burn it in fails and the look file is not written, both saying why.
TEST(LookFileTest, ACdlOutOfRangeSaysSoWhereverTheLookComesFrom) {
    const std::string reason = "CDL power (3e+23, 1, 1) is outside 0 to 16, the range a look's CDL may hold.";
    // 0.8125 is 13/16, which a float holds exactly, and none of the look's other CDL values equals
    // it. It also lies within 0 to 16, so the file can be written at first.
    constexpr float kMarker = 0.8125f;
    Sdk::LookDescriptor look;
    look.sourceColorSpace = S::gmx4_d65_kurv4();
    look.targetColorSpace = S::rec709_d65_bt1886();
    look.operatorList.emplace_back(
        Sdk::Cdl{{2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, {kMarker, 1.0f, 1.0f}, 1.0f});
    look.operatorList.emplace_back(lutFromCube(5, 1.0));
    // The file has to be made with the valid power and patched afterwards, because the writer
    // refuses the huge one, as the end of this test shows.
    auto file = LookFile::createZorvLookFile(look);
    std::uint8_t marker[4], huge[4];
    const float power = 3.0e23f;
    // memcpy takes the float's bytes as they lie in memory, so the search relies on the file
    // storing floats in the same byte order. If it did not, the ASSERT below would stop the test
    // before anything is patched.
    std::memcpy(marker, &kMarker, 4);
    std::memcpy(huge, &power, 4);
    const auto at = std::search(file.begin(), file.end(), marker, marker + 4);
    ASSERT_NE(at, file.end());
    // Four bytes replace four bytes, so nothing else in the file moves and only the CDL range can
    // be at fault.
    std::copy(huge, huge + 4, at);
    EXPECT_EQ(errorMessage([&] { LookFile::parseZorvLook(file); }, ErrorCode::UNKNOWN_ERROR),
              "Couldn't parse Klk4 look file: " + reason);

    // The same power is now set on the look directly, so no file is read and the check has to
    // happen where the CDL is used.
    std::get<Sdk::Cdl>(look.operatorList[0]).power[0] = power;
    EXPECT_EQ(errorMessage([&] { LookFile::extractCubeLuts(look, true); }, ErrorCode::UNKNOWN_ERROR),
              "Error creating Cube File: " + reason);
    EXPECT_EQ(LookFile::extractCubeLuts(look, false).size(), 1u) << "a cube without the CDL needs none of it";
    // The capture must exist before the call, as the reason reaches the caller only through the
    // log; the return value is merely empty.
    Testing::LogCapture log;
    EXPECT_TRUE(LookFile::createZorvLookFile(look).empty());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "The look cannot be written as a look file: " + reason));
}

TEST(LookFileTest, CubeFilesComeInOperatorOrderWithTheirNames) {
    Sdk::LookDescriptor look;
    look.sourceColorSpace = S::gmx4_d65_kurv4();
    look.targetColorSpace = S::rec709_d65_bt1886();
    // The pair lists SDR first and only the HDR LUT has a file name, so the expected names below
    // show both the order of the files and the fallback names.
    look.operatorList.emplace_back(
        Sdk::ColorSpaceTransform(Sdk::CustomDrtLuts{{lutFromCube(2, 1.0), S::rec709_d65_bt1886()},
                                                    {lutFromCube(2, 0.5, "hdr.cube"), S::rec2020_d65_pq()}}));
    Sdk::Lut3d plain = lutFromCube(2, 1.0);
    plain.designData = {7};
    look.operatorList.emplace_back(plain);

    const auto files = LookFile::extractCubeLuts(look, true);
    ASSERT_EQ(files.size(), 3u);
    // The HDR cube comes before the SDR cube, although the pair holds them the other way round. A
    // LUT with a file name uses it without its extension; the others take the name of their
    // element.
    EXPECT_EQ(files[0].name, "hdr");
    EXPECT_EQ(files[1].name, "sdrLut3d");
    EXPECT_EQ(files[2].name, "lut3d");
    EXPECT_EQ(files[2].designData, std::vector<std::uint8_t>{7});
    // With a rendering pair the plain LUT stays in the source space: no conversion, so it reads back as it
    // was.
    const auto back = LookFile::parseCube(files[2].data, S::gmx4_d65_kurv4(), S::gmx4_d65_kurv4());
    EXPECT_EQ(std::get<Sdk::Lut3d>(back.operatorList.at(0)).data, plain.data);
    const auto hdr = LookFile::parseCube(files[0].data, S::gmx4_d65_kurv4(), S::rec2020_d65_pq());
    // The HDR LUT comes through unchanged too. Building it again with the same size and gain gives
    // the same data to compare with.
    EXPECT_EQ(std::get<Sdk::Lut3d>(hdr.operatorList.at(0)).data, lutFromCube(2, 0.5).data);
}

TEST(LookFileTest, PlainLutGetsTheCdlAndTheConversionBurntIn) {
    Sdk::LookDescriptor look;
    look.sourceColorSpace = S::gmx4_d65_kurv4();
    look.targetColorSpace = S::rec709_d65_bt1886();
    look.operatorList.emplace_back(halfSlope());
    look.operatorList.emplace_back(lutFromCube(5, 1.0));
    const auto plainLut = std::get<Sdk::Lut3d>(look.operatorList[1]).data;

    // The CDL yields no file of its own; its effect goes into the one LUT that follows it.
    const auto burnt = LookFile::extractCubeLuts(look, true);
    ASSERT_EQ(burnt.size(), 1u);
    EXPECT_EQ(burnt[0].name, "lut3d");
    const auto burntLut = std::get<Sdk::Lut3d>(
        LookFile::parseCube(burnt[0].data, S::gmx4_d65_kurv4(), S::rec709_d65_bt1886()).operatorList.at(0));
    // With false the CDL is left out, but the conversion to the target space still takes place, so
    // the two results differ by the CDL alone.
    const auto unburnt = LookFile::extractCubeLuts(look, false);
    const auto convertedOnly = std::get<Sdk::Lut3d>(
        LookFile::parseCube(unburnt[0].data, S::gmx4_d65_kurv4(), S::rec709_d65_bt1886()).operatorList.at(0));
    EXPECT_NE(convertedOnly.data, plainLut) << "the conversion to Rec.709 changes the LUT";
    EXPECT_NE(burntLut.data, convertedOnly.data) << "the CDL changes it further";
    // Black stays black; the CDL halves the input, so white in the burnt LUT is what mid grey is without it.
    EXPECT_EQ(burntLut.data[0], 0);
    // A mesh of 5 has 125 nodes of three values, 375 in all, so white starts at 372. Mid grey is
    // node 2 of 0 to 4 on each axis: (50 + 10 + 2) * 3 = 186. Being on the diagonal, it has this
    // index whichever axis runs fastest.
    const std::size_t white = burntLut.data.size() - 3, mid = (2 * 25 + 2 * 5 + 2) * 3;
    // Slope 0.5 maps white to 0.5, exactly the middle node, so no interpolation between nodes is
    // expected; the margin of 2 leaves room for small numeric differences.
    EXPECT_NEAR(burntLut.data[white], convertedOnly.data[mid], 2);
}

TEST(LookFileTest, CubeNamesAreBareFileNames) {
    // Directories are cut first, then one final ".cube" in any case. If nothing usable is left, as
    // with "..", "dir/" or a name holding a line break, the element name is used. Callers can thus
    // join the result to a folder without it leading elsewhere.
    const struct {
        std::string lutFileName;
        const char* name;
    } cases[] = {{"Show LUT.CUBE", "Show LUT"},
                 {"Show LUT.cube.txt", "Show LUT.cube.txt"},
                 {"../../etc/evil.cube", "evil"},
                 {"/abs/path/x", "x"},
                 {"..", "lut3d"},
                 {"dir/", "lut3d"},
                 {"", "lut3d"},
                 {"bad\nname", "lut3d"}};
    for (const auto& c : cases) {
        Sdk::LookDescriptor look;
        look.sourceColorSpace = look.targetColorSpace = S::gmx4_d65_kurv4();
        // An empty string is passed as a present name here, unlike the missing name in the earlier
        // tests, and must fall back in the same way.
        look.operatorList.emplace_back(lutFromCube(2, 1.0, c.lutFileName));
        EXPECT_EQ(LookFile::extractCubeLuts(look, false).at(0).name, c.name) << c.lutFileName;
    }
}

} // namespace
