// The ProRes writer over a recording clip writer: metadata adaptation, encoding, scaling, row pitch, errors.
#include "Output/ProResWriter.h"

#include "ErrorCapture.h"
#include "HostMemBlock.h"
#include "Y416Pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Output;
using QorLib::Testing::catchError;
using QorLib::Testing::makeY416Picture;

namespace {

// Keeps what the ProRes writer hands on: the metadata of open and, per frame, the encoded bytes.
struct Recorded {
    StaticMetadata opened;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint64_t> frameNumbers;
    // Addresses, not copies, so a test can tell whether the same object was passed twice.
    // Following one is valid only while the writer that passed it is alive.
    std::vector<const StaticMetadata*> metadataPassed;
    std::vector<std::size_t> audioChannels;
};

// Stands in for the real file writer. ProResWriter takes ownership of it, so the results go into a
// Recorded owned by the test, which must outlive the writer.
class RecordingWriter : public IClipFileWriter {
public:
    explicit RecordingWriter(Recorded& out) : m_out(out) {}
    void open(const StaticMetadata& metadata) override {
        m_out.opened = metadata;
        m_open = true;
    }
    bool isOpen() const override { return m_open; }
    void push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
              span<const span<const std::uint8_t>> audio, const DynamicMetadata&,
              const StaticMetadata& staticMetadata) override {
        const auto bytes = std::as_const(*image).span();
        // The bytes are copied, so the record doesn't depend on how long the encoded image lives.
        m_out.frames.emplace_back(bytes.begin(), bytes.end());
        m_out.frameNumbers.push_back(frame);
        m_out.metadataPassed.push_back(&staticMetadata);
        m_out.audioChannels.push_back(audio.size());
    }
    std::vector<PixelFormat> supportedPixelFormats() const override { return {}; }
    Platform platform() const override { return Platform::Cpu; }
    // The opposite of what ProResWriter must answer, just as the format list above is empty: the
    // last test can thus tell its own answers from forwarded ones.
    bool supportsSoftLetterbox() const override { return true; }
    void close() override { m_open = false; }
    void setPath(std::string_view path) override { m_path = path; }
    std::string_view path() const override { return m_path; }

private:
    Recorded& m_out;
    bool m_open = false;
    std::string m_path;
};

// Describes an uncompressed source on purpose: the codec and the raw essence coding set here are
// what open has to replace and clear.
StaticMetadata clipMetadata(std::uint32_t width, std::uint32_t height) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.application.pixelFormat = PixelFormat::AycbcrUShortInterleaved;
    m.clipInfo.videoCodec = Clip::VideoCodec::ZorvrawUncompressed;
    m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding{};
    m.imageSize.storedSize = {static_cast<std::int64_t>(height), static_cast<std::int64_t>(width)};
    // The display rectangle is inset by one pixel on each side, so it differs from the stored
    // size. For 64x32 it is 62 wide and 30 high at 1, 1.
    m.imageSize.displayRect = {"16:9", static_cast<std::int64_t>(height) - 2, 1, 1,
                               static_cast<std::int64_t>(width) - 2};
    m.imageSize.sampledRect = {static_cast<std::int64_t>(height), 0, 0, static_cast<std::int64_t>(width)};
    m.color->sceneColorEncoding.sceneColorEncodingPrimaries = Processing::Primaries::Rec709;
    return m;
}

// Big-endian, high byte first: 0x00 0x40 gives 64.
std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 8) | b[at + 1];
}

// Width and height from the frame header ("icpf" frame: size, tag, header size, version, vendor, width,
// height).
std::pair<std::uint32_t, std::uint32_t> frameSize(const std::vector<std::uint8_t>& frame) {
    // The fields before the width take 4 + 4 + 2 + 2 + 4 = 16 bytes, so width sits at 16 and
    // height at 18, and byte 19 is the last one read.
    EXPECT_GE(frame.size(), 20u);
    EXPECT_EQ(std::string(frame.begin() + 4, frame.begin() + 8), "icpf");
    return {be16(frame, 16), be16(frame, 18)};
}

