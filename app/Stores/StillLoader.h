// Loading a clip's still off the GUI thread: decoded at the size it is shown at, then given its
// colour treatment (the clip's .cube LUT, else the log/RAW display transform, else unchanged).
#pragma once

#include "Models/ClipModels.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace kb {

struct StillLoadRequest {
    QString path;
    std::optional<std::string> lutPath;
    ClipColorInfo colorInfo;
    // Decode no larger than this (fitted, proportions kept); empty: the file's own size.
    QSize decodeSize;
};

namespace StillLoader {

// What a still's treatment depends on: path, LUT path, colour name and applied conversion. A
// change of any of them calls for a new load; the frame values do not.
QString loadKey(const QString& path, const std::optional<std::string>& lutPath,
                const ClipColorInfo& colorInfo);

// The treated still; a null image when the file cannot be read as an image. Thread-safe.
QImage load(const StillLoadRequest& request);

// Runs load() on a worker thread and hands the result to `done` on the GUI thread, unless
// `receiver` is gone by then.
void loadAsync(QObject* receiver, StillLoadRequest request, std::function<void(QImage)> done);

} // namespace StillLoader

} // namespace kb
