// One LUT folder's submenu, nested as deep as its folder tree.
#include "Views/LUTMenuGroupMenu.h"

#include "Stores/ScanStore.h"
#include "Views/MenuMnemonics.h"

namespace kb {

// Builds the folder's whole menu tree up front, each sub-folder recursing through this same
// constructor. Whether the LUT items are enabled is decided here, from the selection at
// construction.
LUTMenuGroupMenu::LUTMenuGroupMenu(ScanStore& store, SettingsStore& settings, const LUTMenuGroup& group,
                                   QWidget* parent)
    : QMenu(menuText(group.name), parent) {
    const bool enabled = !store.selectedClipIDs().empty();
    for (const auto& item : group.items) {
        QAction* action = addAction(menuText(item.name));
        action->setEnabled(enabled);
        // The item is captured by copy, so a later click does not depend on `group` still
        // existing.
        connect(action, &QAction::triggered, this,
                [&store, &settings, item] { store.applyLUT(item, settings); });
    }
    for (const auto& sub : group.groups)
        addMenu(new LUTMenuGroupMenu(store, settings, sub, this));
    // Last, so that sub-folder titles get letters too.
    assignMnemonics(this);
}

} // namespace kb