// Member order matters: the wrapped writer keeps a reference to recorded, so recorded must be
// built before writer and destroyed after it.
struct Harness {
    Recorded recorded;
    ProResWriter writer;
    explicit Harness(Clip::VideoCodec codec = Clip::VideoCodec::ProRes422HQ)
        : writer(std::make_unique<RecordingWriter>(recorded), codec) {}

    // The pitch is passed apart from the picture, so a test can state zero or a padded row length.
    // No sound is sent.
    void push(std::uint64_t frame, std::vector<std::uint8_t>& picture, std::int64_t pitch,
              const StaticMetadata& metadata) {
        DynamicMetadata dynamic;
        dynamic.pitch = pitch;
        writer.push(frame, std::make_shared<const HostMemBlock>(picture.data(), picture.size()), {}, dynamic,
                    metadata);
    }
};

} // namespace

TEST(ProResWriterTest, OpenAdaptsACopyOfTheMetadataToProResEssence) {
    struct Case {
        Clip::VideoCodec codec;
        Processing::Primaries primaries;
        // 2 for the 4:2:2 flavours, whose chroma has half the width, and 1 for the 4:4:4:4 ones.
        // Vertical subsampling stays 1 for both.
        std::uint8_t horizontalSubsampling;
        Mxf::CodingEquations equations;
    };
    // The equations follow the primaries, not the codec: Rec2020 gives the BT.2020 set in both a
    // 4:2:2 and a 4:4:4:4 case, while Rec709 and GMX3 give BT.709.
    const Case cases[] = {
        {Clip::VideoCodec::ProRes422HQ, Processing::Primaries::Rec709, 2, Mxf::CodingEquations::ItuRBt709},
        {Clip::VideoCodec::ProRes422Proxy, Processing::Primaries::Rec2020, 2,
         Mxf::CodingEquations::ItuRBt2020NonConstantLuminance},
        {Clip::VideoCodec::ProRes4444, Processing::Primaries::GMX3, 1, Mxf::CodingEquations::ItuRBt709},
        {Clip::VideoCodec::ProRes4444XQ, Processing::Primaries::Rec2020, 1,
         Mxf::CodingEquations::ItuRBt2020NonConstantLuminance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        Harness h(c.codec);
        StaticMetadata m = clipMetadata(64, 32);
        m.color->sceneColorEncoding.sceneColorEncodingPrimaries = c.primaries;
        h.writer.open(m);
        const StaticMetadata& opened = h.recorded.opened;
        // What is handed on is encoded data, so the input's pixel format and raw essence coding
        // must be gone.
        EXPECT_FALSE(opened.application.pixelFormat);
        EXPECT_FALSE(opened.clipInfo.zorvRawPictureEssenceCoding);
        EXPECT_EQ(opened.clipInfo.videoCodec, c.codec);
        // No output scaling is set here, so every rectangle has to pass through unchanged.
        EXPECT_EQ(opened.imageSize, m.imageSize);
        ASSERT_TRUE(opened.mxfMetadata);
        const auto& descriptor = opened.mxfMetadata->nativePictureEssenceDescriptor;
        EXPECT_EQ(descriptor.type, "coded");
        // What the encoder writes: 10 bits a sample in every flavour, at 10-bit video levels.
        EXPECT_EQ(descriptor.componentDepth, 10u);
        ASSERT_TRUE(descriptor.coded);
        EXPECT_EQ(descriptor.coded->signalStandard, 0);
        EXPECT_EQ(descriptor.coded->horizontalSubsampling, c.horizontalSubsampling);
        EXPECT_EQ(descriptor.coded->verticalSubsampling, 1);
        EXPECT_EQ(descriptor.coded->codingEquations, c.equations);
        Mxf::PictureEssenceDescriptorMpeg levels;
        levels.blackRefLevel = 64;
        levels.whiteRefLevel = 940;
        // Counts the chroma codes from 64 to 960 inclusive: 960 - 64 + 1 = 897.
        levels.colorRange = 897;
        // Compares the whole set, so a field filled in beyond these three fails the test too.
        EXPECT_EQ(descriptor.coded->mpeg, levels);
        EXPECT_TRUE(h.writer.isOpen());
    }
}

TEST(ProResWriterTest, ColourSpaceOfASourceMxfDescriptorWinsOverTheSceneEncoding) {
    Harness h;
    StaticMetadata m = clipMetadata(64, 32);
    m.mxfMetadata.emplace();
    // The scene encoding from clipMetadata is Rec709, so the BT.2020 equations expected below can
    // only come from this descriptor.
    m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace =
        Processing::ColorSpace{Processing::Primaries::Rec2020, {}, {}};
    // Values of the source's own MPEG set do not survive: the levels describe what the encoder writes.
    m.mxfMetadata->nativePictureEssenceDescriptor.coded.emplace().mpeg.emplace().bitRate = 5;
    h.writer.open(m);
    const auto& coded = h.recorded.opened.mxfMetadata->nativePictureEssenceDescriptor.coded;
    EXPECT_EQ(coded->codingEquations, Mxf::CodingEquations::ItuRBt2020NonConstantLuminance);
    EXPECT_FALSE(coded->mpeg->bitRate);
}

TEST(ProResWriterTest, OpenRefusesPicturesThatAreNotAycbcr) {
    struct Case {
        std::optional<PixelFormat> format;
        std::string message;
    };
    const Case cases[] = {
        {PixelFormat::RgbaUShortInterleaved, "Invalid PixelFormat: rgba/ushort/interleaved"},
        {std::nullopt, "Invalid PixelFormat: None"}};
    for (const Case& c : cases) {
        Harness h;
        StaticMetadata m = clipMetadata(64, 32);
        m.application.pixelFormat = c.format;
        const ErrorValue e = catchError([&] { h.writer.open(m); });
        EXPECT_EQ(e.errorCode(), ErrorCode::UNKNOWN_ERROR);
        EXPECT_EQ(std::string(e.msg()), c.message);
        // A refused open must leave the writer closed.
        EXPECT_FALSE(h.writer.isOpen());
    }
}

TEST(ProResWriterTest, FramesAreEncodedAndForwardedWithTheAdaptedMetadata) {
    Harness h;
    const StaticMetadata m = clipMetadata(64, 32);
    h.writer.open(m);
    auto picture = makeY416Picture(64, 32, 64 * 8);
    for (std::uint64_t frame = 0; frame < 2; ++frame)
        h.push(frame, picture, 64 * 8, m);
    // Fatal, because the lines below index both frames.
    ASSERT_EQ(h.recorded.frames.size(), 2u);
    EXPECT_EQ(frameSize(h.recorded.frames[0]), std::make_pair(64u, 32u));
    EXPECT_EQ(h.recorded.frameNumbers, (std::vector<std::uint64_t>{0, 1}));
    // The wrapped writer sees one metadata object for the whole clip, and not the caller's.
    EXPECT_EQ(h.recorded.metadataPassed[0], h.recorded.metadataPassed[1]);
    // The caller's metadata still describes the uncompressed input, so passing it through would
    // contradict the encoded frames.
    EXPECT_NE(h.recorded.metadataPassed[0], &m);
    EXPECT_EQ(h.recorded.metadataPassed[0]->clipInfo.videoCodec, Clip::VideoCodec::ProRes422HQ);
}

TEST(ProResWriterTest, RowPitchZeroMeansPackedRowsAndPaddedRowsEncodeLikePackedOnes) {
    const StaticMetadata m = clipMetadata(64, 32);
    auto packed = makeY416Picture(64, 32, 64 * 8);
    // Same picture, but each row takes 512 + 96 = 608 bytes instead of 512.
    auto padded = makeY416Picture(64, 32, 64 * 8 + 96);
    // Runs with and without scaling, since the pitch has to be honoured in both.
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled);
        Harness h;
        if (scaled)
            h.writer.setOutputScaling(32, 16);
        h.writer.open(m);
        h.push(0, packed, 64 * 8, m);
        // Pitch 0 has to be taken as 64 * 8 = 512.
        h.push(1, packed, 0, m);
        h.push(2, padded, 64 * 8 + 96, m);
        ASSERT_EQ(h.recorded.frames.size(), 3u);
        EXPECT_EQ(h.recorded.frames[1], h.recorded.frames[0]);
        // Compares encoded bytes: if the 96 padding bytes were read as pixels, the rows would
        // shift and the frames would differ. It also relies on equal pictures encoding to equal
        // bytes whatever their place in the clip.
        EXPECT_EQ(h.recorded.frames[2], h.recorded.frames[0]);
    }
}

