// The user's per-clip overrides of the scan session: colour profile, desqueeze and LUT.
#include "Stores/ScanStore.h"

#include "Stores/ClipOverrides.h"
#include "Stores/SettingsStore.h"

namespace kb {

// Ids the model doesn't hold are skipped, so a selection that still names a removed clip does no
// harm. The change runs at once even on a pending clip, which shows the choice while its metadata
// is still being read.
void ScanStore::applyOverride(const std::set<Uuid>& ids, const std::function<void(ClipMetadata&)>& change) {
    for (const Uuid& id : ids) {
        const ClipMetadata* clip = clipModel_->clip(id);
        if (!clip)
            continue;
        // A clip still being enriched gets a new record when its result arrives; the override is
        // kept and applied to that record too, so the user's choice is not silently lost.
        if (clip->status == ClipStatus::pending)
            pendingOverrides_[id].push_back(change);
        updateClip(id, change);
    }
    // The connections below are made once, at the first override kept for a pending clip, and then
    // stay. Without the flag each later call would connect again and every model signal would be
    // handled several times.
    if (pendingOverrides_.empty() || watchingPendingOverrides_)
        return;
    watchingPendingOverrides_ = true;
    connect(clipModel_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                reapplyPendingOverrides(first.row(), last.row());
            });
    connect(clipModel_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { reapplyPendingOverrides(first, last); });
    // A new clip list (a new scan) has none of the old clips.
    connect(clipModel_, &QAbstractItemModel::modelReset, this, [this] { pendingOverrides_.clear(); });
}

// The rows come straight from the model's signals, so they are clamped to the current list: an
// invalid index reports row -1, and as last row it ends the loop before it starts.
void ScanStore::reapplyPendingOverrides(int firstRow, int lastRow) {
    if (pendingOverrides_.empty())
        return;
    const auto& list = clips();
    for (int row = std::max(firstRow, 0); row <= lastRow && row < int(list.size()); ++row) {
        const ClipMetadata& clip = list[std::size_t(row)];
        // Changes to a clip that is still pending, the override itself among them, must not use up
        // the kept list; it waits until the status moves on.
        if (clip.status == ClipStatus::pending)
            continue;
        const auto found = pendingOverrides_.find(clip.id);
        if (found == pendingOverrides_.end())
            continue;
        // The entry is taken out before the update. If the update signals dataChanged, this method
        // runs again for the same row and then finds nothing to apply, so the calls can't go round
        // forever.
        const auto changes = std::move(found->second);
        pendingOverrides_.erase(found);
        updateClip(clip.id, [&changes](ClipMetadata& c) {
            // Changes run in the order they were made, so of two choices for the same setting the
            // later one wins.
            for (const auto& change : changes)
                change(c);
        });
    }
}

void ScanStore::applyColorProfilePreset(ColorProfilePreset preset, const SettingsStore& settings) {
    applyColorProfilePreset(preset, selectedClipIDs_, settings);
}

void ScanStore::applyColorProfilePreset(ColorProfilePreset preset, const std::set<Uuid>& ids,
                                        const SettingsStore& settings) {
    if (ids.empty())
        return;
    // The conversion is read now and passed by value, so a change replayed after enrichment uses
    // the conversion in force when the user chose the profile.
    applyOverride(ids, ClipOverrides::colorProfile(preset, settings.colorConversion().toStdString()));
    setProgressText(ClipOverrides::colorProfileStatus(ids.size()));
}

void ScanStore::applyDesqueezePreset(DesqueezePreset preset) {
    if (preset == DesqueezePreset::custom)
        return promptForCustomDesqueeze();
    applyDesqueezeFactor(factor(preset), selectedClipIDs_);
}

void ScanStore::promptForCustomDesqueeze() {
    // Checked before the dialog opens, so nobody is asked for a factor that would reach no clip.
    if (selectedClipIDs_.empty())
        return;
    if (!environment_.textPrompt)
        environment_.textPrompt = std::make_shared<CancellingTextPrompt>();
    const auto text = environment_.textPrompt->ask(
        {QStringLiteral("Custom Desqueeze"),
         QStringLiteral("Enter a horizontal desqueeze factor, for example 1.25 or 1.33."),
         QStringLiteral("Apply"), QStringLiteral("Cancel"), QStringLiteral("1.33")});
    // A cancelled prompt leaves clips and progress text as they were; text that can't be parsed
    // also changes no clip but is reported in the progress text.
    if (!text)
        return;
    const auto value = ClipOverrides::parseCustomDesqueeze(*text);
    if (!value)
        return setProgressText(QString::fromUtf8(ClipOverrides::invalidDesqueezeStatus));
    // The selection may have changed while the dialog was open.
    applyDesqueezeFactor(value, selectedClipIDs_);
}

void ScanStore::applyDesqueezeFactor(std::optional<double> factor, const std::set<Uuid>& ids) {
    if (ids.empty())
        return;
    applyOverride(ids, ClipOverrides::desqueeze(factor));
    setProgressText(ClipOverrides::desqueezeStatus(factor, ids.size()));
}

void ScanStore::applyLUT(const std::optional<LUTMenuItem>& item, const SettingsStore& settings) {
    applyLUT(item, selectedClipIDs_, settings);
}

void ScanStore::applyLUT(const std::optional<LUTMenuItem>& item, const std::set<Uuid>& ids,
                         const SettingsStore& settings) {
    if (ids.empty())
        return;
    applyOverride(ids, ClipOverrides::lut(item, settings.colorConversion().toStdString()));
    setProgressText(ClipOverrides::lutStatus(item));
}

} // namespace kb
