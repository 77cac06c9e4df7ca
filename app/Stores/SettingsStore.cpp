// Settings store: loading, persisting, presets, LUT menu, player, logo and last source.
#include "Stores/SettingsStore.h"

#include "Services/Tools/CacheMaintenanceService.h"
#include "Support/JsonCoding.h"

#include "Support/NaturalOrder.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace kb {

namespace {

namespace key {
// Keeps the user's settings as typed fields and mirrors them in a key-value backend under the
// names below. The constructor fills in missing services and loads everything once; after that a
// setter announces the new value, assigns the field and, in most cases, writes it to the backend.
// Compound values such as presets and field visibility are stored as JSON bytes. Folder and
// application choices are kept as a path plus an access record, and the record is preferred when
// the location is needed. Changing a key's text makes values stored under the old one unreachable.
const QString lastSourceBookmark = QStringLiteral("lastSourceBookmark");
const QString lastSourcePath = QStringLiteral("lastSourcePath");
const QString stillsPerClip = QStringLiteral("settings.stillsPerClip");
const QString outerStillOffsetSeconds = QStringLiteral("settings.outerStillOffsetSeconds");
const QString scanDepth = QStringLiteral("settings.scanDepth");
const QString colorConversion = QStringLiteral("settings.colorConversion");
const QString reportTheme = QStringLiteral("settings.reportTheme");
const QString reportOrientation = QStringLiteral("settings.reportOrientation");
const QString contactSheetTheme = QStringLiteral("settings.contactSheetTheme");
const QString contactSheetOrientation = QStringLiteral("settings.contactSheetOrientation");
const QString reportName = QStringLiteral("settings.reportName");
const QString reportDescription = QStringLiteral("settings.reportDescription");
const QString project = QStringLiteral("settings.project");
const QString director = QStringLiteral("settings.director");
const QString dop = QStringLiteral("settings.dop");
const QString dit = QStringLiteral("settings.dit");
const QString reportNotes = QStringLiteral("settings.reportNotes");
const QString logoPath = QStringLiteral("settings.logoPath");
const QString lutFolderPath = QStringLiteral("settings.lutFolderPath");
const QString lutFolderBookmark = QStringLiteral("settings.lutFolderBookmark");
const QString playerAppPath = QStringLiteral("settings.playerAppPath");
const QString playerAppBookmark = QStringLiteral("settings.playerAppBookmark");
const QString cacheRetentionDays = QStringLiteral("settings.cacheRetentionDays");
const QString disabledProviderIDs = QStringLiteral("settings.rawSDK.disabledProviderIDs");
const QString metadataVisibility = QStringLiteral("settings.metadataVisibility");
const QString productionPresets = QStringLiteral("settings.productionPresets");
const QString productionPreset = QStringLiteral("settings.productionPreset");
const QString selectedPresetID = QStringLiteral("settings.productionPresets.selectedID");
} // namespace key

// The same bounds apply when the value is loaded and when it is stored, so an edited or outdated
// entry cannot lead to pruning with a value outside 1 to 365.
constexpr qint64 shortestRetentionDays = 1;
constexpr qint64 longestRetentionDays = 365;

template <class E> QString rawText(E value) {
    return QString::fromUtf8(rawValue(value).data(), rawValue(value).size());
}

// Absent and unknown texts both give nullopt, so callers add their default with a single
// value_or().
template <class E> std::optional<E> fromText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return enumFromRaw<E>(text->toStdString());
}

