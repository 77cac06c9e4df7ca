// Selection actions of the scan session: quick preview, opening clips, the inspector and the totals.
#include "Stores/ScanStore.h"

#include "GenericRawKit/MediaExtensions.h"
#include "Services/Tools/MetadataText.h"
#include "Stores/QuickLookPreviewer.h"
#include "Stores/SettingsStore.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>
#include <string_view>

namespace kb {

namespace {

// Types the desktop's type database may not know as video: containers, image sequences, RAW
// clips and broadcast audio.
constexpr auto quickLookFallbackExtensions = mediaext::joined(
    mediaext::kContainerVideoExtensions, mediaext::Extensions<3>{mediaext::avi, "mpg", "mpeg"},
    mediaext::kTransportStreamExtensions, mediaext::Extensions<1>{mediaext::nev},
    mediaext::kSequenceExtensions, mediaext::kUndecodedRawExtensions, mediaext::kAudioExtensions);

// Checks the type's own name first and then everything it derives from, so a type whose name
// starts with neither "video/" nor "audio/" still counts when one of its ancestors does.
bool isAudiovisualType(const QMimeType& type) {
    auto audiovisual = [](const QString& name) {
        return name.startsWith(QStringLiteral("video/")) || name.startsWith(QStringLiteral("audio/"));
    };
    if (audiovisual(type.name()))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), audiovisual);
}

// The decision rests on the file name alone: MatchExtension never opens the file, so a missing or
// damaged clip is judged like any other. The type database answers first, and the fallback list
// decides when the type is unknown or not audiovisual.
bool isQuickLookCompatibleVideoURL(const std::filesystem::path& file) {
    static const QMimeDatabase types;
    const QString name = QString::fromStdString(file.filename().string());
    const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && isAudiovisualType(type))
        return true;
    std::string extension = file.extension().string();
    // A name such as ".mpg" has no extension in std::filesystem terms, so the fallback rejects it
    // here, before substr(1) would run on an empty string.
    if (extension.empty())
        return false;
    // The leading dot is dropped and the case folded to match the list: "Clip.MPG" gives ".MPG",
    // then "mpg", which the fallback list holds.
    extension = metatext::lower(extension.substr(1));
    return mediaext::holds(quickLookFallbackExtensions, extension);
}

QString joinedPaths(const std::vector<std::filesystem::path>& files) {
    QStringList paths;
    for (const auto& file : files)
        paths << QString::fromStdString(file.string());
    return paths.join(QStringLiteral(", "));
}

} // namespace

// Walks the clips rather than the ids, so the paths come out in clip order and a selected id
// without a clip adds nothing.
std::vector<std::filesystem::path> ScanStore::selectedClipURLs() const {
    std::vector<std::filesystem::path> urls;
    for (const ClipMetadata& clip : clips())
        if (selectedClipIDs_.contains(clip.id))
            urls.emplace_back(clip.path);
    return urls;
}

std::vector<std::filesystem::path> ScanStore::selectedPreviewableClipURLs() const {
    std::vector<std::filesystem::path> urls = selectedClipURLs();
    std::erase_if(urls, [](const auto& url) { return !isQuickLookCompatibleVideoURL(url); });
    return urls;
}

// Builds the same list as quickLookSelection(), so the answer is true exactly when that method
// would go past its empty check.
bool ScanStore::canQuickLookSelection() const {
    return !selectedPreviewableClipURLs().empty();
}

bool ScanStore::canOpenSelectionInDefaultApplication() const {
    return !selectedClipURLs().empty();
}

void ScanStore::quickLookSelection() {
    const auto urls = selectedPreviewableClipURLs();
    if (urls.empty())
        return;
    // Without a previewer from the application there is no panel: previewing only records the items.
    if (!environment_.quickLookPreviewer)
        environment_.quickLookPreviewer = std::make_shared<QuickLookPreviewer>();
    environment_.quickLookPreviewer->preview(urls);
}

