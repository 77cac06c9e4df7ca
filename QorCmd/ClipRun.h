// What the modes share per clip: log lines, quoted paths, the unknown-label warning and the end of
// a clip that failed.
#pragma once

#include "Input/IClipSource.h"
#include "Input/MxfSource.h"
#include "Output/IClipFileWriter.h"
#include "QorCmd/OutputStaging.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace QorCmd {

// The MXF clip a source reads, in front of which a decorator may stand (the user's metadata overrides);
// null for other sources.
const QorLib::Input::MxfSource* mxfSourceOf(QorLib::Input::IClipSource* source);

void logInfo(const std::string& message);
void logWarning(const std::string& message);
void logError(const std::string& message);

// A path in double quotes, with quotes and backslashes escaped.
std::string quotedPath(std::string_view path);

// An error's own text: the library's message without its code, source file and line.
std::string errorText(const std::exception& error);

// Warns when an MXF clip's primer pack holds labels the MXF layer cannot interpret, also behind a decorator
// (the user's metadata overrides); other sources and null are passed over.
void checkSourceForUnknownMxfLabels(QorLib::Input::IClipSource* source);

// Refuses (INVALID_FORMAT) an MXF clip that has essence tracks the reader does not serve, naming how many of
// which kind, before anything is written: the output would lack them. `essence` counts picture, data and
// other tracks (outputs that rewrap the clip), `sound` the sound tracks (outputs that take its sound). A clip
// behind a decorator is asked as well; other sources and null are passed over.
void refuseUnreadTracks(QorLib::Input::IClipSource* source, bool essence, bool sound);

// A clip that failed: logs prefix + the error, adds the line to the job's failure reasons, and
// releases an opened writer without leaving its unfinished output file behind as if it were complete.
// Paths of the staging in the error's text are given as the outputs' own.
void failClip(std::string_view prefix, const std::exception& error,
              std::shared_ptr<QorLib::Output::IClipFileWriter>& writer, std::string& errorExitReason,
              const OutputStaging& staging);

} // namespace QorCmd
