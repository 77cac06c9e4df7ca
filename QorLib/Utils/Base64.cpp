// Base64 over the MXF library's encoder and decoder.
#include "Utils/Base64.h"

#include "Result.h"

#include <limits>

#include <zorvmxf/zorvmxf.h>

namespace QorLib {

namespace {
// The MXF library takes signed 32-bit lengths.
constexpr std::size_t kMaxLength = static_cast<std::size_t>(std::numeric_limits<int>::max());
} // namespace

std::string encodeBase64(span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return {};
    if (bytes.size() > kMaxLength / 4 * 3)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Base64: Input data too large (" << bytes.size() << " bytes).");
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int count = 0;
    zorvmxf_encode_base64(bytes.data(), static_cast<int>(bytes.size()), text.data(), &count);
    return text;
}

std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    if (text.empty())
        return {};
    if (text.size() % 4 != 0)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Base64: Input data size is not a multiple of 4.");
    if (text.size() > kMaxLength)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Base64: Input data too large (" << text.size() << " characters).");
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3, 0);
    int count = 0;
    zorvmxf_decode_base64(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                          bytes.data(), &count);
    if (count < 0 || static_cast<std::size_t>(count) > bytes.size())
        count = 0;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

} // namespace QorLib
