// Creates file writers of one output format; held by the sink registry.
#pragma once

#include "Output/IClipFileWriter.h"

#include <memory>
#include <string_view>

namespace QorLib::Output {

class IClipSinkFactory {
public:
    virtual ~IClipSinkFactory() = default;
    // codec is empty when the output offers no codec choice.
    virtual std::unique_ptr<IClipFileWriter> create(std::string_view path, std::string_view codec) const = 0;
    // Never throws.
    virtual bool supports(std::string_view path, std::string_view codec) const = 0;
};

} // namespace QorLib::Output
