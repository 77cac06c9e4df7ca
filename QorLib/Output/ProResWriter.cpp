// The ProRes writer: metadata adapted to ProRes essence, optional scaling, encoding, forwarding.
#include "Output/ProResWriter.h"

#include "HostMemBlock.h"
#include "Metadata/EnumText.h"
#include "Output/ProResEncoder/ProResEncoderImpl.h"
#include "Result.h"
#include "Utils/Lanczos.h"

#include <cstring>
#include <utility>
#include <vector>

namespace QorLib::Output {

namespace {

// Four 16-bit components a pixel, as the encoder expects; scaled pictures keep this layout.
constexpr std::uint32_t kBytesPerPixel = 8;

bool isFourFourFourFour(Clip::VideoCodec codec) {
    return codec == Clip::VideoCodec::ProRes4444 || codec == Clip::VideoCodec::ProRes4444XQ;
}

// The colour space the pictures are in: the one a source MXF file declared, else the clip's scene encoding.
Processing::ColorSpace pictureColorSpace(const StaticMetadata& metadata) {
    // The source file's declaration wins because it describes the picture essence itself; both
    // optional levels have to be present for it to count.
    if (metadata.mxfMetadata && metadata.mxfMetadata->nativePictureEssenceDescriptor.colorSpace)
        return *metadata.mxfMetadata->nativePictureEssenceDescriptor.colorSpace;
    const auto& scene = orEmpty(metadata.color).sceneColorEncoding;
    return {scene.sceneColorEncodingPrimaries, scene.sceneColorEncodingWhitePoint,
            scene.sceneColorEncodingTransferCurve};
}

// Describes coded ProRes essence in the MXF picture descriptor as the encoder writes it: 10 bits a sample
// (every flavour, 4444 included, is encoded from 10-bit pictures) at 10-bit video levels, the flavour's
// subsampling and the YCbCr matrix the encoder tags.
void describeProResEssence(Mxf::NativePictureEssenceDescriptor& descriptor, Clip::VideoCodec codec,
                           const Processing::ColorSpace& colorSpace) {
    // Overwrites the fields that depend on the ProRes coding and leaves the others, such as a
    // colour space taken from a source file, as they were.
    descriptor.type = toString(Mxf::PictureEssenceDescriptorType::Coded);
    descriptor.componentDepth = 10;
    // An existing coded part is kept and adjusted, so its fields not named below survive.
    if (!descriptor.coded)
        descriptor.coded.emplace();
    Mxf::PictureEssenceDescriptorCoded& coded = *descriptor.coded;
    coded.signalStandard = 0;
    // The number of pixels that share one chroma sample across a row: 1 for 4:4:4, 2 for 4:2:2.
    // Both flavours keep full chroma resolution vertically.
    coded.horizontalSubsampling = isFourFourFourFour(codec) ? 1 : 2;
    coded.verticalSubsampling = 1;
    // Replaced as a whole, so no level of the source's own coding stays behind.
    coded.mpeg = Mxf::PictureEssenceDescriptorMpeg{};
    coded.mpeg->blackRefLevel = 64;
    coded.mpeg->whiteRefLevel = 940;
    // Chroma runs from 64 to 960 at 10 bits, which is 960 - 64 + 1 = 897 values.
    coded.mpeg->colorRange = 897;
    // The same test on the primaries as in ProResEncoderImpl::setColorSpace. Change both together,
    // or the descriptor and the frame headers will name different matrices.
    coded.codingEquations = colorSpace.primaries == Processing::Primaries::Rec2020
                                ? Mxf::CodingEquations::ItuRBt2020NonConstantLuminance
                                : Mxf::CodingEquations::ItuRBt709;
}

} // namespace

struct ProResWriter::Impl {
    // Constructing the encoder throws for a codec that is not ProRes, so no ProResWriter exists
    // with one.
    Impl(std::unique_ptr<IClipFileWriter> wrapped, Clip::VideoCodec videoCodec)
        : writer(std::move(wrapped)), encoder(videoCodec), codec(videoCodec) {}

    void open(const StaticMetadata& metadata);
    void push(std::uint64_t frame, const IMemBlock& image, span<const span<const std::uint8_t>> audio,
              const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata);

