// Turns a failed file write into an error: a full disk must never look like a finished file.
#pragma once

#include "Output/FileWriter.h"
#include "Result.h"

namespace QorLib::Output {

inline void throwIfFailed(const FileWriter& writer) {
    if (!writer.good())
        throw ErrorValue(writer.lastError());
}

} // namespace QorLib::Output