TEST(ProResWriterTest, ScalingChangesTheWrittenSizeWhenEitherDimensionDiffers) {
    struct Case {
        std::uint32_t width, height;
        std::uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {32, 16, 32, 16}, // both differ
        {64, 16, 64, 16}, // only the height differs: still scaled
        {64, 32, 64, 32}, // the clip's own size
        {0, 16, 64, 32},  // no output size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Harness h;
        // Called before open, which must already report the new size in its metadata. A zero in
        // one dimension turns scaling off altogether, so 0x16 keeps 64x32.
        h.writer.setOutputScaling(c.width, c.height);
        const StaticMetadata m = clipMetadata(64, 32);
        h.writer.open(m);
        const auto& size = h.recorded.opened.imageSize;
        EXPECT_EQ(size.storedSize.width, c.expectedWidth);
        EXPECT_EQ(size.storedSize.height, c.expectedHeight);
        EXPECT_EQ(size.sampledRect.width, c.expectedWidth);
        // An unscaled clip keeps its inset display rectangle, 30 high. A scaled one gets the full
        // output height: 16, and not the proportional 30 * 16 / 32 = 15.
        EXPECT_EQ(size.displayRect.height, c.expectedHeight == 32 ? 30 : c.expectedHeight);
        EXPECT_EQ(size.displayRect.aspectRatio, "16:9");
        auto picture = makeY416Picture(64, 32, 64 * 8);
        h.push(0, picture, 64 * 8, m);
        // The size in the coded frame must match the metadata, so this catches a writer that
        // changes only one of them.
        EXPECT_EQ(frameSize(h.recorded.frames.at(0)), std::make_pair(c.expectedWidth, c.expectedHeight));
    }
}