    std::unique_ptr<IClipFileWriter> writer;
    ProResEncoderImpl encoder;
    Clip::VideoCodec codec;
    // The clip's metadata as the wrapped writer sees it. MxfWriter requires the object given to
    // open to outlive the clip and to come back with every push, so this is a member and must stay
    // unchanged while the clip is open.
    StaticMetadata adapted{};
    // The picture size fixed by open; push reads incoming pictures by it.
    std::uint32_t inputWidth = 0;
    std::uint32_t inputHeight = 0;
    // The size asked for by setOutputScaling; 0 in either dimension means no scaling.
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    // 8 while the clip is scaled, else 0.
    std::uint32_t scaledBytesPerPixel = 0;
    // Reused between frames: the packed source rows (when the picture's rows are padded) and the scaled
    // picture.
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> scaled;
};

// Checks the input format, derives the adapted metadata, tags the encoder and opens the wrapped
// writer last, because that writer may write its header from the metadata straight away.
void ProResWriter::Impl::open(const StaticMetadata& metadata) {
    const auto& pixelFormat = metadata.application.pixelFormat;
    // A missing pixel format compares unequal and is refused too; None merely stands in for it in
    // the message.
    if (pixelFormat != PixelFormat::AycbcrUShortInterleaved)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "Invalid PixelFormat: " << toString(pixelFormat.value_or(PixelFormat::None)));
    inputWidth = static_cast<std::uint32_t>(metadata.imageSize.storedSize.width);
    inputHeight = static_cast<std::uint32_t>(metadata.imageSize.storedSize.height);

    // Starting from a fresh copy leaves the caller's object alone and keeps nothing of an earlier
    // clip on a reopen.
    adapted = metadata;
    // The wrapped writer receives coded frames, so the pixel format and the raw coding no longer
    // apply. The codec must be set because MxfWriter picks its essence kind by it.
    adapted.application.pixelFormat.reset();
    adapted.clipInfo.zorvRawPictureEssenceCoding.reset();
    adapted.clipInfo.videoCodec = codec;
    // A size that differs in one dimension only is still a different size: it is scaled as well.
    scaledBytesPerPixel = 0;
    // With 3840x2160 pictures, a setting of 1920x1080 scales, while 3840x2160 or a 0 in either
    // dimension passes them on unscaled.
    if (outputWidth != 0 && outputHeight != 0 && (outputWidth != inputWidth || outputHeight != inputHeight)) {
        scaledBytesPerPixel = kBytesPerPixel;
        auto& size = adapted.imageSize;
        // All three areas become the whole output picture; offsets and sizes in source pixels
        // would not fit the scaled one.
        size.storedSize.width = outputWidth;
        size.storedSize.height = outputHeight;
        size.displayRect.width = outputWidth;
        size.displayRect.height = outputHeight;
        size.displayRect.left = 0;
        size.displayRect.top = 0;
        size.sampledRect.width = outputWidth;
        size.sampledRect.height = outputHeight;
        size.sampledRect.left = 0;
        size.sampledRect.top = 0;
    }
    if (!adapted.mxfMetadata)
        adapted.mxfMetadata.emplace();
    const Processing::ColorSpace colorSpace = pictureColorSpace(metadata);
    describeProResEssence(adapted.mxfMetadata->nativePictureEssenceDescriptor, codec, colorSpace);
    // Has to happen before the first picture, since the encoder hands the tags to its coder when
    // it makes one.
    encoder.setColorSpace(colorSpace);
    writer->open(adapted);
}

