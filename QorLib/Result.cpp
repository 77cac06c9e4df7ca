// Error record formatting and comparison.
#include "Result.h"

#include <array>

namespace QorLib {

namespace {
constexpr std::array<const char*, 20> kErrorCodeNames = {
    "SUCCESS",
    "UNKNOWN_ERROR",
    "UNKNOWN_EXCEPTION",
    "NO_MORE_ITEMS",
    "INDEX_OUT_OF_BOUNDS",
    "INVALID_ARGUMENT",
    "INVALID_FORMAT",
    "INVALID_VALUE",
    "INVALID_STATE",
    "NOT_IMPLEMENTED",
    "OPERATION_NOT_SUPPORTED",
    "MEMORY_ACCESS_ERROR",
    "NOT_FOUND",
    "FILE_IO_ERROR",
    "MXF_ERROR",
    "JSON_ERROR",
    "EXR_ERROR",
    "TYPE_NOT_SUPPORTED",
    "END_OF_LIFE",
    "QUICKTIME_ERROR",
};
} // namespace

const char* errorCodeText(ErrorCode code) noexcept {
    const auto index = static_cast<std::size_t>(code);
    return index < kErrorCodeNames.size() ? kErrorCodeNames[index] : "UNKNOWN_ERROR_CODE";
}

Result::Result(ErrorCode code, std::string_view message, std::string_view file, int line)
    : m_message(message), m_file(file), m_code(code), m_line(line) {}

Result::~Result() = default;

const char* Result::msgText() const {
    if (m_code == ErrorCode::SUCCESS)
        return "";
    if (!m_formatted.empty())
        return m_formatted.c_str();
    std::string text = "Error ";
    text += errorCodeAsText();
    if (!m_file.empty()) {
        text += " in file ";
        text += m_file;
        if (m_line != 0) {
            text += ':';
            text += std::to_string(m_line);
        }
    }
    text += ": \"";
    text += m_message;
    text += '"';
    m_formatted = std::move(text);
    return m_formatted.c_str();
}

bool Result::operator==(const Result& other) const noexcept {
    return m_code == other.m_code && m_line == other.m_line && m_message == other.m_message &&
           m_file == other.m_file;
}

ErrorValue::~ErrorValue() = default;

const char* ErrorValue::what() const noexcept {
    try {
        return msgText();
    } catch (...) {
        return "Error UNKNOWN_ERROR: \"out of memory while formatting an error\"";
    }
}

} // namespace QorLib
