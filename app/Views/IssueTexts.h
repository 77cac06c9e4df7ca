// Texts the sidebar and the issue list share about a session's issues.
#pragma once

#include "Models/ClipModels.h"

#include <QString>

#include <string>
#include <vector>

namespace kb::issues {

// A clip has notes when it carries warnings or colour warnings.
inline bool hasNotes(const ClipMetadata& clip) {
    return !clip.warnings.empty() || !clip.colorInfo.colorWarnings.empty();
}

// Its warnings, then its colour warnings.
inline std::vector<std::string> notesOf(const ClipMetadata& clip) {
    std::vector<std::string> notes = clip.warnings;
    notes.insert(notes.end(), clip.colorInfo.colorWarnings.begin(), clip.colorInfo.colorWarnings.end());
    return notes;
}

// The last component of `path` read as a file path: trailing slashes do not count, "/" stays "/".
// For several paths joined by ", " this is the last file's name.
inline QString lastPathComponent(const std::string& path) {
    std::string_view view(path);
    while (view.size() > 1 && view.back() == '/')
        view.remove_suffix(1);
    if (view == "/")
        return QStringLiteral("/");
    const auto slash = view.rfind('/');
    return QString::fromStdString(
        std::string(slash == std::string_view::npos ? view : view.substr(slash + 1)));
}

// "<count> excluded", the proxies figure.
inline QString proxiesExcluded(std::int64_t count) {
    return QString::number(count) + QStringLiteral(" excluded");
}

} // namespace kb::issues
