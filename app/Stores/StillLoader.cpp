// Still loading for the clip views: scaled JPEG decode on a worker thread, LUT or display
// transform applied to the decoded pixels, the answer posted back to the GUI thread.
#include "Stores/StillLoader.h"

#include "Services/Stills/LUTPreviewRenderer.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace kb::StillLoader {

QString loadKey(const QString& path, const std::optional<std::string>& lutPath,
                const ClipColorInfo& colorInfo) {
    return path + QLatin1Char('|') + QString::fromStdString(lutPath.value_or(std::string())) +
           QLatin1Char('|') + QString::fromStdString(colorInfo.displayName()) + QLatin1Char('|') +
           QString::fromStdString(colorInfo.appliedConversion.value_or(std::string()));
}

QImage load(const StillLoadRequest& request) {
    QImageReader reader(request.path);
    reader.setAutoTransform(true);
    if (request.decodeSize.isValid() && !request.decodeSize.isEmpty()) {
        // JPEG decodes at a fraction of its size for a fraction of the work; a thumbnail never needs
        // more pixels than it shows.
        const QSize full = reader.size();
        if (full.isValid() &&
            (full.width() > request.decodeSize.width() || full.height() > request.decodeSize.height()))
            reader.setScaledSize(full.scaled(request.decodeSize, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    const QImage still = reader.read();
    if (still.isNull())
        return {};
    return LUTPreviewRenderer::withLook(still, request.lutPath, request.colorInfo);
}

void loadAsync(QObject* receiver, StillLoadRequest request, std::function<void(QImage)> done) {
    QPointer<QObject> target(receiver);
    QThreadPool::globalInstance()->start([target, request = std::move(request), done = std::move(done)] {
        QImage image = load(request);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, image = std::move(image), done] {
                if (target)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kb::StillLoader
