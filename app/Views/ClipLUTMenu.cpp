// The LUT override menu.
#include "Views/ClipLUTMenu.h"

#include "Stores/ScanStore.h"
#include "Stores/SettingsStore.h"
#include "Views/LUTMenuGroupMenu.h"
#include "Views/MenuMnemonics.h"

namespace kb {

// Filled once here too, so the menu has its items before it is first shown.
ClipLUTMenu::ClipLUTMenu(ScanStore& store, SettingsStore& settings, QWidget* parent)
    : QMenu(QStringLiteral("Set &LUT"), parent), store_(store), settings_(settings) {
    connect(this, &QMenu::aboutToShow, this, &ClipLUTMenu::rebuild);
    rebuild();
}

void ClipLUTMenu::rebuild() {
    // clear() deletes the actions but not the submenus this menu owns.
    for (QMenu* sub : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    clear();
    QAction* none = addAction(QStringLiteral("&None"));
    // Read when the menu is built; the rebuild before each showing keeps it in step with the
    // selection.
    none->setEnabled(!store_.selectedClipIDs().empty());
    connect(none, &QAction::triggered, this, [this] { store_.applyLUT(std::nullopt, settings_); });
    addSeparator();
    const auto groups = settings_.lutMenuGroups();
    if (groups.empty()) {
        addAction(QStringLiteral("No LUTs Found"))->setEnabled(false);
        return;
    }
    for (const auto& group : groups)
        addMenu(new LUTMenuGroupMenu(store_, settings_, group, this));
    // Comes last so that the LUT submenus are already in the menu. The return above skips it when
    // there are no groups.
    assignMnemonics(this);
}

} // namespace kb
