// The user-defaults database: typed reads and writes of settings keys, with a QSettings
// implementation that keeps value kinds apart and an in-memory one for tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kb {

// A stored value keeps its kind: integer (qlonglong), double, text (QString), data
// (QByteArray) or array (QStringList / QVariantList). A typed read answers none when the
// key holds another kind, so "a key of the wrong kind counts as absent" holds everywhere.
// Implementations are safe to use from several threads: cache maintenance reads the
// retention from its own task.
class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // The stored value of any kind, or none.
    virtual std::optional<QVariant> object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    std::optional<QByteArray> data(const QString& key) const;
    // Text only; numbers are not turned into text.
    std::optional<QString> string(const QString& key) const;
    // An array whose every element is text; any other element makes the whole read none.
    std::optional<QStringList> stringArray(const QString& key) const;
    // An integer, or a double with an integral value in range; text (even digits) is none.
    std::optional<qint64> integer(const QString& key) const;
    // Any finite number; NaN and infinities are none.
    std::optional<double> number(const QString& key) const;

    void setInteger(const QString& key, qint64 value) {
        setObject(key, QVariant::fromValue<qlonglong>(value));
    }
    void setDouble(const QString& key, double value) { setObject(key, QVariant(value)); }
};

// Conversions shared by the typed reads (also used on values read elsewhere).
std::optional<qint64> settingsIntegerValue(const QVariant& value);
std::optional<double> settingsNumberValue(const QVariant& value);

// Thread-safe map in memory; what tests prepare and inspect.
class MemorySettingsBackend : public SettingsBackend {
public:
    std::optional<QVariant> object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    bool contains(const QString& key) const;
    int writeCount() const;

private:
    mutable std::mutex mutex_;
    std::map<QString, QVariant> values_;
    int writes_ = 0;
};

// QSettings file in a CBOR format registered by us: the platform's INI format would hand
// integers back as text and lose single-element lists. Each write is synced at once, so
// a setting is on disk the moment it changes, through a temporary file renamed over the
// old one. A file that does not read back (cut short, empty, random bytes, another CBOR
// type) is moved aside to "<file>.corrupt-<UTC time>" when the backend opens it, with one
// warning in the log, and the settings start from their defaults.
class QSettingsBackend : public SettingsBackend {
public:
    // The application's own file in the user's configuration folder.
    QSettingsBackend();
    // A given file (tests).
    explicit QSettingsBackend(const QString& filePath);
    ~QSettingsBackend() override;

    std::optional<QVariant> object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The database shared by the settings store and cache maintenance. Defaults to a
// QSettingsBackend on first use; tests replace it.
std::shared_ptr<SettingsBackend> standardSettingsBackend();
void setStandardSettingsBackend(std::shared_ptr<SettingsBackend> backend);

} // namespace kb
