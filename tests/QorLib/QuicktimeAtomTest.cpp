// QuickTime atom tree, content decoders and shared conversions.
#include "Input/QuicktimeAtom.h"
#include "ErrorCapture.h"
#include "Input/FileReader.h"
#include "Input/QuicktimeAtomPayloads.h"
#include "QtAtomBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

using namespace QorLib;
using namespace QorLib::Input;
using namespace kbtest::qt;

namespace {

// Each test writes its atom bytes to a real file and parses them through one shared FileReader. A
// later open() overwrites the same clip.mov, so references from earlier calls then read the new
// bytes.
class QuicktimeAtomTreeTest : public ::testing::Test {
protected:
    FileReader& open(const Bytes& bytes) {
        const auto path = dir / "clip.mov";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it. Binary mode keeps bytes such as 0x0a unchanged on
        // every platform.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Some tests call open() more than once on the same reader, so the previous file is let go
        // before the next open.
        reader.close();
        reader.open(path.string());
        return reader;
    }
    // Declared before the reader, so the reader is destroyed first, while the directory object
    // still exists.
    kbtest::TempDir dir;
    FileReader reader;
};

// Compares the whole message, not a part of it, so rewording an error in the parser means changing
// the tests too.
void expectError(const std::function<void()>& call, ErrorCode code, const std::string& message) {
    const ErrorValue e = Testing::catchError(call);
    EXPECT_EQ(e.errorCode(), code);
    EXPECT_EQ(std::string(e.msg()), message);
}

// Sizes with headers: mvhd 108, first trak 100, second trak 49, so moov takes 8 + 108 + 100 + 49 =
// 265 bytes. The first trak has no mdia and the second no tkhd; the path search and the cut-off
// case depend on this shape.
Bytes twoTrackMovie() {
    return atom("moov", {atom("mvhd", Bytes(100, 0)), atom("trak", {atom("tkhd", Bytes(84, 0))}),
                         atom("trak", {atom("mdia", {atom("hdlr", Bytes(25, 0))})})});
}

TEST_F(QuicktimeAtomTreeTest, WalksContainersInFileOrderAndSearches) {
    // 8 header bytes plus 12 content bytes put moov at offset 20 and its content at 28.
    Bytes file = atom("ftyp", Bytes(12, 0));
    append(file, twoTrackMovie());
    FileReader& r = open(file);
    const QtAtom moov = parseQtAtom(r, 20);
    EXPECT_EQ(moov.type, "moov");
    EXPECT_EQ(moov.offset, 20);
    EXPECT_EQ(moov.contentOffset, 28);
    ASSERT_EQ(moov.children.size(), 3u);
    // Offsets are absolute file positions: the first trak follows the 108 bytes of mvhd.
    EXPECT_EQ(moov.children[1].offset, 28 + 108);

    std::vector<QtAtom> traks;
    // This form collects all matches in file order, while the two-argument form returns a single
    // optional match and counts the starting atom itself as a candidate.
    reflectAtoms("trak", moov, traks);
    ASSERT_EQ(traks.size(), 2u);
    EXPECT_LT(traks[0].offset, traks[1].offset);
    EXPECT_EQ(reflectAtoms("moov", moov)->offset, 20); // the atom itself
    // The match lies three levels down, in trak and mdia, so the search is not limited to direct
    // children.
    EXPECT_EQ(reflectAtoms("hdlr", moov)->children.size(), 0u);
    EXPECT_FALSE(reflectAtoms("stsd", moov).has_value());

    // findChilds goes down one level per path entry, starting below the given atom. An empty path
    // therefore returns that atom.
    const std::array<std::string_view, 2> path{"mdia", "hdlr"};
    EXPECT_EQ(findChilds(traks[1], path).type, "hdlr");
    EXPECT_EQ(findChilds(traks[1], {}).offset, traks[1].offset);
    // The first trak holds just a tkhd, so the search stops at the first step and the message
    // names that step and its parent.
    expectError([&] { findChilds(traks[0], path); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime parsing error: no 'mdia' atom found in 'trak'.");
    // The optional lookup reports a missing child as an empty result where findChilds throws.
    EXPECT_FALSE(findChildOptional(moov, "udta").has_value());
    EXPECT_EQ(parseQtAtom(r, std::int64_t(file.size())).type, ""); // end of file: empty atom
}

// A 32-bit size of 1 announces a 64-bit size after the type. The file is 'free' in bytes 0 to 7
// and 'mdat' in bytes 8 to 23, whose header is 4 + 4 + 8 = 16 bytes long.
TEST_F(QuicktimeAtomTreeTest, SizeFieldForms) {
    Bytes file;
    put32(file, 1);
    putText(file, "free");
    put32(file, 1);
    putText(file, "mdat");
    // The value is too large for 32 bits and far beyond the 24 bytes of the file; parsing still
    // reports it, so a top-level size is not checked against the file length here.
    put64(file, 5'000'000'000ULL);
    FileReader& r = open(file);
    EXPECT_EQ(parseQtAtom(r, 0).size, 1); // only 'mdat' knows the 64-bit form
    const QtAtom mdat = parseQtAtom(r, 8);
    EXPECT_EQ(mdat.size, 5'000'000'000LL);
    EXPECT_EQ(mdat.contentOffset, 8 + 16);
}

TEST_F(QuicktimeAtomTreeTest, ShortFileGivesEmptyAtom) {
    // Five bytes cannot hold the 8-byte header of size and type.
    FileReader& r = open(Bytes{0, 0, 0, 9, 'm'});
    EXPECT_EQ(parseQtAtom(r, 0).type, "");
    QtAtom atom;
    // A marker value: the failed attempt must return false and leave the caller's atom as it was.
    atom.type = "keep";
    EXPECT_FALSE(tryParseQtAtom(r, 0, atom));
    EXPECT_EQ(atom.type, "keep");
}

TEST_F(QuicktimeAtomTreeTest, UserDataTerminatorOnlyInUdta) {
    // The child list is simply joined, so be32(0) adds four bare zero bytes after the 'name' atom.
    // In udta they end the list and do not become a child.
    Bytes udta = atom("udta", {atom("name", Bytes(4, 0)), be32(0)});
    FileReader& r = open(udta);
    EXPECT_EQ(parseQtAtom(r, 0).children.size(), 1u);

    // The same four zero bytes are an error in any other container tried here. They are too few
    // for a header, so the child reads as the empty atom, which gives the size 0 and the empty
    // type in the message.
    Bytes minf = atom("minf", {atom("vmhd", Bytes(12, 0)), be32(0)});
    FileReader& r2 = open(minf);
    expectError([&] { parseQtAtom(r2, 0); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime error: child with size 0 ('minf' -> '').");
}

TEST_F(QuicktimeAtomTreeTest, BrokenChildrenFail) {
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // The cut leaves 235 of 265 bytes. The hdlr header should fill bytes 232 to 239, so three of
    // its bytes remain and mdia's child reads as the empty atom.
    Bytes cut = twoTrackMovie();
    cut.resize(cut.size() - 30);
    Bytes zero = atom("trak", {atom("tkhd", Bytes(4, 0))});
    // Bytes 8 to 11 are the child's size field, right after the 8-byte trak header.
    zero[8] = zero[9] = zero[10] = zero[11] = 0;
    Bytes tiny = atom("trak", {atom("tkhd", Bytes(4, 0))});
    // The child's size was 12, held in this low byte alone. With 3 it is not zero but still
    // smaller than its own 8-byte header.
    tiny[11] = 3;
    Bytes deep = atom("free", Bytes{});
    // 70 nested containers go past the limit of 64 although every size is correct, so it is the
    // depth check that fails.
    for (int i = 0; i < 70; ++i)
        deep = atom("trak", {deep});
    const Case cases[] = {
        {"cut off", cut, "Quicktime error: child with size 0 ('mdia' -> '')."},
        {"zero size", zero, "Quicktime error: child with size 0 ('trak' -> 'tkhd')."},
        {"smaller than header", tiny, "Quicktime error: child with size 3 ('trak' -> 'tkhd')."},
        {"too deep", deep, "Quicktime error: atoms nested deeper than 64 levels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileReader& r = open(c.file);
        expectError([&] { parseQtAtom(r, 0); }, ErrorCode::QUICKTIME_ERROR, c.message);
    }
}

TEST_F(QuicktimeAtomTreeTest, FindChildNeedsEightContentBytes) {
    // Both atoms are accepted when the tree is parsed; the minimum content size is applied by
    // findChild, where 8 bytes pass and 7 fail.
    FileReader& r = open(atom("stbl", {atom("stsd", Bytes(8, 0)), atom("stts", Bytes(7, 0))}));
    const QtAtom stbl = parseQtAtom(r, 0);
    EXPECT_EQ(findChild(stbl, "stsd").contentSize(), 8);
    expectError([&] { findChild(stbl, "stts"); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime parsing error: content size of 'stts' atom too small.");
}

TEST(QuicktimeDecoderTest, DataAtomValues) {
    // The text ends at the zero byte, so the trailing 'x' is dropped.
    Bytes text{'a', 'b', 'c', 0, 'x'};
    QtDataAtomPayload value;
    const Bytes content = dataContent(1, text);
    // The return value points just past the consumed content.
    EXPECT_EQ(parseDataAtom(content.data(), content.size(), value), content.data() + content.size());
    EXPECT_EQ(value.asUtf8(), "abc");

    // Type 21 is a signed big-endian integer, so 0xfffffffe reads as -2. Type 22 below is its
    // unsigned counterpart.
    const Bytes negative = dataContent(21, be32(0xfffffffe));
    parseDataAtom(negative.data(), negative.size(), value);
    EXPECT_EQ(value.asInt32(), -2);
    const Bytes unsignedValue = dataContent(22, be32(7));
    parseDataAtom(unsignedValue.data(), unsignedValue.size(), value);
    EXPECT_EQ(value.asUint32(), 7u);

    // The low 24 bits equal the UTF-8 code 1, but the non-zero top byte keeps the value from being
    // taken as text.
    EXPECT_EQ(toQtDataType(0x01000001), QtDataType::Unknown); // type-set byte counts
    EXPECT_EQ(toQtDataType(23), QtDataType::Float32BE);

    // Parsing accepts a two-byte value for a 32-bit type. The failure comes later, when a
    // conversion is requested.
    const Bytes shortInt = dataContent(21, Bytes{0, 1});
    parseDataAtom(shortInt.data(), shortInt.size(), value);
    expectError([&] { value.asInt32(); }, ErrorCode::QUICKTIME_ERROR,
                "DataAtomPayload error: could not convert to int32_t");
    expectError([&] { value.asUtf8(); }, ErrorCode::QUICKTIME_ERROR,
                "DataAtomPayload error: could not convert to utf8");
    expectError([&] { value.asUint32(); }, ErrorCode::QUICKTIME_ERROR,
                "DataAtomPayload error: could not convert to uint32_t");
    // Five bytes are fewer than the eight needed for type indicator and locale.
    const Bytes tooShort{0, 0, 0, 1, 0};
    EXPECT_THROW(parseDataAtom(tooShort.data(), tooShort.size(), value), ErrorValue);
}

TEST(QuicktimeDecoderTest, SampleTables) {
    // A non-zero uniform sample size gives a one-element result. The count of 1000 is not expanded
    // into 1000 entries.
    Bytes stsz;
    put32(stsz, 0);
    put32(stsz, 4096);
    put32(stsz, 1000);
    EXPECT_EQ(parseStszAtom(stsz), std::vector<std::uint32_t>{4096});

    // The entry holds first chunk 1, 10 samples per chunk and description 1. The result is {0,
    // 10}: chunk numbers become zero-based and the description index is left out.
    Bytes stsc;
    put32(stsc, 0);
    put32(stsc, 1);
    for (std::uint32_t v : {1u, 10u, 1u})
        put32(stsc, v);
    EXPECT_EQ(parseStscAtom(stsc), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 10}}));

    // The second argument selects the entry width, false for 64-bit and true for 32-bit. The first
    // offset needs 33 bits, and the entries keep their order though the second is smaller.
    Bytes co64;
    put32(co64, 0);
    put32(co64, 2);
    put64(co64, 0x100000000ULL);
    put64(co64, 8);
    EXPECT_EQ(parseStcoAtom(co64, false), (std::vector<std::int64_t>{0x100000000LL, 8}));

    Bytes stco;
    put32(stco, 0);
    put32(stco, 1);
    // A 32-bit offset must be widened as unsigned; sign extension would turn this one into -16.
    put32(stco, 0xfffffff0);
    EXPECT_EQ(parseStcoAtom(stco, true), std::vector<std::int64_t>{0xfffffff0LL});

    // A count that announces more entries than the content holds is refused before any allocation.
    Bytes lying;
    put32(lying, 0);
    put32(lying, 0xffffffff);
    put32(lying, 1);
    EXPECT_THROW(parseStcoAtom(lying, false), ErrorValue);
    EXPECT_THROW(parseSttsAtom(lying), ErrorValue);
    EXPECT_THROW(parseStscAtom(lying), ErrorValue);
    Bytes lyingStsz;
    put32(lyingStsz, 0);
    // The extra leading zero shifts the fields: the first zero in lying becomes a sample size of
    // 0, which calls for a per-sample table, and 0xffffffff becomes its count.
    append(lyingStsz, lying);
    EXPECT_THROW(parseStszAtom(lyingStsz), ErrorValue);
}

TEST(QuicktimeDecoderTest, HeadersAndTrackHeader) {
    Bytes mvhd;
    // Fields in order: version and flags, creation time, modification time, time scale, duration,
    // rate. The rate is 16.16 fixed point, so 0x00018000 is 1.5.
    for (std::uint32_t v : {0u, 1u, 2u, 600u, 1200u, 0x00018000u})
        put32(mvhd, v);
    // The volume is 8.8 fixed point: 0x0180 / 256 = 1.5.
    put16(mvhd, 0x0180);
    const auto movie = parseMvhdAtom(mvhd);
    EXPECT_EQ(movie.timeScale, 600u);
    EXPECT_FLOAT_EQ(movie.preferredRate, 1.5f);
    EXPECT_FLOAT_EQ(movie.preferredVolume, 1.5f);
    // Byte 3 is the low byte of the flags, while the mdhd case below sets the version in byte 0.
    // Both parts of the field are checked.
    mvhd[3] = 1;
    expectError([&] { parseMvhdAtom(mvhd); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime reader: 'mvhd' version and flags are not 0 as expected");
    Bytes mdhd(20, 0);
    mdhd[0] = 1;
    expectError([&] { parseMdhdAtom(mdhd); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime reader: 'mdhd' version and flags are not 0 as expected");
    // Version and flags are 0 here, so it is the length that is refused.
    EXPECT_THROW(parseMdhdAtom(Bytes(12, 0)), ErrorValue);

    Bytes tkhd(84, 0);
    tkhd[15] = 3;                     // track id
    // Matrix entries are signed 16.16 numbers: 0xffff0000 is -65536 / 65536 = -1. The nine entries
    // fill bytes 40 to 75, and the width, 0x0780 = 1920 in its integer half, follows.
    tkhd[40] = 0xff, tkhd[41] = 0xff; // matrix a = -1.0
    tkhd[76] = 0x07, tkhd[77] = 0x80; // width 1920
    const auto track = parseTkhdAtom(tkhd);
    EXPECT_EQ(track.trackId, 3u);
    ASSERT_EQ(track.matrix.size(), 9u);
    EXPECT_FLOAT_EQ(track.matrix[0], -1.0f);
    EXPECT_FLOAT_EQ(track.trackWidth, 1920.0f);

    Bytes hdlr(24, 0);
    // The component name is a counted string: the length byte lands at offset 24, after the 24
    // fixed bytes.
    putText(hdlr, "\x05"
                  "Video");
    hdlr[8] = 's', hdlr[9] = 'o', hdlr[10] = 'u', hdlr[11] = 'n';
    EXPECT_EQ(parseHdlrAtom(hdlr).subtype, QtHdlrSubtype::Sound);
    EXPECT_EQ(parseHdlrAtom(hdlr).componentName, "Video");
    hdlr[24] = 200; // name length past the content: cut to what is there
    EXPECT_EQ(parseHdlrAtom(hdlr).componentName, "Video");
}

TEST(QuicktimeDecoderTest, VideoDescription) {
    // Without extension atoms the description defaults to progressive and square pixels.
    const QtStsdVideoAtomPayload plain =
        parseVideoStsdAtom(stsdContent("apch", videoStsdBody(1920, 1080, "Apple ProRes 422 HQ")));
    EXPECT_EQ(plain.codec, "apch");
    EXPECT_EQ(plain.vendor, "appl");
    EXPECT_EQ(plain.compressorName, "Apple ProRes 422 HQ");
    EXPECT_EQ(plain.width, 1920);
    EXPECT_EQ(plain.height, 1080);
    EXPECT_EQ(plain.depth, 24);
    EXPECT_TRUE(plain.progressive);
    EXPECT_EQ(plain.pixelAspectRatio, Rational(1, 1));

    // Two fields per frame make the clip interlaced.
    Bytes fiel = atom("fiel", Bytes{2, 0});
    // The 8:6 spacing must compare equal to 4:3.
    Bytes pasp = atom("pasp", {be32(8), be32(6)});
    Bytes extensions = fiel;
    append(extensions, pasp);
    const auto extended =
        parseVideoStsdAtom(stsdContent("apch", videoStsdBody(64, 36, "Apple ProRes 422", extensions)));
    EXPECT_FALSE(extended.progressive);
    EXPECT_EQ(extended.pixelAspectRatio, Rational(4, 3));

    // A zero vertical spacing is reported as INVALID_VALUE, not as the QUICKTIME_ERROR of the
    // layout checks.
    const Bytes zeroPasp = atom("pasp", {be32(1), be32(0)});
    expectError([&] { parseVideoStsdAtom(stsdContent("apch", videoStsdBody(64, 36, "x", zeroPasp))); },
                ErrorCode::INVALID_VALUE, "denominator zero");
}

TEST(QuicktimeDecoderTest, SampleDescriptionFrameChecks) {
    const Bytes good = stsdContent("apch", videoStsdBody(64, 36, "x"));
    struct Case {
        const char* name;
        std::size_t pos;
        std::uint8_t value;
        std::string message;
    };
    // Each case changes the low byte of one big-endian field: flags at 3, entry count at 7, entry
    // size at 11. The correct entry size is 86, and 8 + 86 equals the 94 content bytes; 87 breaks
    // that sum.
    const Case cases[] = {
        {"flags", 3, 1, "Quicktime reader: 'stsd' version and flags are not 0 as expected"},
        {"two entries", 7, 2, "Quicktime reader: 'stsd' contains 2 entries instead of 1."},
        {"entry size", 11, std::uint8_t(good[11] + 1),
         "Quicktime reader: 'stsd' content size does not match the expected content size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        bad[c.pos] = c.value;
        expectError([&] { parseVideoStsdAtom(bad); }, ErrorCode::QUICKTIME_ERROR, c.message);
    }
    // Sound allows trailing bytes after the entry; video does not.
    Bytes sound = stsdContent("lpcm", soundStsdBody(0, 2, 24, 48000));
    putZeros(sound, 4);
    EXPECT_EQ(parseAudioStsdAtom(sound).audioChannels, 2);
    Bytes video = good;
    putZeros(video, 4);
    EXPECT_THROW(parseVideoStsdAtom(video), ErrorValue);
    // An entry size that agrees with a content too short for the layout is refused, not read past.
    Bytes stub;
    // The entry size of 8 plus the 8 bytes before it equals the 16 content bytes, so the size
    // comparison holds and a separate length check has to refuse the stub.
    for (std::uint32_t v : {0u, 1u, 8u})
        put32(stub, v);
    putZeros(stub, 4);
    EXPECT_THROW(parseVideoStsdAtom(stub), ErrorValue);
    EXPECT_THROW(parseTimecodeStsdAtom(stub), ErrorValue);
}

TEST(QuicktimeDecoderTest, SoundDescriptionVersions) {
    struct Case {
        int version;
        std::uint32_t channels, bits;
        double rate;
        std::int64_t expectedRate;
    };
    // Versions 0 and 1 store the rate as 16.16, version 2 as a 64-bit float whose fraction is
    // dropped: 44100.5 becomes 44100. Version 2 also puts 3 and 16 where the older versions keep
    // channels and bits, so reading the old places would fail the checks.
    const Case cases[] = {{0, 2, 24, 48000, 48000},
                          {1, 1, 16, 44100, 44100},
                          {2, 4, 24, 48000.0, 48000},
                          {2, 4, 24, 44100.5, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Recording::Audio audio =
            parseAudioStsdAtom(stsdContent("lpcm", soundStsdBody(c.version, c.channels, c.bits, c.rate)));
        // The reported codec name is not the 'lpcm' format code of the entry.
        EXPECT_EQ(audio.audioCodec, "AES3");
        EXPECT_EQ(audio.audioChannels, c.channels);
        EXPECT_EQ(audio.audioBitDepth, c.bits);
        EXPECT_EQ(audio.audioSampleRate, c.expectedRate);
        EXPECT_FALSE(audio.audioFileName.has_value());
    }
    Bytes v3 = stsdContent("lpcm", soundStsdBody(0, 2, 24, 48000));
    // The body starts at content offset 16 and the version follows 8 bytes later, so 25 is its low
    // byte.
    v3[25] = 3;
    expectError([&] { parseAudioStsdAtom(v3); }, ErrorCode::QUICKTIME_ERROR,
                "Quicktime reader: unexpected version of audio 'stsd' atom: 3");
}

TEST(QuicktimeDecoderTest, TimecodeDescriptionAndIcpf) {
    Bytes body(6, 0);
    put16(body, 1);
    put32(body, 0);
    // 0x0b sets bits 1, 2 and 8 and leaves 4 clear, which is why negativeTimesOk is the one flag
    // expected to be false.
    put32(body, 0x0000000b); // drop frame, 24 hour, counter
    put32(body, 30000);
    put32(body, 1001);
    body.push_back(30);
    body.push_back(0);
    const auto tc = parseTimecodeStsdAtom(stsdContent("tmcd", body));
    EXPECT_EQ(tc.timeScale, 30000u);
    EXPECT_EQ(tc.frameDuration, 1001u);
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_TRUE(tc.max24Hour);
    EXPECT_FALSE(tc.negativeTimesOk);
    EXPECT_TRUE(tc.counter);

    // The frame claims 5000 bytes while the buffer holds 16: parsing needs the 16 header bytes and
    // does not compare the claimed size. One byte fewer is refused.
    Bytes icpf = be32(5000);
    putText(icpf, "icpf");
    put32(icpf, 1);
    put32(icpf, 2);
    const auto frame = parseIcpfAtom(icpf);
    EXPECT_EQ(frame.frameSize, 5000u);
    EXPECT_EQ(frame.frameType, "icpf");
    EXPECT_THROW(parseIcpfAtom(Bytes(15, 0)), ErrorValue);
}

TEST(QuicktimeConversionTest, TimeStamps) {
    // QuickTime counts seconds from 1904, and 2082844800 is the distance to 1970. The last case is
    // the largest 32-bit value, which must not be treated as negative.
    EXPECT_EQ(timeToString(2082844800u), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(timeToString(0), "1904-01-01T00:00:00.000Z");
    EXPECT_EQ(timeToString(0xffffffffu), "2040-02-06T06:28:15.000Z");
}

TEST(QuicktimeConversionTest, ColorSpaces) {
    using namespace Processing;
    EXPECT_EQ(toColorSpace("com.apple.proapps.colorspace.rec1886"),
              (ColorSpace{Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}));
    EXPECT_EQ(toColorSpace("com.apple.proapps.colorspace.dci.d60.gamma26"),
              (ColorSpace{Primaries::P3, WhitePoint::D60, TransferCurve::DCI}));
    // A leading space in the identifier is tolerated.
    EXPECT_EQ(toColorSpace(" com.apple.proapps.colorspace.rec2100.d65.hlg"),
              (ColorSpace{Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG}));
    // An identifier without a mapping is an error that quotes it, not a silent default.
    expectError(
        [] { toColorSpace("com.apple.proapps.colorspace.rec2100.d65.pq"); }, ErrorCode::QUICKTIME_ERROR,
        "Quicktime reader: unexpected target color space com.apple.proapps.colorspace.rec2100.d65.pq");
}

TEST(QuicktimeConversionTest, CompressorNames) {
    // The fixed count makes this test fail when a codec is added to or removed from the map.
    EXPECT_EQ(videoCodecMap().size(), 9u);
    EXPECT_EQ(toVideoCodecEnum("Apple ProRes 422 (HQ)"), Clip::VideoCodec::ProRes422HQ);
    EXPECT_EQ(toVideoCodecEnum("Apple ProRes 4444 XQ"), Clip::VideoCodec::ProRes4444XQ);
    // The lookup is case-sensitive: the same name in lower case is refused.
    expectError([] { toVideoCodecEnum("apple prores 422 (hq)"); }, ErrorCode::INVALID_VALUE,
                "Error converting a universal label: invalid value apple prores 422 (hq) for VideoCodec");
}

} // namespace
