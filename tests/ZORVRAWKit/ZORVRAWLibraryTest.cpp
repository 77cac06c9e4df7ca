// The ZORVRAW kit: what it claims, how it reads ExifTool's words, and its stills.
#include "ZORVRAWKit/ZORVRAWLibrary.h"

#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawProcessError.h"

#include "FakeToolFolder.h"
#include "Fixtures.h"
#include "TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// These tests drive the kit from outside: first its claim on a file by extension, name or leading
// bytes, then the record it builds from ExifTool's JSON, then the still it returns. The two
// helpers make the input: a file with one word planted at an exact offset, and a one-record JSON
// text for a fake exiftool to print. Each fake lives in a folder of its own, from which the kit
// gets its search path, so the fake is added before the kit is asked for metadata. Tests that need
// real tools skip themselves where these are not installed.
fs::path fileWithWordAt(const fs::path& path, size_t offset, const std::string& word, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251); // busy bytes, but none of the words
    // replace() lays the word over the filler and throws if the offset lies past the end. A word
    // hanging over the end would lengthen the string, so the resize() after it keeps the file at
    // exactly `size` bytes.
    bytes.replace(offset, word.size(), word);
    bytes.resize(size);
    return kbtest::writeFile(path, bytes);
}

// ExifTool output with one record.
std::string exifJson(const std::string& members) {
    // The comma is added only when members follow, so an empty argument still gives valid JSON:
    // [{"SourceFile":"x"}].
    return "[{\"SourceFile\":\"x\"" + (members.empty() ? std::string() : "," + members) + "}]";
}

} // namespace

TEST(ZORVRAWLibrary, ClaimsByExtensionNameOrTheLeadingBytes) {
    kbtest::TempDir dir;
    const ZORVRAWLibrary kit;
    // The boundary cases are built from the kit's own constant, so they stay on the edge if the
    // scan length changes.
    constexpr size_t limit = ZORVRAWLibrary::signatureScanLength;
    // Claimed without opening: these files do not exist.
    EXPECT_TRUE(kit.canHandle(dir / "A001C001.CVR"));
    // Extensions match in either case: .CVR above, .cvx here. The two names after .ale have
    // extensions that do not suffice alone, so a word in the name must decide, again in either
    // case.
    EXPECT_TRUE(kit.canHandle(dir / "A001C001.cvx"));
    EXPECT_TRUE(kit.canHandle(dir / "notes.ale"));
    EXPECT_TRUE(kit.canHandle(dir / "A001_CORVEN.mov"));
    EXPECT_TRUE(kit.canHandle(dir / "zorv_meta.XML"));

    // A word counts only if all of it lies within the first `limit` bytes. Four letters at limit -
    // 4 fill the bytes up to limit - 1 and are found; at limit - 3 the last letter falls on byte
    // `limit` and the file is refused. At 65534 the word covers bytes 65534 to 65537, so a reader
    // that searched each chunk alone would miss it.
    const struct {
        const char* name;
        size_t offset;
        const char* word;
        size_t size;
        bool claimed;
    } cases[] = {
        {"clip.mov", limit - 4, "ZoRv", limit + 4, true},   // ends on the last byte read
        {"clip2.mov", limit - 3, "ZORV", limit + 4, false}, // one byte past it
        {"clip3.mxf", limit, "zorv", limit + 4, false},
        {"clip4.mxf", 65534, "kURV", 200000, true}, // across the reader's chunk border
        {"clip5.xml", 10, "Corven", 100, true},
        {"clip6.mov", 10, "corve", 100, false},
        {"clip.mp4", 10, "ZORV", 100, false}, // never for other extensions
    };
    // The row's file name is printed on failure, as the loop would otherwise hide which case
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(kit.canHandle(fileWithWordAt(dir / c.name, c.offset, c.word, c.size)), c.claimed) << c.name;

    // An eligible extension is not enough: with no bytes to match, no file or no regular file, the
    // answer is false and not an exception.
    EXPECT_FALSE(kit.canHandle(kbtest::writeFile(dir / "empty.mov", "")));
    EXPECT_FALSE(kit.canHandle(dir / "missing.mov"));
    fs::create_directories(dir / "folder.mxf");
    EXPECT_FALSE(kit.canHandle(dir / "folder.mxf"));
    // A FIFO named like a clip is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.mov").c_str(), 0600), 0);
    EXPECT_FALSE(kit.canHandle(dir / "pipe.mov"));
}

