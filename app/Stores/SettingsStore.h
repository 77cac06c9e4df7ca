// The application's one settings object: every user setting as an observable value,
// loaded once from the user-defaults database and written back the moment it changes.
// Also the production-preset list, the LUT menu, the player, the report logo and the last
// source folder.
#pragma once

#include "Models/MetadataDisplaySettings.h"
#include "Models/ProductionPreset.h"
#include "Models/RawMetadataProviderSettings.h"
#include "Models/ReportAppearance.h"
#include "Models/ScanDepth.h"
#include "Support/OpenPanel.h"
#include "Support/PathRecord.h"
#include "Support/SettingsBackend.h"
#include "Support/Uuid.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kb {

// A plain value: equality compares both fields, so two items with one path but different names are
// unequal even though their id() matches.
struct LUTMenuItem {
    QString name; // file name without its extension
    QString path;
    // The path identifies the entry because names can repeat: "Film.cube" in two folders gives two
    // items named "Film". The answer refers into the item, so copy it if it must outlive the item.
    const QString& id() const { return path; }
    bool operator==(const LUTMenuItem&) const = default;
};

// A tree held by value: each group owns its subgroups, so copying a group copies everything
// beneath it, and no node needs a parent pointer or separate cleanup.
struct LUTMenuGroup {
    QString name;
    QString path;
    std::vector<LUTMenuItem> items;
    std::vector<LUTMenuGroup> groups;
    const QString& id() const { return path; }
    // Compares the whole subtree, and order counts: the same items listed in another order make
    // two groups unequal.
    bool operator==(const LUTMenuGroup&) const = default;
};

// What the store talks to outside itself; tests replace any of them.
struct SettingsStoreEnvironment {
    // Shared ownership lets a test keep its own pointer to a backend and inspect it while the
    // store is using it.
    std::shared_ptr<SettingsBackend> defaults;      // null: standardSettingsBackend()
    std::shared_ptr<PathRecordService> pathRecords; // null: plain path records
    std::shared_ptr<OpenPanel> openPanel;           // null: a panel that cancels
    // Prunes the caches after a retention change; null: a detached background prune.
    std::function<void(std::int64_t days)> pruneCaches;
    // The colour-grading application's LUT folder.
    QString resolveLUTFolder =
        QStringLiteral("/Library/Application Support/Blackmagic Design/DaVinci Resolve/LUT");
    // The user's application-support folder (the logo goes to <it>/Kestrelbay/Branding);
    // null: the platform's data folder (none = no such folder).
    std::function<std::optional<QString>()> applicationSupportFolder;
};

class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 stillsPerClip READ stillsPerClip WRITE setStillsPerClip NOTIFY stillsPerClipChanged)
    Q_PROPERTY(double outerStillOffsetSeconds READ outerStillOffsetSeconds WRITE setOuterStillOffsetSeconds
                   NOTIFY outerStillOffsetSecondsChanged)
    Q_PROPERTY(
        QString colorConversion READ colorConversion WRITE setColorConversion NOTIFY colorConversionChanged)
    Q_PROPERTY(QString reportName READ reportName WRITE setReportName NOTIFY reportNameChanged)
    Q_PROPERTY(QString reportDescription READ reportDescription WRITE setReportDescription NOTIFY
                   reportDescriptionChanged)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(QString director READ director WRITE setDirector NOTIFY directorChanged)
    Q_PROPERTY(QString dop READ dop WRITE setDop NOTIFY dopChanged)
    Q_PROPERTY(QString dit READ dit WRITE setDit NOTIFY ditChanged)
    Q_PROPERTY(QString reportNotes READ reportNotes WRITE setReportNotes NOTIFY reportNotesChanged)
    Q_PROPERTY(qint64 cacheRetentionDays READ cacheRetentionDays WRITE setCacheRetentionDays NOTIFY
                   cacheRetentionDaysChanged)
    Q_PROPERTY(QString playerAppDisplayName READ playerAppDisplayName NOTIFY playerAppPathChanged)

