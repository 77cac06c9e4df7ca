// Remembered locations (the last source folder, the LUT folder, the player). There is no
// sandbox here, so a record keeps only the absolute path and checks that it still exists.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kb {

class PathRecordService {
public:
    virtual ~PathRecordService() = default;
    // None when the path is not absolute or nothing exists there.
    virtual std::optional<QByteArray> create(const QString& path) const;
    // None when the record is malformed or its location no longer exists.
    virtual std::optional<QString> resolve(const QByteArray& record) const;
    // Access needs no grant on this platform; kept so callers read as on any other.
    virtual bool startAccess(const QString&) const { return false; }
    virtual void stopAccess(const QString&) const {}
};

} // namespace kb