std::optional<nlohmann::json> parseJson(const std::optional<QByteArray>& bytes) {
    if (!bytes)
        return std::nullopt;
    // The last argument turns exceptions off; broken JSON comes back as a discarded value and is
    // reported as nullopt, so a damaged entry cannot stop the store from loading.
    auto json = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

QByteArray toBytes(const nlohmann::json& json) {
    const std::string text = json.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Every service the caller left out is replaced before load() runs, because load() uses the
// backend without a check and may need the path records and the support folder to move the logo. A
// new service used while loading needs its fallback above that call.
SettingsStore::SettingsStore(SettingsStoreEnvironment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
    if (!env_.defaults)
        env_.defaults = standardSettingsBackend();
    if (!env_.pathRecords)
        env_.pathRecords = std::make_shared<PathRecordService>();
    if (!env_.openPanel)
        env_.openPanel = std::make_shared<CancellingOpenPanel>();
    if (!env_.pruneCaches)
        env_.pruneCaches = [](std::int64_t days) {
            CacheMaintenanceService::pruneDefaultCacheInBackground(days);
        };
    if (!env_.applicationSupportFolder)
        env_.applicationSupportFolder = []() -> std::optional<QString> {
            // The platform's folder itself; the logo folder adds "Kestrelbay/Branding".
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            if (folder.isEmpty())
                return std::nullopt;
            return folder;
        };
    load();
}

SettingsStore::~SettingsStore() = default;

// Assigns the fields directly instead of calling the setters, so reading the settings emits no
// change signals and writes nothing back. The logo step at the end is the exception, as it goes
// through setLogoPath().
void SettingsStore::load() {
    SettingsBackend& d = *env_.defaults;
    lastSourceBookmark_ = d.data(key::lastSourceBookmark);
    lastSourcePath_ = d.string(key::lastSourcePath);
    // An absent value becomes 3, while a stored 0 or negative number is raised to 1.
    stillsPerClip_ = std::max<qint64>(1, d.integer(key::stillsPerClip).value_or(3));
    outerStillOffsetSeconds_ = d.number(key::outerStillOffsetSeconds).value_or(0.0);
    scanDepth_ = [&] {
        const auto text = d.string(key::scanDepth);
        // A text that names no known depth is treated like an absent one and gives balanced.
        const auto depth = text ? scanDepthFromRaw(text->toStdString()) : std::nullopt;
        return depth.value_or(ScanDepth::balanced);
    }();
    colorConversion_ = d.string(key::colorConversion).value_or(QStringLiteral("Auto"));
    reportTheme_ = fromText<ReportTheme>(d.string(key::reportTheme)).value_or(ReportTheme::dark);
    reportOrientation_ =
        fromText<ReportOrientation>(d.string(key::reportOrientation)).value_or(ReportOrientation::portrait);
    contactSheetTheme_ = fromText<ReportTheme>(d.string(key::contactSheetTheme)).value_or(ReportTheme::dark);
    // Only the exact text "Portrait" selects portrait. Anything else, including an absent value,
    // means landscape, which is the opposite default from the report's orientation above.
    contactSheetOrientation_ = d.string(key::contactSheetOrientation) == QStringLiteral("Portrait")
                                   ? ReportOrientation::portrait
                                   : ReportOrientation::landscape;
    reportName_ = d.string(key::reportName).value_or(QString());
    reportDescription_ = d.string(key::reportDescription).value_or(QString());
    project_ = d.string(key::project).value_or(QString());
    director_ = d.string(key::director).value_or(QString());
    dop_ = d.string(key::dop).value_or(QString());
    dit_ = d.string(key::dit).value_or(QString());
    reportNotes_ = d.string(key::reportNotes).value_or(QString());
    logoPath_ = d.string(key::logoPath);
    lutFolderPath_ = d.string(key::lutFolderPath);
    lutFolderBookmark_ = d.data(key::lutFolderBookmark);
    playerAppPath_ = d.string(key::playerAppPath);
    playerAppBookmark_ = d.data(key::playerAppBookmark);
    // An absent value becomes 30 days; a stored 0 is raised to 1 and a stored 1000 is lowered to
    // 365.
    cacheRetentionDays_ = std::clamp<qint64>(d.integer(key::cacheRetentionDays).value_or(30),
                                             shortestRetentionDays, longestRetentionDays);
    disabledSDKProviderIDs_.clear();
    if (const auto ids = d.stringArray(key::disabledProviderIDs))
        for (const QString& id : *ids)
            disabledSDKProviderIDs_.insert(id.toStdString());

    // The defaults are in place first, so an absent or undecodable entry leaves a complete set
    // behind.
    metadataVisibility_ = MetadataVisibilitySettings::defaults();
    if (const auto json = parseJson(d.data(key::metadataVisibility)))
        if (auto loaded = MetadataVisibilitySettings::fromJson(*json))
            metadataVisibility_ = std::move(*loaded);

    // The stored list is read element by element: one preset that does not decode (a hand
    // edit, a newer version) must not make the store fall back to a default list, which
    // the next change would then write over every stored preset.
    productionPresets_.clear();
    if (const auto json = parseJson(d.data(key::productionPresets)))
        if (auto list = decodeProductionPresetsLeniently(*json))
            productionPresets_ = std::move(*list);
    // The key for a single preset is consulted only when the list yielded nothing, so it can never
    // override stored presets.
    if (productionPresets_.empty())
        if (const auto json = parseJson(d.data(key::productionPreset)))
            if (auto single = ProductionPreset::fromJson(*json))
                productionPresets_.push_back(std::move(*single));
    // From here on the list has at least one entry, which the front() call below relies on.
    if (productionPresets_.empty())
        productionPresets_.push_back(ProductionPreset{});
    // The first preset is the starting choice. The stored id replaces it only if it parses and
    // belongs to a loaded preset, so the selection never points at a preset that was not loaded.
    selectedProductionPresetID_ = productionPresets_.front().id;
    if (const auto text = d.string(key::selectedPresetID))
        if (const auto id = Uuid::parse(text->toStdString()))
            if (std::any_of(productionPresets_.begin(), productionPresets_.end(),
                            [&](const ProductionPreset& p) { return p.id == *id; }))
                selectedProductionPresetID_ = *id;

    // Runs last because it reads the loaded logo path and may store a new one.
    migrateLogoToManagedStorageIfNeeded();
}

// ---- persistence helpers

void SettingsStore::writeOptional(const QString& k, const std::optional<QString>& value) {
    // No value removes the key instead of storing an empty one, so the next load sees it as absent
    // again.
    if (value)
        env_.defaults->setObject(k, *value);
    else
        env_.defaults->remove(k);
}

void SettingsStore::writeOptional(const QString& k, const std::optional<QByteArray>& value) {
    if (value)
        env_.defaults->setObject(k, *value);
    else
        env_.defaults->remove(k);
}

// The signals go out before the assignment: a slot gets the new value as argument, while the
// store's field still holds the old one. The value is moved from at the end, so it must be a
// modifiable variable, and code after the macro has to read the field instead. It expands to
// several statements and cannot be the unbraced body of an if.
#define KB_ASSIGN(field, signal, value)                                                                      \
    emit aboutToChange();                                                                                    \
    emit signal(value);                                                                                      \
    field = std::move(value)

// Unlike most setters, this one and the next change only the field; rememberSource() does the
// writing.
void SettingsStore::setLastSourceBookmark(std::optional<QByteArray> value) {
    KB_ASSIGN(lastSourceBookmark_, lastSourceBookmarkChanged, value);
}

void SettingsStore::setLastSourcePath(std::optional<QString> value) {
    KB_ASSIGN(lastSourcePath_, lastSourcePathChanged, value);
}

void SettingsStore::setStillsPerClip(qint64 value) {
    KB_ASSIGN(stillsPerClip_, stillsPerClipChanged, value);
    env_.defaults->setInteger(key::stillsPerClip, stillsPerClip_);
}

void SettingsStore::setOuterStillOffsetSeconds(double value) {
    KB_ASSIGN(outerStillOffsetSeconds_, outerStillOffsetSecondsChanged, value);
    env_.defaults->setDouble(key::outerStillOffsetSeconds, outerStillOffsetSeconds_);
}

void SettingsStore::setScanDepth(ScanDepth value) {
    KB_ASSIGN(scanDepth_, scanDepthChanged, value);
    env_.defaults->setObject(key::scanDepth, QString::fromUtf8(rawValue(scanDepth_).data()));
}

void SettingsStore::setColorConversion(const QString& value) {
    // The macro moves from its argument, which a const reference does not allow, so it gets a
    // copy.
    QString copy = value;
    KB_ASSIGN(colorConversion_, colorConversionChanged, copy);
    env_.defaults->setObject(key::colorConversion, colorConversion_);
}

void SettingsStore::setReportTheme(ReportTheme value) {
    KB_ASSIGN(reportTheme_, reportThemeChanged, value);
    env_.defaults->setObject(key::reportTheme, rawText(reportTheme_));
}

void SettingsStore::setReportOrientation(ReportOrientation value) {
    KB_ASSIGN(reportOrientation_, reportOrientationChanged, value);
    env_.defaults->setObject(key::reportOrientation, rawText(reportOrientation_));
}

void SettingsStore::setContactSheetTheme(ReportTheme value) {
    KB_ASSIGN(contactSheetTheme_, contactSheetThemeChanged, value);
    env_.defaults->setObject(key::contactSheetTheme, rawText(contactSheetTheme_));
}

void SettingsStore::setContactSheetOrientation(ReportOrientation value) {
    KB_ASSIGN(contactSheetOrientation_, contactSheetOrientationChanged, value);
    env_.defaults->setObject(key::contactSheetOrientation, rawText(contactSheetOrientation_));
}

// Generates the setters for the plain text settings, which differ only in field, signal and key.
// As in setColorConversion(), a copy is handed to the assignment and the field is what gets
// stored.
#define KB_TEXT_SETTER(Setter, field, signal, k)                                                             \
    void SettingsStore::Setter(const QString& value) {                                                       \
        QString copy = value;                                                                                \
        KB_ASSIGN(field, signal, copy);                                                                      \
        env_.defaults->setObject(k, field);                                                                  \
    }

KB_TEXT_SETTER(setReportName, reportName_, reportNameChanged, key::reportName)
KB_TEXT_SETTER(setReportDescription, reportDescription_, reportDescriptionChanged, key::reportDescription)
KB_TEXT_SETTER(setProject, project_, projectChanged, key::project)
KB_TEXT_SETTER(setDirector, director_, directorChanged, key::director)
KB_TEXT_SETTER(setDop, dop_, dopChanged, key::dop)
KB_TEXT_SETTER(setDit, dit_, ditChanged, key::dit)
KB_TEXT_SETTER(setReportNotes, reportNotes_, reportNotesChanged, key::reportNotes)

#undef KB_TEXT_SETTER

void SettingsStore::setLogoPath(std::optional<QString> value) {
    KB_ASSIGN(logoPath_, logoPathChanged, value);
    writeOptional(key::logoPath, logoPath_);
}

void SettingsStore::setLutFolderPath(std::optional<QString> value) {
    KB_ASSIGN(lutFolderPath_, lutFolderPathChanged, value);
    writeOptional(key::lutFolderPath, lutFolderPath_);
}

void SettingsStore::setLutFolderBookmark(std::optional<QByteArray> value) {
    KB_ASSIGN(lutFolderBookmark_, lutFolderBookmarkChanged, value);
    writeOptional(key::lutFolderBookmark, lutFolderBookmark_);
}

void SettingsStore::setPlayerAppPath(std::optional<QString> value) {
    KB_ASSIGN(playerAppPath_, playerAppPathChanged, value);
    writeOptional(key::playerAppPath, playerAppPath_);
}

void SettingsStore::setPlayerAppBookmark(std::optional<QByteArray> value) {
    KB_ASSIGN(playerAppBookmark_, playerAppBookmarkChanged, value);
    writeOptional(key::playerAppBookmark, playerAppBookmark_);
}

void SettingsStore::setCacheRetentionDays(qint64 value) {
    KB_ASSIGN(cacheRetentionDays_, cacheRetentionDaysChanged, value);
    // The field keeps the number as it was passed, while storing and pruning use the bounded one:
    // 0 is stored as 1 and 1000 as 365. Each call also starts a pruning run, even if the number
    // has not changed.
    const qint64 clamped = std::clamp(cacheRetentionDays_, shortestRetentionDays, longestRetentionDays);
    env_.defaults->setInteger(key::cacheRetentionDays, clamped);
    env_.pruneCaches(clamped);
}

void SettingsStore::setDisabledSDKProviderIDs(std::set<std::string> value) {
    KB_ASSIGN(disabledSDKProviderIDs_, disabledSDKProviderIDsChanged, value);
    // std::set orders by UTF-8 bytes, which is the order of the texts' code points.
    QStringList sorted;
    for (const std::string& id : disabledSDKProviderIDs_)
        sorted.append(QString::fromStdString(id));
    env_.defaults->setObject(key::disabledProviderIDs, sorted);
}

// The visibility is always stored as a whole, so changing a single field rewrites the complete
// entry.
void SettingsStore::setMetadataVisibility(MetadataVisibilitySettings value) {
    KB_ASSIGN(metadataVisibility_, metadataVisibilityChanged, value);
    saveMetadataVisibility();
}

// All preset edits end up here with a complete new list, which is announced once and then written
// in full.
void SettingsStore::setProductionPresets(std::vector<ProductionPreset> value) {
    KB_ASSIGN(productionPresets_, productionPresetsChanged, value);
    saveProductionPresets();
}

void SettingsStore::setSelectedProductionPresetID(const Uuid& value) {
    // Besides giving the macro something to move from, the copy makes the value independent of the
    // caller's reference, which may point into the preset list itself.
    Uuid copy = value;
    KB_ASSIGN(selectedProductionPresetID_, selectedProductionPresetIDChanged, copy);
    env_.defaults->setObject(key::selectedPresetID,
                             QString::fromStdString(selectedProductionPresetID_.toString()));
}

#undef KB_ASSIGN

void SettingsStore::saveMetadataVisibility() {
    env_.defaults->setObject(key::metadataVisibility, toBytes(toJson(metadataVisibility_)));
}

void SettingsStore::saveProductionPresets() {
    env_.defaults->setObject(key::productionPresets, toBytes(encodeProductionPresets(productionPresets_)));
}

// ---- RAW providers and field visibility

RawMetadataProviderSettings SettingsStore::rawMetadataProviderSettings() const {
    return RawMetadataProviderSettings{disabledSDKProviderIDs_, {}};
}

// What is stored is the set of disabled providers, so enabling means removing the id, and a
// provider never mentioned is enabled. The edit is made on a copy and handed to the setter, so
// that observers are told and the result is stored.
void SettingsStore::setSDKProvider(const std::string& providerID, bool enabled) {
    std::set<std::string> ids = disabledSDKProviderIDs_;
    if (enabled)
        ids.erase(providerID);
    else
        ids.insert(providerID);
    setDisabledSDKProviderIDs(std::move(ids));
}

void SettingsStore::setMetadataField(MetadataDisplayField field, MetadataDisplayTarget target, bool visible) {
    // Edited as a copy, because changing the field in place would bypass the signals and the write
    // in the setter.
    MetadataVisibilitySettings copy = metadataVisibility_;
    copy.setVisible(visible, field, target);
    setMetadataVisibility(std::move(copy));
}

void SettingsStore::resetMetadataVisibility() {
    setMetadataVisibility(MetadataVisibilitySettings::defaults());
}

// ---- production presets

ProductionPreset SettingsStore::productionPreset() const {
    // Returns the first preset with the selected id. If none matches, the first preset in the list
    // stands in, and an empty list gives a default one, so callers always get a usable preset.
    for (const ProductionPreset& p : productionPresets_)
        if (p.id == selectedProductionPresetID_)
            return p;
    if (!productionPresets_.empty())
        return productionPresets_.front();
    return ProductionPreset{};
}

void SettingsStore::setProductionPreset(const ProductionPreset& value) {
    std::vector<ProductionPreset> list = productionPresets_;
    const auto it = std::find_if(list.begin(), list.end(), [&](const ProductionPreset& p) {
        return p.id == selectedProductionPresetID_;
    });
    // Replacing leaves the selection as it is, so the new value has to carry the selected id; with
    // a different one the selection would no longer find it.
    if (it != list.end()) {
        *it = value;
        setProductionPresets(std::move(list));
        return;
    }
    // No preset has the selected id, so the value is added and selected. The list is set first, so
    // that the selection always refers to a preset already in it.
    list.push_back(value);
    setProductionPresets(std::move(list));
    setSelectedProductionPresetID(value.id);
}

void SettingsStore::addProductionPreset() {
    ProductionPreset preset;
    // The number comes from the size of the list, not from existing names: with two presets the
    // new one is called "Production preset 3".
    preset.name = QStringLiteral("Production preset %1").arg(productionPresets_.size() + 1).toStdString();
    std::vector<ProductionPreset> list = productionPresets_;
    list.push_back(preset);
    setProductionPresets(std::move(list));
    setSelectedProductionPresetID(preset.id);
}

void SettingsStore::duplicateSelectedProductionPreset() {
    ProductionPreset copy = productionPreset();
    // The copy needs its own id, since look-ups stop at the first match and would otherwise keep
    // returning the original.
    copy.id = Uuid::random();
    copy.name += " Copy";
    std::vector<ProductionPreset> list = productionPresets_;
    list.push_back(copy);
    setProductionPresets(std::move(list));
    setSelectedProductionPresetID(copy.id);
}

// Never leaves the list empty. The last remaining preset is reset to defaults instead of removed;
// otherwise every preset with the selected id goes, and the selection moves to the first one left.
void SettingsStore::deleteSelectedProductionPreset() {
    if (productionPresets_.size() <= 1) {
        resetProductionPreset();
        return;
    }
    std::vector<ProductionPreset> list;
    for (const ProductionPreset& p : productionPresets_)
        if (p.id != selectedProductionPresetID_)
            list.push_back(p);
    if (list.empty()) {
        // Every stored preset carried the selected id: keep one, reset to the defaults
        // under that id, so the list is never empty and the selection stays valid.
        resetProductionPreset();
        std::vector<ProductionPreset> single{productionPreset()};
        setProductionPresets(std::move(single));
        return;
    }
    setProductionPresets(std::move(list));
    // Checked against the list as it is after the change: a selection that already names a
    // remaining preset is kept.
    if (std::none_of(productionPresets_.begin(), productionPresets_.end(),
                     [&](const ProductionPreset& p) { return p.id == selectedProductionPresetID_; }))
        setSelectedProductionPresetID(productionPresets_.front().id);
}

// The default preset takes over the selected id, so setProductionPreset() replaces the selected
// entry in its position and the selection stays valid.
void SettingsStore::resetProductionPreset() {
    ProductionPreset preset;
    preset.id = selectedProductionPresetID_;
    setProductionPreset(preset);
}

// ---- LUT menu

namespace {

// Written in lower case because the file suffix is lowered before the comparison, so "Look.CUBE"
// is found too.
const QStringList lutExtensions{QStringLiteral("cube"), QStringLiteral("3dl"), QStringLiteral("lut")};

// Builds one menu level and calls itself for each subfolder. The visited set is shared by the
// whole walk, so a folder reachable by two routes appears only under the one reached first.
LUTMenuGroup scanFolder(const QString& folder, std::unordered_set<std::string>& visited) {
    LUTMenuGroup group;
    group.name = QFileInfo(folder).fileName();
    group.path = folder;
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    QCollator collator = naturalOrderCollator();
    // The directory is read unsorted and ordered here by a single collator, so files and folders
    // follow the same rule. The sort is stable, so names that compare equal stay in the order the
    // directory gave.
    std::stable_sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // A folder is walked once per tree: symbolic links may lead back to a folder
            // already being walked, which would otherwise recurse without end.
            const std::string real = entry.canonicalFilePath().toStdString();
            if (real.empty() || !visited.insert(real).second)
                continue;
            LUTMenuGroup sub = scanFolder(entry.absoluteFilePath(), visited);
            // Folders without any matching file are dropped. Since the check comes after the
            // recursion, a chain of folders that contains nothing useful disappears entirely.
            if (!sub.items.empty() || !sub.groups.empty())
                group.groups.push_back(std::move(sub));
            continue;
        }
        // Only the last extension is judged and removed: "Film.v2.cube" has the suffix "cube" and
        // is shown as "Film.v2".
        if (lutExtensions.contains(entry.suffix().toLower()))
            group.items.push_back(LUTMenuItem{entry.completeBaseName(), entry.absoluteFilePath()});
    }
    return group;
}

} // namespace

