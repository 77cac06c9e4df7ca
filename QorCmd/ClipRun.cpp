// Per-clip helpers shared by the copy, export, verify and process modes.
#include "QorCmd/ClipRun.h"

#include "Input/ClipSourceDecorator.h"
#include "Input/MxfSource.h"
#include "QorCmd/Logger.h"
#include "Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace QorCmd {

namespace {

// The file and line macros expand here, so messages from the three wrappers below all carry this
// helper's position, not their caller's.
void logAt(QorLib::LogLevel level, const std::string& message) {
    qorLibLogger().log(level, message.c_str(), __FILE__, __LINE__);
}

// "1 data track", "2 data tracks".
std::string tracksText(std::uint32_t count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? " track" : " tracks");
}

} // namespace

// Decorators may be nested, so the loop unwraps until something else is reached. A null source
// needs no check of its own: dynamic_cast of null yields null, which ends the loop and is
// returned. The result is borrowed and lives no longer than the source chain.
const QorLib::Input::MxfSource* mxfSourceOf(QorLib::Input::IClipSource* source) {
    while (const auto* decorator = dynamic_cast<const QorLib::Input::ClipSourceDecorator*>(source))
        source = &decorator->decorated();
    return dynamic_cast<const QorLib::Input::MxfSource*>(source);
}

void logInfo(const std::string& message) {
    logAt(QorLib::LogLevel::Info, message);
}

void logWarning(const std::string& message) {
    logAt(QorLib::LogLevel::Warning, message);
}

void logError(const std::string& message) {
    logAt(QorLib::LogLevel::Error, message);
}

// Works byte by byte, which is fine for UTF-8 because neither escaped character occurs inside a
// multi-byte sequence. For example, a"b\c becomes "a\"b\\c" including the outer quotes.
std::string quotedPath(std::string_view path) {
    std::string text = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

// The cast goes sideways from std::exception to the library's error type, so it depends on the
// object's real type; other exceptions fall back to what().
std::string errorText(const std::exception& error) {
    const auto* value = dynamic_cast<const QorLib::ErrorValue*>(&error);
    return value ? value->msg() : error.what();
}

void checkSourceForUnknownMxfLabels(QorLib::Input::IClipSource* source) {
    const QorLib::Input::MxfSource* mxf = mxfSourceOf(source);
    if (mxf == nullptr)
        return;
    const std::vector<std::string> labels = mxf->unknownMxfLabels();
    if (labels.empty())
        return;
    std::string message = "The MXF Primer Pack in\n" + std::string(source->path()) +
                          " contains following unknown universal labels that cannot be interpreted:\n";
    for (const std::string& label : labels)
        message += "\t" + label + "\n";
    message += "Please make sure you are using the latest version of the software greater 1.0.0.\n"
               "If you intend to proceed at own risk, processing relevant metadata or other important MXF "
               "structures might get lost.";
    logWarning(message);
}

// Both flags false means nothing is refused, whatever the clip holds. With only `sound` set,
// unread picture, data and other tracks pass silently, since such an output does not carry them.
void refuseUnreadTracks(QorLib::Input::IClipSource* source, bool essence, bool sound) {
    const QorLib::Input::MxfSource* mxf = mxfSourceOf(source);
    if (mxf == nullptr)
        return;
    const QorLib::Input::MxfUnreadTracks unread = mxf->unreadTracks();
    std::vector<std::string> parts;
    if (essence && unread.picture != 0)
        parts.push_back(tracksText(unread.picture, "picture") + " besides the first");
    if (sound && unread.sound != 0)
        parts.push_back(tracksText(unread.sound, "sound") + " of a kind not read");
    if (essence && unread.data != 0)
        parts.push_back(tracksText(unread.data, "data"));
    if (essence && unread.other != 0)
        parts.push_back(tracksText(unread.other, "other"));
    if (parts.empty())
        return;
    std::string list;
    // The last part is joined with " and ", earlier ones with commas. For three parts, i = 1 gives
    // ", " and i = 2 gives " and ", as in "1 picture track besides the first, 2 data tracks and 1
    // other track".
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    QORLIB_THROW(QorLib::ErrorCode::INVALID_FORMAT, "Clip " << source->path()
                                                            << " has tracks its output cannot hold: " << list
                                                            << "; nothing was written.");
}

// The text comes from what(), not errorText(), so the log and the failure reasons keep the error's
// full form. Each failure adds one line to `errorExitReason`, so several failed clips accumulate
// there.
void failClip(std::string_view prefix, const std::exception& error,
              std::shared_ptr<QorLib::Output::IClipFileWriter>& writer, std::string& errorExitReason,
              const OutputStaging& staging) {
    const std::string message = staging.userText(std::string(prefix) + error.what());
    logError(message);
    errorExitReason += message + "\n";
    // Without an open writer no file is removed, so whatever already stands at the output path
    // survives.
    if (!writer || !writer->isOpen())
        return;
    // Some writers finish their file when released; an output file of a failed clip must not stay
    // behind looking complete. Folders (dump directories, frame patterns) keep what was written.
    const std::filesystem::path output(writer->path());
    // The path had to be copied before this, as the writer may be destroyed here. Removal must
    // follow the release, otherwise a writer that finishes its file on release could write it
    // after the deletion. The error_code overloads keep a failed cleanup from throwing over the
    // failure already reported.
    writer.reset();
    std::error_code ignored;
    if (std::filesystem::is_regular_file(output, ignored))
        std::filesystem::remove(output, ignored);
}

} // namespace QorCmd
