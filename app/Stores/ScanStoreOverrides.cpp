// The user's per-clip overrides of the scan session: colour profile, desqueeze and LUT.
#include "Stores/ScanStore.h"

#include "Stores/ClipOverrides.h"
#include "Stores/SettingsStore.h"

namespace kb {

void ScanStore::applyOverride(const std::set<Uuid>& ids, const std::function<void(ClipMetadata&)>& change) {
    // Identifiers without a clip are ignored. A pending clip's override is carried over to its
    // enriched record when that arrives (see replaceDiscoveredClip).
    for (const Uuid& id : ids)
        updateClip(id, change);
}

void ScanStore::applyColorProfilePreset(ColorProfilePreset preset, const SettingsStore& settings) {
    applyColorProfilePreset(preset, selectedClipIDs_, settings);
}

void ScanStore::applyColorProfilePreset(ColorProfilePreset preset, const std::set<Uuid>& ids,
                                        const SettingsStore& settings) {
    if (ids.empty())
        return;
    applyOverride(ids, ClipOverrides::colorProfile(preset, settings.colorConversion().toStdString()));
    setProgressText(ClipOverrides::colorProfileStatus(ids.size()));
}

void ScanStore::applyDesqueezePreset(DesqueezePreset preset) {
    if (preset == DesqueezePreset::custom)
        return promptForCustomDesqueeze();
    applyDesqueezeFactor(factor(preset), selectedClipIDs_);
}

void ScanStore::promptForCustomDesqueeze() {
    if (selectedClipIDs_.empty())
        return;
    if (!environment_.textPrompt)
        environment_.textPrompt = std::make_shared<DialogTextPrompt>();
    const auto text = environment_.textPrompt->ask(
        {QStringLiteral("Custom Desqueeze"),
         QStringLiteral("Enter a horizontal desqueeze factor, for example 1.25 or 1.33."),
         QStringLiteral("Apply"), QStringLiteral("Cancel"), QStringLiteral("1.33")});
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