LUTMenuGroup SettingsStore::scanLUTGroups(const QString& folder) {
    std::unordered_set<std::string> visited;
    // The root is marked as visited before the walk starts, so a link further down that leads back
    // to it is skipped as well.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (!real.isEmpty())
        visited.insert(real.toStdString());
    return scanFolder(folder, visited);
}

// Returns at most two groups, the fixed folder from the environment first and the user's folder
// second. A folder that is missing or has no matching files contributes no group. The disk is
// scanned on every call.
std::vector<LUTMenuGroup> SettingsStore::lutMenuGroups() const {
    std::vector<LUTMenuGroup> groups;
    if (QFileInfo::exists(env_.resolveLUTFolder)) {
        LUTMenuGroup resolve = scanLUTGroups(env_.resolveLUTFolder);
        if (!resolve.items.empty() || !resolve.groups.empty()) {
            resolve.name = QStringLiteral("DaVinci Resolve LUTs");
            groups.push_back(std::move(resolve));
        }
    }
    const auto folder = resolvedLocation(lutFolderBookmark_, lutFolderPath_);
    if (!folder)
        return groups;
    // Access is held just for the scan and given back only if it was actually granted, so start
    // and stop calls stay balanced.
    const bool started = env_.pathRecords->startAccess(*folder);
    LUTMenuGroup custom = scanLUTGroups(*folder);
    if (!custom.items.empty() || !custom.groups.empty()) {
        custom.name = QStringLiteral("Custom LUTs");
        groups.push_back(std::move(custom));
    }
    if (started)
        env_.pathRecords->stopAccess(*folder);
    return groups;
}

