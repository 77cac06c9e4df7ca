// A raw frame file's 4096-byte header (format version 3) and its embedded look-LUT block to the clip's
// static metadata, and the header's text conventions.
//
// Header texts are the bytes before the first 0x00 or 0xFF of their fixed-size field, taken as they
// are; a numeric field with all bytes 0xFF is unset.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/ClipSets.h"
#include "Span.h"

#include <ZorvImageSdk/Metadata/Structural/RawHeader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib {

// The text of a header byte field, possibly empty.
std::string arrayToString(ByteSpan field);
// Absent when the text is empty (its first byte is 0x00 or 0xFF).
std::optional<std::string> arrayToOptString(ByteSpan field);
// "-" for an unset value, else its decimal text.
std::string fieldToString(std::uint32_t value);
// Absent for an unset value, else its decimal text.
std::optional<std::string> fieldToOptString(std::uint32_t value);
std::optional<std::string> fieldToOptString(std::uint16_t value);

namespace StaticV3Converter {

// Replaces metadata with the clip's static metadata. hdeDecodedDataType is the HDE header's
// decoded-data type (0 for a plain file); lookLut the embedded look-LUT block (possibly empty);
// frameCount the clip's number of frames.
// Fails with ErrorValue: UNKNOWN_ERROR "Couldn't convert v3 Header into IMetaElement: <SDK message>",
// INVALID_VALUE "Invalid HDE decodedDataType: <n>", the squeeze's and the aspect ratio's own errors,
// and those of the descriptor conversions. A look-LUT block that does not hold together is not an
// error: it is logged as a warning ("Invalid LookData: ...") and no look data is kept.
void toStaticMetadata(const ZorvRawMeta::ZorvFileHeaderV3& header, std::uint8_t hdeDecodedDataType,
                      ByteSpan lookLut, std::uint64_t frameCount, StaticMetadata& metadata);

// "key:value;key:value": a segment without ":" or an empty one ends the list, one starting with ":"
// adds nothing, the value keeps later ":"; nothing is trimmed and repeated keys are kept.
std::vector<Clip::UserInfo> splitKeyValues(std::string_view text);

} // namespace StaticV3Converter

} // namespace QorLib
