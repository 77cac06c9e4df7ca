// Real files through ffmpeg, exiftool (one-shot, -G3 JSON), the kit flattener and the generic
// interpreter: a still's ICC profile, an unquoted out-of-range Make and an MXF start timecode
// that ExifTool prints as running time.
#include "GenericRawKit/RawMetadataParser.h"
#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Tools/ExifToolAdapter.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>

using namespace kb;

namespace {

// Each test makes its media with ffmpeg and tags or reads it with exiftool, so a machine lacking
// either one skips.
bool haveTools() {
    return kbtest::haveTool("exiftool") && kbtest::haveTool("ffmpeg");
}

// Appends the most significant byte first, the order ICC profiles use: 144 becomes 00 00 00 90.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// A display profile as colour-managed stills carry it: made by "HP  " for the device "sRGB",
// with one description tag.
void writeIccProfile(const std::filesystem::path& path) {
    // The text's count includes its closing NUL: 17 characters give 18.
    std::string desc = "desc";
    desc.append(4, '\0');
    const std::string text = std::string("sRGB IEC61966-2.1") + '\0';
    put32(desc, static_cast<std::uint32_t>(text.size()));
    desc += text;
    desc.append(12 + 67, '\0');
    // The size is 4 + 4 + 4 + 18 + 79 = 109 here, padded to 112. The header's total and the tag
    // entry both use the padded size.
    while (desc.size() % 4)
        desc += '\0';
    // Header, tag count and one 12-byte tag entry put the data at 144; a second tag would move it.
    const std::uint32_t tagOffset = 128 + 4 + 12;
    std::string header;
    put32(header, tagOffset + static_cast<std::uint32_t>(desc.size()));
    header += "lino";
    // The explicit length keeps the two NUL bytes, where a plain literal would end after the
    // second byte.
    header += std::string("\x02\x10\x00\x00", 4);
    header += "mntrRGB XYZ ";
    // Six 16-bit numbers, high byte first: 1998 goes out as 07 CE.
    for (std::uint16_t v : {1998, 2, 9, 6, 49, 0}) {
        header += static_cast<char>(v >> 8);
        header += static_cast<char>(v & 0xFF);
    }
    header += "acspMSFT";
    header.append(4, '\0');
    // Manufacturer and model take four bytes each, hence the two blanks after HP. These are the
    // fields the test reads back as the main device's.
    header += "HP  sRGB";
    header.append(12, '\0');
    // Fixed-point numbers with 16 fraction bits: 65536 is 1.0 and 63190 about 0.9642.
    for (std::uint32_t v : {63190u, 65536u, 54061u}) // D50 illuminant
        put32(header, v);
    header += "HP  ";
    header.append(44, '\0');
    // A failure returns from this helper only, before the file is written; the calling test goes
    // on.
    ASSERT_EQ(header.size(), 128u);
    std::string tags;
    put32(tags, 1);
    tags += "desc";
    put32(tags, tagOffset);
    put32(tags, static_cast<std::uint32_t>(desc.size()));
    // The temporary stream closes at the end of this statement, so the profile is complete on disk
    // before exiftool reads it.
    std::ofstream(path, std::ios::binary) << header << tags << desc;
}

RawMetadataFields exifToolFields(const std::filesystem::path& file) {
    return RawMetadataParser::normalizedJSONFields(
        ExifToolAdapter{"/usr/bin/exiftool", 60, ExifToolScanMode::quick, nullptr}.metadataJSON(file));
}

// The clip is given only its path, so no camera, lens or timecode is preset by the test.
InterpretedClipMetadata interpret(const RawMetadataFields& fields, const std::filesystem::path& file) {
    ClipMetadata clip;
    clip.path = file.string();
    return GenericMetadataInterpreter::baseResult(MetadataContext(clip, NormalizedMetadata(fields), {}));
}

} // namespace

TEST(ExifToolInterpretationEndToEnd, AStillsColourProfileIsNotItsCamera) {
    if (!haveTools())
        GTEST_SKIP() << "exiftool or ffmpeg missing";
    kbtest::TempDir dir;
    const auto still = dir / "IMG_0001.jpg";
    const auto profile = dir / "display.icc";
    writeIccProfile(profile);
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36",
                                  "-frames:v", "1", still.string()}),
              0);
    ASSERT_EQ(
        kbtest::runProgram({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + profile.string(),
                            "-Make=Canon", "-Model=Canon EOS R5", "-LensModel=RF24-70mm", still.string()}),
        0);
    const auto fields = exifToolFields(still);
    // Without these two checks, a profile that was never embedded would let the camera checks
    // below pass with nothing competing against Make and Model.
    ASSERT_EQ(fields.at("maindevicemanufacturer"), "Hewlett-Packard"); // the profile really is there
    ASSERT_EQ(fields.at("maindevicemodel"), "sRGB");
    const auto r = interpret(fields, still);
    EXPECT_EQ(r.camera.manufacturer, "Canon");
    EXPECT_EQ(r.camera.model, "Canon EOS R5");
    EXPECT_EQ(r.lens.model, "RF24-70mm");
}

// 1e400 is beyond a double's range (about 1.8e308). The value must survive as its text, and the
// Model beside it must still reach the camera.
TEST(ExifToolInterpretationEndToEnd, AnOutOfRangeNumberCostsOnlyItsOwnTag) {
    if (!haveTools())
        GTEST_SKIP() << "exiftool or ffmpeg missing";
    kbtest::TempDir dir;
    const auto still = dir / "IMG_0002.jpg";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36",
                                  "-frames:v", "1", still.string()}),
              0);
    ASSERT_EQ(kbtest::runProgram(
                  {"exiftool", "-q", "-overwrite_original", "-Make=1e400", "-Model=EOS", still.string()}),
              0);
    const auto fields = exifToolFields(still);
    EXPECT_EQ(fields.at("mainmake"), "1e400");
    EXPECT_EQ(interpret(fields, still).camera.model, "EOS");
}

TEST(ExifToolInterpretationEndToEnd, AnMXFStartPrintedAsRunningTimeIsNoTimecode) {
    if (!haveTools())
        GTEST_SKIP() << "exiftool or ffmpeg missing";
    kbtest::TempDir dir;
    const auto late = dir / "late.mxf";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=s=320x240:r=24000/1001", "-t", "0.2", "-c:v", "mpeg2video", "-f",
                                  "mxf", "-timecode", "23:59:59:23", late.string()}),
              0);
    const auto fields = exifToolFields(late);
    // 23:59:59:23 is frame 2073599 counted at 24 per second; at 24000/1001 it lies 86486.4 seconds
    // in, printed as 24:01:26. Asserting this first shows that the empty candidate list comes from
    // rejecting that value, not from a missing field.
    ASSERT_EQ(fields.at("mainstarttimecode"), "24:01:26");
    EXPECT_TRUE(interpret(fields, late).timecodeCandidates.empty());
}
