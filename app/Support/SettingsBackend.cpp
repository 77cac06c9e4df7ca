// Typed settings reads, the in-memory database and the CBOR-backed QSettings database.
#include "Support/SettingsBackend.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace kb {

std::optional<qint64> settingsIntegerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Only a double that is exactly a whole number in range converts, as a number
        // object bridged to an integer would.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 ||
            d >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> settingsNumberValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::Double:
    case QMetaType::Float: {
        // No setting means NaN or an infinity; such a value came from a damaged or hand-edited
        // file and would spread into every computation that uses it.
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return d;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> SettingsBackend::data(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v->toByteArray();
}

std::optional<QString> SettingsBackend::string(const QString& key) const {
    const auto v = object(key);
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<QStringList> SettingsBackend::stringArray(const QString& key) const {
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    if (v->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& element : v->toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

std::optional<qint64> SettingsBackend::integer(const QString& key) const {
    const auto v = object(key);
    return v ? settingsIntegerValue(*v) : std::nullopt;
}

std::optional<double> SettingsBackend::number(const QString& key) const {
    const auto v = object(key);
    return v ? settingsNumberValue(*v) : std::nullopt;
}

// ---- in memory

std::optional<QVariant> MemorySettingsBackend::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void MemorySettingsBackend::setObject(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (!value.isValid())
        values_.erase(key);
    else
        values_[key] = value;
}

void MemorySettingsBackend::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    ++writes_;
    values_.erase(key);
}

bool MemorySettingsBackend::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

int MemorySettingsBackend::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

// ---- QSettings with CBOR

namespace {

// One CBOR map and nothing after it; false for anything else.
bool parseCbor(const QByteArray& bytes, QSettings::SettingsMap& map) {
    QCborStreamReader reader(bytes);
    const QCborValue root = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || !root.isMap() || reader.currentOffset() != bytes.size())
        return false;
    const QCborMap cbor = root.toMap();
    for (auto it = cbor.begin(); it != cbor.end(); ++it) {
        if (!it.key().isString())
            continue;
        map.insert(it.key().toString(), it.value().toVariant());
    }
    return true;
}

bool readCbor(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    return bytes.isEmpty() || parseCbor(bytes, map);
}

QCborValue toCbor(const QVariant& value) {
    // Keep the kinds the typed reads tell apart; QCborValue::fromVariant already maps
    // integers, doubles, texts, bytes and lists to their own CBOR types.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt)
        return QCborValue(value.toLongLong());
    return QCborValue::fromVariant(value);
}

bool writeCbor(QIODevice& device, const QSettings::SettingsMap& map) {
    QCborMap cbor;
    for (auto it = map.begin(); it != map.end(); ++it)
        cbor.insert(it.key(), toCbor(it.value()));
    const QByteArray bytes = cbor.toCborValue().toCbor();
    return device.write(bytes) == bytes.size();
}

QSettings::Format cborFormat() {
    static const QSettings::Format format = QSettings::registerFormat("cbor", readCbor, writeCbor);
    return format;
}

// A settings file that does not read back would load as defaults, and the next change would then
// write a file holding only that one key: every other setting the user had would be lost. Such a
// file is moved aside under a name of its own (one log line says where), so the store starts from
// defaults without destroying it. An empty file counts as damaged: we never write one.
void setAsideIfUnreadable(const QString& filePath) {
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QSettings::SettingsMap map;
    if (!bytes.isEmpty() && parseCbor(bytes, map))
        return;
    const QString stem = filePath + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    if (file.rename(target))
        qWarning().noquote() << "Settings file" << filePath << "could not be read; kept it as" << target
                             << "and started from the default settings";
    else
        qWarning().noquote() << "Settings file" << filePath
                             << "could not be read and could not be moved aside:" << file.errorString();
}

QString defaultSettingsFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Kestrelbay/Kestrelbay.cbor");
}

} // namespace

struct QSettingsBackend::Impl {
    mutable std::mutex mutex;
    std::unique_ptr<QSettings> settings;
};

QSettingsBackend::QSettingsBackend() : QSettingsBackend(defaultSettingsFile()) {}

QSettingsBackend::QSettingsBackend(const QString& filePath) : impl_(std::make_unique<Impl>()) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    setAsideIfUnreadable(filePath);
    impl_->settings = std::make_unique<QSettings>(filePath, cborFormat());
    impl_->settings->setFallbacksEnabled(false);
    // Written to a temporary file and renamed over the old one, so a crash or a full disk during a
    // write never leaves a settings file cut short.
    impl_->settings->setAtomicSyncRequired(true);
}

QSettingsBackend::~QSettingsBackend() = default;

std::optional<QVariant> QSettingsBackend::object(const QString& key) const {
    std::lock_guard lock(impl_->mutex);
    // Pick up writes from other instances on the same file (the pruning task, tests).
    impl_->settings->sync();
    if (!impl_->settings->contains(key))
        return std::nullopt;
    return impl_->settings->value(key);
}

void QSettingsBackend::setObject(const QString& key, const QVariant& value) {
    std::lock_guard lock(impl_->mutex);
    if (!value.isValid())
        impl_->settings->remove(key);
    else
        impl_->settings->setValue(key, value);
    impl_->settings->sync();
}

void QSettingsBackend::remove(const QString& key) {
    std::lock_guard lock(impl_->mutex);
    impl_->settings->remove(key);
    impl_->settings->sync();
}

namespace {

std::mutex standardMutex;
std::shared_ptr<SettingsBackend> standardBackend;

} // namespace

std::shared_ptr<SettingsBackend> standardSettingsBackend() {
    std::lock_guard lock(standardMutex);
    if (!standardBackend)
        standardBackend = std::make_shared<QSettingsBackend>();
    return standardBackend;
}

void setStandardSettingsBackend(std::shared_ptr<SettingsBackend> backend) {
    std::lock_guard lock(standardMutex);
    standardBackend = std::move(backend);
}

} // namespace kb