// Scales the picture if open decided so, encodes it and forwards the result with the sound and the
// dynamic metadata unchanged.
void ProResWriter::Impl::push(std::uint64_t frame, const IMemBlock& image,
                              span<const span<const std::uint8_t>> audio,
                              const DynamicMetadata& dynamicMetadata, const StaticMetadata& staticMetadata) {
    span<const std::uint8_t> encoded;
    // Rows are `pitch` bytes apart; 0 means packed rows.
    const std::uint64_t packedRow = std::uint64_t{kBytesPerPixel} * inputWidth;
    // A pitch of 0 or less means packed rows: 3840 pixels give 3840 * 8 = 30720 bytes.
    const std::uint64_t stride =
        dynamicMetadata.pitch > 0 ? static_cast<std::uint64_t>(dynamicMetadata.pitch) : packedRow;
    if (scaledBytesPerPixel != 0) {
        const span<const std::uint8_t> source = image.span();
        // Checked before scaling, as scaleImage gets bare pointers and no lengths. A packed
        // 3840x2160 picture needs 30720 * 2160 = 66355200 bytes.
        if (stride < packedRow || source.size() < stride * inputHeight)
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "ProResWriter: picture of frame "
                                                       << frame << " holds " << source.size() << " bytes, "
                                                       << inputHeight << " rows of " << stride
                                                       << " expected");
        // The scaler reads packed rows: padded rows are packed first.
        const std::uint8_t* rows = source.data();
        // Packed rows are scaled straight from the caller's block, without this copy.
        if (stride != packedRow) {
            packed.resize(packedRow * inputHeight);
            for (std::uint32_t y = 0; y < inputHeight; ++y)
                std::memcpy(packed.data() + y * packedRow, source.data() + y * stride, packedRow);
            rows = packed.data();
        }
        const std::uint64_t scaledRow = std::uint64_t{scaledBytesPerPixel} * outputWidth;
        scaled.assign(scaledRow * outputHeight, 0);
        scaleImage(rows, scaled.data(), inputWidth, inputHeight, outputWidth, outputHeight);
        const HostMemBlock block(scaled.data(), scaled.size());
        encoded =
            encoder.encodeFrame(outputWidth, outputHeight, static_cast<std::uint32_t>(scaledRow), block);
    } else {
        // The size in the adapted metadata was fixed at open, so a picture of another size would
        // contradict what the wrapped writer was told.
        const auto& stored = staticMetadata.imageSize.storedSize;
        if (stored.width != inputWidth || stored.height != inputHeight)
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Metadata (image dimensions) changed during clip!");
        // Padded rows need no packing on this path: the encoder takes the stride and checks the
        // block's length itself.
        encoded = encoder.encodeFrame(inputWidth, inputHeight, static_cast<std::uint32_t>(stride), image);
    }
    // Not owning: the encoder keeps the bytes until its next frame, and the wrapped writer is done with them
    // when its push returns.
    auto picture =
        std::make_shared<const HostMemBlock>(const_cast<std::uint8_t*>(encoded.data()), encoded.size());
    // Hands over the adapted metadata, not the caller's, so that the wrapped writer gets the
    // object it was opened with.
    writer->push(frame, std::move(picture), audio, dynamicMetadata, adapted);
}

ProResWriter::ProResWriter(std::unique_ptr<IClipFileWriter> writer, Clip::VideoCodec codec)
    : m_impl(std::make_unique<Impl>(std::move(writer), codec)) {}

ProResWriter::~ProResWriter() = default;

void ProResWriter::open(const StaticMetadata& metadata) {
    m_impl->open(metadata);
}

bool ProResWriter::isOpen() const {
    return m_impl->writer->isOpen();
}

void ProResWriter::push(std::uint64_t frame, std::shared_ptr<const IMemBlock> image,
                        span<const span<const std::uint8_t>> audio, const DynamicMetadata& dynamicMetadata,
                        const StaticMetadata& staticMetadata) {
    // Refused here because the block is passed on by reference below.
    if (!image)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "ProResWriter: frame " << frame << " has no picture");
    m_impl->push(frame, *image, audio, dynamicMetadata, staticMetadata);
}

std::vector<PixelFormat> ProResWriter::supportedPixelFormats() const {
    // The one format that open accepts.
    return {PixelFormat::AycbcrUShortInterleaved};
}

Platform ProResWriter::platform() const {
    return Platform::Cpu;
}

bool ProResWriter::supportsSoftLetterbox() const {
    return false;
}

void ProResWriter::close() {
    // Nothing has to be flushed first: each push encodes its picture and forwards it before
    // returning.
    m_impl->writer->close();
}

void ProResWriter::setPath(std::string_view path) {
    m_impl->writer->setPath(path);
}

std::string_view ProResWriter::path() const {
    return m_impl->writer->path();
}

// Call this before open, which decides on scaling and puts the size into the metadata. push reads
// these fields again for each scaled picture, so they must not change until the clip is closed.
void ProResWriter::setOutputScaling(std::uint32_t width, std::uint32_t height) {
    m_impl->outputWidth = width;
    m_impl->outputHeight = height;
}

} // namespace QorLib::Output