std::optional<QString> SettingsStore::resolvedLocation(const std::optional<QByteArray>& record,
                                                       const std::optional<QString>& path) const {
    // The record has priority, and the plain path serves when there is no record or it does not
    // resolve. No value at all means the user has chosen nothing.
    if (record)
        if (auto resolved = env_.pathRecords->resolve(*record))
            return resolved;
    return path;
}

void SettingsStore::chooseLUTFolder() {
    if (const auto folder = env_.openPanel->chooseFolder(QStringLiteral("Choose LUT Folder")))
        rememberLUTFolder(*folder);
}

// The record is replaced together with the path. If none can be created, the old one is removed,
// which matters because resolvedLocation() prefers the record and would otherwise keep returning
// the previous folder.
void SettingsStore::rememberLUTFolder(const QString& folder) {
    setLutFolderPath(folder);
    setLutFolderBookmark(env_.pathRecords->create(folder));
}

void SettingsStore::clearLUTFolder() {
    setLutFolderPath(std::nullopt);
    setLutFolderBookmark(std::nullopt);
}

// ---- player

void SettingsStore::choosePlayerApp() {
    if (const auto app = env_.openPanel->chooseApplication(QStringLiteral("Choose Player"),
                                                           QStringLiteral("/Applications")))
        rememberPlayerApp(*app);
}

