// Path records: a versioned line with the absolute path.
#include "Support/PathRecord.h"

#include <QFileInfo>

namespace kb {

namespace {
const QByteArray recordTag = QByteArrayLiteral("kbpath1\n");
}

std::optional<QByteArray> PathRecordService::create(const QString& path) const {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.exists())
        return std::nullopt;
    return recordTag + QFileInfo(path).absoluteFilePath().toUtf8();
}

std::optional<QString> PathRecordService::resolve(const QByteArray& record) const {
    if (!record.startsWith(recordTag))
        return std::nullopt;
    const QString path = QString::fromUtf8(record.mid(recordTag.size()));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace kb
