// Failure of an image read or write step (a source that is no image, or an encoder or
// bitmap that gives nothing). Write errors of the file system are reported separately.
#pragma once

#include <stdexcept>
#include <string>

namespace kb {

class ImageFileError : public std::runtime_error {
public:
    enum class Code { fileReadCorruptFile, fileWriteUnknown };

    explicit ImageFileError(Code code)
        : std::runtime_error(code == Code::fileReadCorruptFile ? "The image file could not be read"
                                                               : "The image file could not be written"),
          code_(code) {}

    Code code() const { return code_; }

private:
    Code code_;
};

} // namespace kb