// Stores path and record as a pair, for the same reason as rememberLUTFolder().
void SettingsStore::rememberPlayerApp(const QString& application) {
    setPlayerAppPath(application);
    setPlayerAppBookmark(env_.pathRecords->create(application));
}

void SettingsStore::clearPlayerApp() {
    setPlayerAppPath(std::nullopt);
    setPlayerAppBookmark(std::nullopt);
}

// Without a value, ScanStore::openSelection() opens each file with its default application.
std::optional<QString> SettingsStore::playerAppURL() const {
    return resolvedLocation(playerAppBookmark_, playerAppPath_);
}

QString SettingsStore::playerAppDisplayName() const {
    if (!playerAppPath_)
        return QString::fromUtf8(defaultPlayerDisplayName);
    // Only the last extension goes: "org.example.Player.desktop" shows "org.example.Player".
    return QFileInfo(*playerAppPath_).completeBaseName();
}

// ---- report logo

std::optional<QString> SettingsStore::managedLogoFolder() const {
    const auto support = env_.applicationSupportFolder();
    if (!support || support->isEmpty())
        return std::nullopt;
    return QDir::cleanPath(*support + QStringLiteral("/Kestrelbay/Branding"));
}

bool SettingsStore::isManagedLogoPath(const QString& path) const {
    const auto folder = managedLogoFolder();
    if (!folder)
        return false;
    // The added slash limits the match to files inside the folder, so a neighbour such as
    // "Branding2" does not count. Both paths are cleaned first, which resolves ".." parts, but the
    // comparison is textual and follows no links.
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(*folder) + QLatin1Char('/'));
}