public:
    static constexpr const char* defaultPlayerDisplayName = "Default App";

    // The environment is taken by value and kept for the life of the store. Because both arguments
    // have defaults, explicit is needed to stop an environment from silently converting into a
    // store.
    explicit SettingsStore(SettingsStoreEnvironment environment = {}, QObject* parent = nullptr);
    ~SettingsStore() override;

    // ---- fields
    const std::optional<QByteArray>& lastSourceBookmark() const { return lastSourceBookmark_; }
    // An optional keeps "nothing remembered" apart from an empty string. The getters that return
    // references show the live field, so copy the value first if the old one is still needed after
    // a setter call.
    const std::optional<QString>& lastSourcePath() const { return lastSourcePath_; }
    qint64 stillsPerClip() const { return stillsPerClip_; }
    double outerStillOffsetSeconds() const { return outerStillOffsetSeconds_; }
    ScanDepth scanDepth() const { return scanDepth_; }
    const QString& colorConversion() const { return colorConversion_; }
    ReportTheme reportTheme() const { return reportTheme_; }
    ReportOrientation reportOrientation() const { return reportOrientation_; }
    ReportTheme contactSheetTheme() const { return contactSheetTheme_; }
    ReportOrientation contactSheetOrientation() const { return contactSheetOrientation_; }
    const QString& reportName() const { return reportName_; }
    const QString& reportDescription() const { return reportDescription_; }
    const QString& project() const { return project_; }
    const QString& director() const { return director_; }
    const QString& dop() const { return dop_; }
    const QString& dit() const { return dit_; }
    const QString& reportNotes() const { return reportNotes_; }
    const std::optional<QString>& logoPath() const { return logoPath_; }
    const std::optional<QString>& lutFolderPath() const { return lutFolderPath_; }
    const std::optional<QByteArray>& lutFolderBookmark() const { return lutFolderBookmark_; }
    const std::optional<QString>& playerAppPath() const { return playerAppPath_; }
    const std::optional<QByteArray>& playerAppBookmark() const { return playerAppBookmark_; }
    // As assigned; only the stored value and the pruning are limited to 1...365.
    qint64 cacheRetentionDays() const { return cacheRetentionDays_; }
    const std::set<std::string>& disabledSDKProviderIDs() const { return disabledSDKProviderIDs_; }
    const MetadataVisibilitySettings& metadataVisibility() const { return metadataVisibility_; }
    // The reference follows the live list. Don't hold an element or iterator from it across a call
    // that changes the presets, as the vector may reallocate or be replaced.
    const std::vector<ProductionPreset>& productionPresets() const { return productionPresets_; }
    // Selection is by identity and not by position, so reordering the list keeps the same preset
    // selected. The ID may match no entry; productionPreset() covers that case.
    const Uuid& selectedProductionPresetID() const { return selectedProductionPresetID_; }

    // Assigning notifies (aboutToChange, then the field's signal), stores, then persists;
    // also when the value is unchanged. The two last-source fields persist nothing here.
    void setLastSourceBookmark(std::optional<QByteArray> value);
    void setLastSourcePath(std::optional<QString> value);
    void setStillsPerClip(qint64 value);
    void setOuterStillOffsetSeconds(double value);
    void setScanDepth(ScanDepth value);
    void setColorConversion(const QString& value);
    void setReportTheme(ReportTheme value);
    void setReportOrientation(ReportOrientation value);
    void setContactSheetTheme(ReportTheme value);
    void setContactSheetOrientation(ReportOrientation value);
    void setReportName(const QString& value);
    void setReportDescription(const QString& value);
    void setProject(const QString& value);
    void setDirector(const QString& value);
    void setDop(const QString& value);
    void setDit(const QString& value);
    void setReportNotes(const QString& value);
    // In the setters that take an optional, std::nullopt unsets the field, whereas an optional
    // holding an empty string still counts as a value.
    void setLogoPath(std::optional<QString> value);
    void setLutFolderPath(std::optional<QString> value);
    void setLutFolderBookmark(std::optional<QByteArray> value);
    void setPlayerAppPath(std::optional<QString> value);
    void setPlayerAppBookmark(std::optional<QByteArray> value);
    // The getter and the stored value can differ: assigning 400 makes cacheRetentionDays() answer
    // 400 while 365 is stored and used for pruning, and assigning 0 stores and prunes with 1.
    void setCacheRetentionDays(qint64 value);
    void setDisabledSDKProviderIDs(std::set<std::string> value);
    void setMetadataVisibility(MetadataVisibilitySettings value);
    void setProductionPresets(std::vector<ProductionPreset> value);
    void setSelectedProductionPresetID(const Uuid& value);

    // ---- RAW providers and field visibility
    RawMetadataProviderSettings rawMetadataProviderSettings() const;
    // The flag runs opposite to the stored set, which names the disabled providers: enabled =
    // false corresponds to the ID being in the set.
    void setSDKProvider(const std::string& providerID, bool enabled);
    void setMetadataField(MetadataDisplayField field, MetadataDisplayTarget target, bool visible);
    void resetMetadataVisibility();

    // ---- production presets
    // The selected preset (the first when the selection names none).
    ProductionPreset productionPreset() const;
    void setProductionPreset(const ProductionPreset& value);
    void addProductionPreset();
    void duplicateSelectedProductionPreset();
    void deleteSelectedProductionPreset();
    void resetProductionPreset();

    // ---- LUT folders, player, logo, last source
    // Built afresh from the file system on every call.
    std::vector<LUTMenuGroup> lutMenuGroups() const;
    // Static, so it works from the folder argument alone and can be called without a store. The
    // returned group is the root, with nested folders in its groups.
    static LUTMenuGroup scanLUTGroups(const QString& folder);
    void chooseLUTFolder();
    void rememberLUTFolder(const QString& folder);
    void clearLUTFolder();
    void choosePlayerApp();
    void rememberPlayerApp(const QString& application);
    void clearPlayerApp();
    // The result may be empty, so callers must handle having no location; playerAppDisplayName()
    // in contrast gives a string in every case.
    std::optional<QString> playerAppURL() const;
    QString playerAppDisplayName() const;
    // Copies the image into managed storage and remembers the copy; on failure answers
    // the reason and leaves logoPath unchanged.
    std::optional<QString> rememberLogo(const QString& imagePath);
    void clearLogo();
    void rememberSource(const QString& folder);

    // Built from the application-support folder: "/X" leads to "/X/Kestrelbay/Branding". Empty
    // when there is no such folder, and then there is nowhere to copy a logo to.
    std::optional<QString> managedLogoFolder() const;
    bool isManagedLogoPath(const QString& path) const;