// The longer wordings contain the shorter ones, so the order of the checks matters: "apple prores
// 4444 xq" also holds "prores 4444" and "prores", and must still come out as XQ. A FourCC alone is
// enough, as is "422 lt" without the codec's name; bare "prores" gives the name without a flavour.
TEST(ZORVRAWLibrary, ProResFlavoursByWordOrFourCC) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"apple prores 4444 xq", "ZORV ProRes 4444 XQ"},
        {"ap4x", "ZORV ProRes 4444 XQ"},
        {"prores 4444", "ZORV ProRes 4444"},
        {"ap4h", "ZORV ProRes 4444"},
        {"apple prores 422 hq", "ZORV ProRes 422 HQ"},
        {"apch", "ZORV ProRes 422 HQ"},
        {"422 lt", "ZORV ProRes 422 LT"},
        {"apcs", "ZORV ProRes 422 LT"},
        {"422 proxy", "ZORV ProRes 422 Proxy"},
        {"apco", "ZORV ProRes 422 Proxy"},
        {"prores 422", "ZORV ProRes 422"},
        {"apcn", "ZORV ProRes 422"},
        {"prores", "ZORV ProRes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZORVRAWLibrary::zorvProResFormat(c.text), c.name) << c.text;
}

TEST(ZORVRAWLibrary, ReadsColourFormatTimecodeAndRatesFromExifToolWords) {
    // Gamma, gamut and format are found independently, each with its own default. "CORVEN 47" sets
    // both curve and gamut to generation 4, while "GMX3" moves only the gamut and "KURV3" only the
    // curve. The format comes from the metadata words or, as with .cvx and no members at all, from
    // the extension.
    const struct {
        const char* file;
        std::string members;
        const char* gamma;
        const char* gamut;
        const char* format;
    } cases[] = {
        {"A.cvr", "\"Main:Note\":\"CORVEN 47\"", "Kurv4", "ZORV Wide Gamut 4", "ZORVRAW"},
        {"A.cvr", "\"Main:Gamut\":\"GMX3\"", "Kurv", "ZORV Wide Gamut 3", "ZORVRAW"},
        {"A.cvr", "\"Main:Curve\":\"KURV3\",\"Main:Codec\":\"ZORV HDE\"", "Kurv3", "ZORV Wide Gamut",
         "ZORVRAW HDE"},
        {"A.cvx", "", "Kurv", "ZORV Wide Gamut", "ZORVRAW HDE"},
        {"A.mxf", "\"Main:Space\":\"wide gamut 4\"", "Kurv", "ZORV Wide Gamut 4", "ZORV MXF"},
        {"A.mov", "\"Track1:CompressorName\":\"Apple ProRes 4444 XQ\"", "Kurv", "ZORV Wide Gamut",
         "ZORV ProRes 4444 XQ"},
        {"A.mov", "\"Track1:CompressorID\":\"apch\"", "Kurv", "ZORV Wide Gamut", "ZORV ProRes 422 HQ"},
        {"A.mov", "\"Main:ApplicationSupplierName\":\"Zorv GmbH\"", "Kurv", "ZORV Wide Gamut", "ZORV MXF"},
        {"A.mov", "", "Kurv", "ZORV Wide Gamut", "ZORV metadata"},
        {"A_prores.xml", "", "Kurv", "ZORV Wide Gamut", "ZORV metadata"}, // ProRes words count for .mov only
    };
    for (const auto& c : cases) {
        // A new folder for each row, so no fake exiftool from an earlier row can answer.
        kbtest::FakeToolFolder tools;
        tools.addLogging("exiftool", exifJson(c.members));
        const ZORVRAWLibrary kit(tools.onlyHere());
        const auto record = kit.extractMetadata(tools.path() / c.file);
        EXPECT_EQ(record.captureGamma, c.gamma) << c.members;
        EXPECT_EQ(record.decodeGamma, c.gamma) << c.members;
        EXPECT_EQ(record.captureGamut, c.gamut) << c.members;
        EXPECT_EQ(record.decodeGamut, c.gamut) << c.members;
        EXPECT_EQ(record.rawFormat, c.format) << c.file << " " << c.members;
        // The std::string is needed because == on two char pointers would compare addresses.
        // Generation 4 is the one curve with a colour science text of its own.
        EXPECT_EQ(record.colorScience,
                  std::string(c.gamma) == "Kurv4" ? "ZORV VERIDIA / Kurv4" : "ZORV Kurv");
        EXPECT_EQ(record.cameraManufacturer, "ZORV");
        EXPECT_TRUE(record.warnings.empty());
    }

    kbtest::FakeToolFolder tools;
    // Edit rate and sample rate are both present here. The edit rate has to win, or the 48000 of
    // the audio would become the frame rate.
    tools.addLogging("exiftool",
                     exifJson("\"Main:ProductName\":\"Corven One\",\"Main:StartTimecode\":\"10:00:00\","
                              "\"Main:EditRate\":\"25\",\"Main:SampleRate\":\"48000\""));
    const ZORVRAWLibrary kit(tools.onlyHere());
    const auto clip = tools.path() / "A001C002.mxf";
    const auto record = kit.extractMetadata(clip);
    // The log holds one argument per line: -G3 puts the "Main" or "Track1" group before each tag,
    // and -j asks for JSON.
    EXPECT_EQ(tools.loggedArguments("exiftool"), "-G3\n-j\n" + clip.string() + "\n");
    EXPECT_EQ(record.cameraModel, "Corven One");
    EXPECT_EQ(record.clipName, "A001C002");
    // Three fields are hours, minutes and seconds, so a frame field of 00 is added.
    EXPECT_EQ(record.startTimecode, "10:00:00:00");
    EXPECT_EQ(record.timecodeFPS, 25.0);
    EXPECT_EQ(record.playbackFPS, 25.0);
    // Payload keys are lower case without the colon: "Main:ProductName" becomes "mainproductname".
    EXPECT_EQ(record.rawPayload.at("mainproductname"), "Corven One");
    // Values ExifTool did not report stay unset instead of turning into zero.
    EXPECT_EQ(record.duration, std::nullopt);
    EXPECT_EQ(record.iso, std::nullopt);
}

