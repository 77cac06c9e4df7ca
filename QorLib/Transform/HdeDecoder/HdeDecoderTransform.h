// The HDE decoder transform: its identity, its factory and the mapping of HDE codings to what they decode to.
#pragma once

#include <CodexHde/HdeDecoder.h>
#include <ZorvImageSdk/Result.h>
#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>
#include <ZorvImageSdk/Types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib::Sdk::HdeDecoder {

// The factory for chain slot 0: takes an HDE-coded picture description and announces the unpacked
// 16-bit raw picture that the SDK's raw decoder reads next.
ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory> makeFactory();

// Registry key and abstraction identity of the HDE decoder ("49988590-1452-11eb-adc1-0242ac120001").
const ZorvImageSdk::Types::UUID& hdeDecoderTransformId();

// The SDK coding text of the uncompressed picture an HDE coding decodes to. Throws INVALID_VALUE
// "Invalid essence coding for HDE transform: <text>" for any coding that is not HDE.
std::string preCompressedEssence(std::string_view codingText);

// The decoder library's native image index of an HDE coding text: 0 12-bit, 1 12-bit reverse,
// 2 13-bit. Throws like preCompressedEssence.
std::uint32_t nativeImageIndex(std::string_view codingText);

// The output size of the frame a decoder context holds, once its coded size equals the stored size
// that the raw decoder after this transform reads; otherwise a failed result, the library's texts
// led by errorPrefix.
ZorvImageSdk::Result decodedOutputSize(codex_hde_decode_ctx* context, std::uint32_t outputImageType,
                                       std::uint64_t storedWidth, std::uint64_t storedHeight,
                                       std::string_view errorPrefix, std::size_t& outputSize);

} // namespace QorLib::Sdk::HdeDecoder
