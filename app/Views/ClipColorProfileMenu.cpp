// The colour-profile override menu.
#include "Views/ClipColorProfileMenu.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/MenuMnemonics.h"
#include "Views/ViewText.h"

namespace kb {

// Fills the menu from the preset table, with items enabled by the selection at that moment, and
// hands a chosen preset to the scan store together with the settings.
ClipColorProfileMenu::ClipColorProfileMenu(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QMenu(QStringLiteral("Set Color/&Gamma"), parent), store_(store), settings_(settings) {
    connect(this, &QMenu::aboutToShow, this, &ClipColorProfileMenu::rebuild);
    rebuild();
}

void ClipColorProfileMenu::rebuild() {
    // The menu owns its actions, so clearing deletes the old ones along with their connections.
    clear();
    const bool enabled = !store_.selectedClipIDs().empty();
    for (const auto& entry : EnumTable<ColorProfilePreset>::entries) {
        QAction* action = addAction(menuText(qtext(entry.raw)));
        action->setEnabled(enabled);
        const ColorProfilePreset preset = entry.value;
        connect(action, &QAction::triggered, this,
                [this, preset] { store_.applyColorProfilePreset(preset, settings_); });
    }
    // Runs last because it needs the finished set of items.
    assignMnemonics(this);
}

} // namespace kb
