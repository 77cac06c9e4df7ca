// A clip sink that writes files under a path or path pattern.
#pragma once

#include "Output/IClipSink.h"

#include <string_view>

namespace QorLib::Output {

class IClipFileWriter : public IClipSink {
public:
    ~IClipFileWriter() override = default;
    // Used by the next open.
    virtual void setPath(std::string_view path) = 0;
    virtual std::string_view path() const = 0;
};

} // namespace QorLib::Output