// Copies the image into the managed folder and returns the new path. On failure it returns nullopt
// with the reason in error. It does not touch logoPath_ or the settings; that is left to the
// callers.
std::optional<QString> SettingsStore::copyLogoToManagedStorage(const QString& source, QString& error) const {
    const bool started = env_.pathRecords->startAccess(source);
    // Ends the access on every way out of this method, of which there are many, and only if it was
    // granted.
    struct EndAccess {
        const SettingsStore* store;
        QString path;
        bool started;
        ~EndAccess() {
            if (started)
                store->env_.pathRecords->stopAccess(path);
        }
    } endAccess{this, source, started};

    const auto folder = managedLogoFolder();
    if (!folder) {
        error = QStringLiteral("No application-support folder");
        return std::nullopt;
    }
    if (!QDir().mkpath(*folder)) {
        error = QStringLiteral("Cannot create %1").arg(*folder);
        return std::nullopt;
    }
    const QString suffix = QFileInfo(source).suffix().toLower();
    // The name is fixed and only the suffix varies: "Brand.JPG" becomes "report-logo.jpg", and a
    // source without a suffix becomes "report-logo.png". A new logo of the same type therefore
    // replaces the earlier one.
    const QString destination =
        *folder + QStringLiteral("/report-logo.") + (suffix.isEmpty() ? QStringLiteral("png") : suffix);

    // Choosing the managed copy itself: it is already in place.
    const QFileInfo sourceInfo(source);
    const QFileInfo destinationInfo(destination);
    if (destinationInfo.exists() && sourceInfo.canonicalFilePath() == destinationInfo.canonicalFilePath())
        return destination;

    // The new copy is written beside the old one and renamed over it, so a failed copy
    // leaves the earlier logo (which logoPath still names) in place.
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        error = input.errorString();
        return std::nullopt;
    }
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        error = output.errorString();
        return std::nullopt;
    }
    // Copies in pieces of 1 << 20 bytes, which is 1 MiB, so a large image is never held in memory
    // as a whole.
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        // An empty piece is an error only if the file reports one; otherwise the loop condition
        // decides whether the end has been reached.
        if (chunk.isEmpty() && input.error() != QFile::NoError) {
            error = input.errorString();
            output.cancelWriting();
            return std::nullopt;
        }
        // A short write, for example on a full disk, abandons the copy instead of leaving a
        // truncated image.
        if (output.write(chunk) != chunk.size()) {
            error = output.errorString();
            output.cancelWriting();
            return std::nullopt;
        }
    }
    // Until this succeeds the destination is unchanged; QSaveFile writes to a temporary file and
    // puts it in place on commit.
    if (!output.commit()) {
        error = output.errorString();
        return std::nullopt;
    }
    return destination;
}