// With a configured player, all files go to it in one call and the outcome arrives later in a
// callback. Without one, each file is opened separately and the result is known at once. Either
// way a failure ends as one error entry naming the paths and the progress text "Open failed".
void ScanStore::openSelection(const SettingsStore& settings) {
    const auto urls = selectedClipURLs();
    if (urls.empty())
        return;
    if (!environment_.workspace)
        environment_.workspace = std::make_shared<DesktopWorkspace>();
    if (const auto player = settings.playerAppURL()) {
        QStringList files;
        for (const auto& url : urls)
            files << QString::fromStdString(url.string());
        const QString paths = joinedPaths(urls);
        // The answer may come from another thread and after the store is gone.
        QPointer<ScanStore> self(this);
        environment_.workspace->open(files, *player, [self, paths](std::optional<QString> error) {
            if (!error)
                return;
            // Queued on the application object and not on the store, because the store may no
            // longer exist. The pointer is tested inside the queued function, right before its
            // use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, paths, message = *error] {
                    if (!self)
                        return;
                    self->appendError({Uuid::random(), paths.toStdString(), message.toStdString()});
                    self->setProgressText(QStringLiteral("Open failed"));
                },
                Qt::QueuedConnection);
        });
        // A configured player is final: if it fails, the files are not tried again with their
        // default applications.
        return;
    }
    // One file that does not open does not stop the others. With three files and one failure, two
    // are open and the single error entry names the third.
    std::vector<std::filesystem::path> failed;
    for (const auto& url : urls)
        if (!environment_.workspace->openWithDefaultApplication(QString::fromStdString(url.string())))
            failed.push_back(url);
    if (failed.empty())
        return;
    appendError({Uuid::random(), joinedPaths(failed).toStdString(), "No compatible application found."});
    setProgressText(QStringLiteral("Open failed"));
}

void ScanStore::showDetails(const Uuid& id) {
    // The inspected clip goes first, so a selection observer finds it inside the new selection.
    setInspectedClipID(id);
    setInspectorVisible(true);
    setSelectedClipIDs({id});
}

// The ids are held in a std::set, so begin() is the smallest id in sort order, not the clip that
// was selected first or stands first in the list.
void ScanStore::showDetailsForSelection() {
    if (!selectedClipIDs_.empty())
        showDetails(*selectedClipIDs_.begin());
}

// Keeps the inspected clip as long as it is part of the selection, so adding clips to the
// selection does not switch the inspector. Otherwise the smallest selected id takes over, or none
// when the selection is empty. A hidden inspector keeps its old clip.
void ScanStore::updateInspectionFromSelection() {
    if (!isInspectorVisible_)
        return;
    if (inspectedClipID_ && selectedClipIDs_.contains(*inspectedClipID_))
        return;
    setInspectedClipID(selectedClipIDs_.empty() ? std::nullopt : std::optional(*selectedClipIDs_.begin()));
}

// Null both when nothing is inspected and when the model finds no clip for the id, so callers need
// a single check.
const ClipMetadata* ScanStore::inspectedClip() const {
    return inspectedClipID_ ? clipModel_->clip(*inspectedClipID_) : nullptr;
}

// Clips without a known duration are left out, so the total is a lower bound when some durations
// are missing.
double ScanStore::totalDurationSeconds() const {
    double total = 0;
    for (const ClipMetadata& clip : clips())
        if (clip.durationSeconds)
            total += *clip.durationSeconds;
    return total;
}

std::int64_t ScanStore::totalSizeBytes() const {
    std::int64_t total = 0;
    for (const ClipMetadata& clip : clips())
        total += clip.fileSizeBytes;
    return total;
}

// Counts warnings, not clips: a clip with two general warnings and one colour warning adds 3.
std::int64_t ScanStore::clipWarningCount() const {
    std::int64_t count = 0;
    for (const ClipMetadata& clip : clips())
        count += std::int64_t(clip.warnings.size() + clip.colorInfo.colorWarnings.size());
    return count;
}

} // namespace kb