TEST(ZORVRAWLibrary, TimecodeAndRateTexts) {
    // The empty field in "01::02:03" does not count, so three fields remain and ":00" is added;
    // two fields are left as they are. A rate must be a number as a whole: "25/1" and "25 fps"
    // both give none.
    const struct {
        std::string members;
        std::optional<std::string> timecode;
        std::optional<double> timecodeFPS;
        std::optional<double> playbackFPS;
    } cases[] = {
        {"\"Main:Timecode\":\"10:00:00:00\"", "10:00:00:00", std::nullopt, std::nullopt},
        {"\"Main:StartTimecode\":\"01::02:03\"", "01::02:03:00", std::nullopt, std::nullopt},
        {"\"Main:StartTimecode\":\"10:00\"", "10:00", std::nullopt, std::nullopt},
        {"\"Main:EditRate\":\"25/1\"", std::nullopt, std::nullopt, std::nullopt},
        // The first alias that finds a text decides, even when that text is no number.
        {"\"Main:EditRate\":\"25 fps\",\"Main:SampleRate\":\"48000\"", std::nullopt, std::nullopt,
         std::nullopt},
        {"\"Main:SampleRate\":\"23.976\"", std::nullopt, 23.976, 23.976},
    };
    for (const auto& c : cases) {
        kbtest::FakeToolFolder tools;
        tools.addLogging("exiftool", exifJson(c.members));
        const auto record = ZORVRAWLibrary(tools.onlyHere()).extractMetadata(tools.path() / "a.cvr");
        // nullopt in a row means that the field must stay unset, so these lines also catch
        // invented values.
        EXPECT_EQ(record.startTimecode, c.timecode) << c.members;
        EXPECT_EQ(record.timecodeFPS, c.timecodeFPS) << c.members;
        EXPECT_EQ(record.playbackFPS, c.playbackFPS) << c.members;
    }
}

TEST(ZORVRAWLibrary, WithoutExifToolAFallbackRecordAndFailuresPassedOn) {
    kbtest::FakeToolFolder none;
    const ZORVRAWLibrary missing(none.onlyHere());
    EXPECT_EQ(missing.availability(), RawLibraryAvailability::notInstalled);
    // The whole record is compared, so each field not set here must keep its default, even the
    // clip name, which a normal extraction fills in.
    kit::RawClipMetadata fallback;
    fallback.rawFormat = "ZORV metadata";
    fallback.warnings = {"ExifTool unavailable; ZORV SDK not installed"};
    EXPECT_EQ(missing.extractMetadata(none.path() / "A.cvr"), fallback);

    kbtest::FakeToolFolder failing;
    failing.addLogging("exiftool", "", 2);
    const ZORVRAWLibrary broken(failing.onlyHere());
    // Availability depends on finding the tool, not on its success: this one exits with status 2
    // and still counts as available. The failure surfaces when metadata is extracted.
    EXPECT_EQ(broken.availability(), RawLibraryAvailability::available);
    EXPECT_THROW(broken.extractMetadata(failing.path() / "A.cvr"), RawProcessError);

    kbtest::FakeToolFolder garbage;
    // Here the tool itself succeeds and its output is at fault, which gives a different exception
    // type.
    garbage.addLogging("exiftool", "\xFF\xFE not json {");
    EXPECT_THROW(ZORVRAWLibrary(garbage.onlyHere()).extractMetadata(garbage.path() / "A.cvr"),
                 RawMetadataParseError);
}