// Returns the error text, so nullopt means success. The logo path changes only once the copy is in
// place, and after a failure the previous logo stays selected.
std::optional<QString> SettingsStore::rememberLogo(const QString& imagePath) {
    QString error;
    const auto copy = copyLogoToManagedStorage(imagePath, error);
    if (!copy)
        return error.isEmpty() ? QStringLiteral("Cannot copy the logo") : error;
    setLogoPath(*copy);
    return std::nullopt;
}

void SettingsStore::clearLogo() {
    // Deletes only the store's own copy. A logo path outside the managed folder belongs to the
    // user, and that file is left alone. This must come before the path is cleared.
    if (logoPath_ && isManagedLogoPath(*logoPath_))
        QFile::remove(*logoPath_);
    setLogoPath(std::nullopt);
}

void SettingsStore::migrateLogoToManagedStorageIfNeeded() {
    // Nothing to do without a logo, when its file cannot be found, or when it already lies in the
    // managed folder. The last case makes repeated loads harmless, since the copy is made only
    // once.
    if (!logoPath_ || !QFileInfo::exists(*logoPath_) || isManagedLogoPath(*logoPath_))
        return;
    QString error;
    setLogoPath(copyLogoToManagedStorage(*logoPath_, error));
}

// ---- last source

void SettingsStore::rememberSource(const QString& folder) {
    if (const auto record = env_.pathRecords->create(folder)) {
        setLastSourceBookmark(record);
        setLastSourcePath(folder);
        env_.defaults->setObject(key::lastSourceBookmark, *record);
        env_.defaults->setObject(key::lastSourcePath, folder);
        return;
    }
    setLastSourcePath(folder);
    env_.defaults->setObject(key::lastSourcePath, folder);
}

} // namespace kb
