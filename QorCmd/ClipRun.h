// What the modes share per clip: log lines, quoted paths, the unknown-label warning and the end of
// a clip that failed.
#pragma once

#include "Input/IClipSource.h"
#include "Output/IClipFileWriter.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace QorCmd {

void logInfo(const std::string& message);
void logWarning(const std::string& message);
void logError(const std::string& message);

// A path in double quotes, with quotes and backslashes escaped.
std::string quotedPath(std::string_view path);

// Warns when an MXF clip's primer pack holds labels the MXF layer cannot interpret; other sources
// and null are passed over.
void checkSourceForUnknownMxfLabels(QorLib::Input::IClipSource* source);

// A clip that failed: logs prefix + the error, adds the line to the job's failure reasons, and
// releases an opened writer without leaving its unfinished output file behind as if it were complete.
void failClip(std::string_view prefix, const std::exception& error,
              std::shared_ptr<QorLib::Output::IClipFileWriter>& writer, std::string& errorExitReason);

} // namespace QorCmd