TEST(ZORVRAWLibrary, RealExifToolOnAProResClip) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("exiftool"))
        GTEST_SKIP() << "ffmpeg or exiftool is not installed";
    kbtest::FakeToolFolder tools;
    // Profile 3 of prores_ks is the HQ flavour expected below. The name carries the word that lets
    // canHandle() accept a .mov.
    const auto clip =
        kbtest::makeClip(tools.path() / "A001_ZORV.mov",
                         {"-c:v", "prores_ks", "-profile:v", "3", "-c:a", "pcm_s16le"}, 0.5, "64x36");
    // No fake exiftool was added to this folder, so the search has to go on to the installed one.
    const ZORVRAWLibrary kit(tools.thenSystem());
    ASSERT_TRUE(kit.canHandle(clip));
    const auto record = kit.extractMetadata(clip);
    EXPECT_EQ(record.rawFormat, "ZORV ProRes 422 HQ");
    EXPECT_EQ(record.clipName, "A001_ZORV");
    EXPECT_EQ(record.captureGamma, "Kurv");
    EXPECT_FALSE(record.rawPayload.empty());
}

TEST(ZORVRAWLibrary, StillsAreGrabbedFramesOrAPoster) {
    kbtest::TempDir dir;
    const ZORVRAWLibrary kit;
    RawPreviewOptions options;
    options.maxWidth = 640;
    options.maxHeight = 360;
    options.quality = 0.8;
    options.outputColorSpace = RawPreviewOutputColorSpace::rec709;

    // These bytes hold no video, so no frame can be grabbed and the kit draws a poster at exactly
    // the size asked for, with a warning that says so.
    const auto frames = kbtest::writeFile(dir / "A001C001.cvr", std::string(4096, '\x11'));
    const auto poster = kit.generatePreview(frames, options);
    EXPECT_EQ(poster.width, 640);
    EXPECT_EQ(poster.height, 360);
    EXPECT_EQ(poster.sourceLibrary, "zorvrawkit");
    EXPECT_EQ(poster.outputColorSpace, RawPreviewOutputColorSpace::rec709);
    EXPECT_EQ(poster.warnings,
              std::vector<std::string>{"ZORV decoder unavailable; generated metadata poster preview"});
    // Decoding the JPEG checks the reported size against the real pixels.
    EXPECT_EQ(QImage::fromData(poster.imageData.data(), int(poster.imageData.size()), "JPEG").size(),
              QSize(640, 360));

    // The poster checks stand before this skip so that they also run without ffmpeg.
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto clip =
        kbtest::makeClip(dir / "A001_ZORV.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 1.0, "320x240");
    const auto still = kit.generatePreview(clip, options);
    EXPECT_EQ(still.imageFormat, RawPreviewImageFormat::jpeg);
    // 640 x 360 is an upper bound: the smaller frame keeps its 320 x 240.
    EXPECT_EQ(still.width, 320);
    EXPECT_EQ(still.height, 240);
    EXPECT_EQ(still.frameTime, std::nullopt); // grabbed at 0.2 s, but reported as asked
    EXPECT_TRUE(still.warnings.empty());
    EXPECT_EQ(QImage::fromData(still.imageData.data(), int(still.imageData.size()), "JPEG").size(),
              QSize(320, 240));

    options.targetTime = 0.6;
    // The width is now the tighter bound: 160 / 320 halves the frame, and 240 becomes 120, well
    // under the maximum height of 360.
    options.maxWidth = 160;
    const auto small = kit.generatePreview(clip, options);
    EXPECT_EQ(small.width, 160);
    EXPECT_EQ(small.height, 120);
    EXPECT_EQ(small.frameTime, 0.6);
}
