// Failures that the still strategies raise themselves (the others pass on the errors of the
// tools, the file system and the frame grab unchanged).
#pragma once

#include <stdexcept>
#include <string>

namespace kb {

class StillError : public std::runtime_error {
public:
    enum class Code { executableNotLoadable, fileReadUnknown };

    StillError(Code code, const std::string& description) : std::runtime_error(description), code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace kb
