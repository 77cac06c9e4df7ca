// The library's error record, its exception and the error codes.
#pragma once

#include "BasicStringFormat.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace QorLib {

enum class ErrorCode : std::uint8_t {
    SUCCESS = 0,
    UNKNOWN_ERROR = 1,
    UNKNOWN_EXCEPTION = 2,
    NO_MORE_ITEMS = 3,
    INDEX_OUT_OF_BOUNDS = 4,
    INVALID_ARGUMENT = 5,
    INVALID_FORMAT = 6,
    INVALID_VALUE = 7,
    INVALID_STATE = 8,
    NOT_IMPLEMENTED = 9,
    OPERATION_NOT_SUPPORTED = 10,
    MEMORY_ACCESS_ERROR = 11,
    NOT_FOUND = 12,
    FILE_IO_ERROR = 13,
    MXF_ERROR = 14,
    JSON_ERROR = 15,
    EXR_ERROR = 16,
    TYPE_NOT_SUPPORTED = 17,
    END_OF_LIFE = 18,
    QUICKTIME_ERROR = 19,
};

// Name of a code; "UNKNOWN_ERROR_CODE" for values above the table.
const char* errorCodeText(ErrorCode code) noexcept;

class Result {
public:
    Result() = default;
    Result(ErrorCode code, std::string_view message, std::string_view file, int line);
    Result(const Result&) = default;
    Result(Result&&) = default;
    Result& operator=(const Result&) = default;
    Result& operator=(Result&&) = default;
    virtual ~Result();

    ErrorCode errorCode() const noexcept { return m_code; }
    const char* errorCodeAsText() const noexcept { return errorCodeText(m_code); }
    const char* msg() const noexcept { return m_message.c_str(); }
    const char* file() const noexcept { return m_file.c_str(); }
    int lineNr() const noexcept { return m_line; }

    // "Error CODE in file F:L: "message"", composed once and cached.
    const char* msgText() const;

    explicit operator bool() const noexcept { return m_code == ErrorCode::SUCCESS; }

    bool operator==(const Result& other) const noexcept;
    bool operator!=(const Result& other) const noexcept { return !(*this == other); }

private:
    std::string m_message;
    std::string m_file;
    mutable std::string m_formatted;
    ErrorCode m_code = ErrorCode::SUCCESS;
    std::int32_t m_line = 0;
};

class ErrorValue : public Result, public std::exception {
public:
    explicit ErrorValue(const Result& result) : Result(result) {}
    ErrorValue(ErrorCode code, std::string_view message, std::string_view file, int line)
        : Result(code, message, file, line) {}
    ~ErrorValue() override;
    const char* what() const noexcept override;
};

} // namespace QorLib

// Composes the message with a StringFormat and throws an ErrorValue carrying this file and line.
#define QORLIB_THROW(code, message)                                                                          \
    throw ::QorLib::ErrorValue(                                                                              \
        ::QorLib::Result((code), (::QorLib::StringFormat() << message).str(), __FILE__, __LINE__))