TEST(ProResWriterTest, PushErrors) {
    const StaticMetadata m = clipMetadata(64, 32);
    {
        Harness h;
        h.writer.open(m);
        StaticMetadata grown = m;
        grown.imageSize.storedSize.width = 96;
        // Made to fit the new width of 96, so the changed metadata is the only thing left to
        // object to.
        auto picture = makeY416Picture(96, 32, 96 * 8);
        const ErrorValue e = catchError([&] { h.push(0, picture, 96 * 8, grown); });
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_STATE);
        EXPECT_EQ(std::string(e.msg()), "Metadata (image dimensions) changed during clip!");
    }
    {
        // A picture shorter than its rows would be read past its end by the scaler.
        Harness h;
        h.writer.setOutputScaling(32, 16);
        h.writer.open(m);
        // One row short: 31 * 512 = 15872 bytes where 32 rows need 16384. The metadata still says
        // 32, so only the check on the buffer size can catch it.
        auto picture = makeY416Picture(64, 31, 64 * 8);
        EXPECT_EQ(catchError([&] { h.push(0, picture, 64 * 8, m); }).errorCode(), ErrorCode::INVALID_VALUE);
        // The error has to come before anything reaches the wrapped writer.
        EXPECT_TRUE(h.recorded.frames.empty());
    }
}

TEST(ProResWriterTest, ForwardsTheClipOperationsAndDescribesItsInput) {
    Recorded recorded;
    ProResWriter writer(std::make_unique<RecordingWriter>(recorded), Clip::VideoCodec::ProRes422);
    writer.setPath("/tmp/out.mxf");
    EXPECT_EQ(writer.path(), "/tmp/out.mxf");
    // The formats and the letterbox answer describe the pictures ProResWriter itself takes in. The
    // wrapped writer would give an empty list and true.
    EXPECT_EQ(writer.supportedPixelFormats(), std::vector<PixelFormat>{PixelFormat::AycbcrUShortInterleaved});
    EXPECT_EQ(writer.platform(), Platform::Cpu);
    EXPECT_FALSE(writer.supportsSoftLetterbox());
    EXPECT_EQ(catchError([&] {
                  // The codec is checked on construction, so a codec that is not ProRes fails
                  // before any path or metadata is given.
                  ProResWriter(std::make_unique<RecordingWriter>(recorded), Clip::VideoCodec::ZorvrawHde);
              }).errorCode(),
              ErrorCode::INVALID_VALUE);
}