signals:
    // Sent before every change of a published field.
    void aboutToChange();
    // Each field signal goes out before the field is stored, so a slot must use the argument: when
    // 3 becomes 5, stillsPerClipChanged carries 5 while stillsPerClip() still answers 3. Equal
    // values are announced too, so a slot that assigns back to the same field must compare first
    // or it will recurse without end.
    void lastSourceBookmarkChanged(const std::optional<QByteArray>& value);
    void lastSourcePathChanged(const std::optional<QString>& value);
    void stillsPerClipChanged(qint64 value);
    void outerStillOffsetSecondsChanged(double value);
    // The kb:: prefix matters although the class is inside that namespace: moc records parameter
    // types as written, and the full name lets string-based connections made elsewhere match.
    void scanDepthChanged(kb::ScanDepth value);
    void colorConversionChanged(const QString& value);
    void reportThemeChanged(kb::ReportTheme value);
    void reportOrientationChanged(kb::ReportOrientation value);
    void contactSheetThemeChanged(kb::ReportTheme value);
    void contactSheetOrientationChanged(kb::ReportOrientation value);
    void reportNameChanged(const QString& value);
    void reportDescriptionChanged(const QString& value);
    void projectChanged(const QString& value);
    void directorChanged(const QString& value);
    void dopChanged(const QString& value);
    void ditChanged(const QString& value);
    void reportNotesChanged(const QString& value);
    void logoPathChanged(const std::optional<QString>& value);
    void lutFolderPathChanged(const std::optional<QString>& value);
    void lutFolderBookmarkChanged(const std::optional<QByteArray>& value);
    void playerAppPathChanged(const std::optional<QString>& value);
    void playerAppBookmarkChanged(const std::optional<QByteArray>& value);
    void cacheRetentionDaysChanged(qint64 value);
    void disabledSDKProviderIDsChanged(const std::set<std::string>& value);
    void metadataVisibilityChanged(const kb::MetadataVisibilitySettings& value);
    void productionPresetsChanged(const std::vector<kb::ProductionPreset>& value);
    void selectedProductionPresetIDChanged(const kb::Uuid& value);

