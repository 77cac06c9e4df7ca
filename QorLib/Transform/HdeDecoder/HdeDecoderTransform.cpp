// The HDE decoder transform's identity, factory maker and coding mapping.
#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include "Metadata/ClipSets.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"
#include "Transform/HdeDecoder/HdeDecoderFactory.h"

#include <ZorvImageSdk/Metadata/Structural.h>

namespace QorLib::Sdk::HdeDecoder {

namespace {

using Coding = Clip::ZorvrawPictureEssenceCoding;

// Maps HDE coding texts to what the decoder library and the SDK need, and checks a frame's coded
// size against its description. Both mapping functions go through this check, so they share one
// set of accepted codings and one error. The factory uses the uncompressed coding text for its
// output description, while the CPU and Metal decoders use the native index and the size check.
Coding hdeCoding(std::string_view codingText) {
    const Coding coding = fromString<Coding>(codingText);
    if (coding != Coding::Coding12bitHde && coding != Coding::Coding12bitReverseHde &&
        coding != Coding::Coding13bitHde)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid essence coding for HDE transform: " << codingText);
    return coding;
}

} // namespace

ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory> makeFactory() {
    return ZorvImageSdk::makeShared<HdeDecoderFactory>();
}

const ZorvImageSdk::Types::UUID& hdeDecoderTransformId() {
    // The id is parsed once, on the first call, and initialisation of a local static is
    // thread-safe. The returned reference stays valid for callers until program exit.
    static const auto id = ZorvImageSdk::Types::UUID::fromString("49988590-1452-11eb-adc1-0242ac120001");
    return id;
}

std::string preCompressedEssence(std::string_view codingText) {
    namespace Codings = ZorvImageSdk::Metadata::Structural::PictureEssenceCoding;
    switch (hdeCoding(codingText)) {
    case Coding::Coding12bitHde:
        return Codings::zorvraw_uncompressed_12bit();
    case Coding::Coding12bitReverseHde:
        return Codings::zorvraw_uncompressed_12bit_reverse();
    // Only 13-bit HDE can arrive here, because hdeCoding has thrown for anything outside the three
    // HDE codings. A coding newly accepted there needs its own case, or it would be announced as
    // 13-bit.
    default:
        return Codings::zorvraw_uncompressed_13bit();
    }
}

// The index is the distance from the 12-bit enumerator, so the three HDE enumerators must stay
// consecutive in the order 12-bit, 12-bit reverse, 13-bit. If the first were 10, reverse would be
// 11 and give 1.
std::uint32_t nativeImageIndex(std::string_view codingText) {
    return static_cast<std::uint32_t>(hdeCoding(codingText)) -
           static_cast<std::uint32_t>(Coding::Coding12bitHde);
}

// Callers must test the result before using outputSize: on a size mismatch it already holds the
// coded frame's size. A coded 1920x1080 frame against a stored 1920x1082 fails, with both sizes in
// the message.
ZorvImageSdk::Result decodedOutputSize(codex_hde_decode_ctx* context, std::uint32_t outputImageType,
                                       std::uint64_t storedWidth, std::uint64_t storedHeight,
                                       std::string_view errorPrefix, std::size_t& outputSize) {
    using ZorvImageSdk::Result;
    std::uint32_t width = 0, height = 0;
    if (const int error = codex_hde_decode_image_size(context, &width, &height); error != CODEX_HDE_OK)
        return Result(Result::GeneralError,
                      std::string(errorPrefix) +
                          "Error getting size of HDE-MXF image, code: " + std::to_string(error));
    outputSize = codex_hde_decode_sizeof_output_buffer(outputImageType, width, height);
    // The library's size function returns no error code, so a size of 0 is treated as the failure
    // and never reaches an allocator.
    if (outputSize == 0)
        return Result(Result::GeneralError, "Invalid HDE image size");
    // A frame coded at another size would be read past its end or only in part.
    if (width != storedWidth || height != storedHeight)
        return Result(Result::GeneralError, "HDE image size " + std::to_string(width) + "x" +
                                                std::to_string(height) + " differs from the stored size " +
                                                std::to_string(storedWidth) + "x" +
                                                std::to_string(storedHeight));
    return Result();
}

} // namespace QorLib::Sdk::HdeDecoder