private:
    void load();
    void migrateLogoToManagedStorageIfNeeded();
    // Here std::nullopt means failure and the reason goes into error, the reverse of
    // rememberLogo(). Being const, it cannot touch logoPath_; the caller assigns the new path
    // after a successful copy, which is how a failed copy leaves the old logo in place.
    std::optional<QString> copyLogoToManagedStorage(const QString& source, QString& error) const;
    // Takes the two remembered forms of one place, the record bytes and the plain path, either of
    // which may be absent. Being const, it cannot replace the stored record while looking it up.
    std::optional<QString> resolvedLocation(const std::optional<QByteArray>& record,
                                            const std::optional<QString>& path) const;
    void saveMetadataVisibility();
    void saveProductionPresets();
    // Pass a typed optional to these overloads: a bare std::nullopt converts to both parameter
    // types and the call would be ambiguous.
    void writeOptional(const QString& key, const std::optional<QString>& value);
    void writeOptional(const QString& key, const std::optional<QByteArray>& value);

    // Declared first, so it is constructed before the settings below and destroyed after them.
    SettingsStoreEnvironment env_;

    std::optional<QByteArray> lastSourceBookmark_;
    std::optional<QString> lastSourcePath_;
    // The initialisers here and below are the values a field has until something else is assigned
    // to it.
    qint64 stillsPerClip_ = 3;
    double outerStillOffsetSeconds_ = 0;
    ScanDepth scanDepth_ = ScanDepth::balanced;
    QString colorConversion_ = QStringLiteral("Auto");
    ReportTheme reportTheme_ = ReportTheme::dark;
    ReportOrientation reportOrientation_ = ReportOrientation::portrait;
    // The contact sheet keeps its own theme and orientation, separate from the report's; it starts
    // in landscape where the report starts in portrait.
    ReportTheme contactSheetTheme_ = ReportTheme::dark;
    ReportOrientation contactSheetOrientation_ = ReportOrientation::landscape;
    // Plain strings, unlike the optionals below: an empty text and one that was never set are the
    // same state.
    QString reportName_, reportDescription_, project_, director_, dop_, dit_, reportNotes_;
    std::optional<QString> logoPath_;
    // Path and bookmark are separate fields with separate setters and signals, so between the two
    // assignments a listener can see the new value of one beside the old value of the other.
    std::optional<QString> lutFolderPath_;
    std::optional<QByteArray> lutFolderBookmark_;
    std::optional<QString> playerAppPath_;
    std::optional<QByteArray> playerAppBookmark_;
    qint64 cacheRetentionDays_ = 30;
    std::set<std::string> disabledSDKProviderIDs_;
    MetadataVisibilitySettings metadataVisibility_;
    std::vector<ProductionPreset> productionPresets_;
    Uuid selectedProductionPresetID_;
};

} // namespace kb
