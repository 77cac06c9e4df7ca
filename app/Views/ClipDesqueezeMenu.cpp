// The desqueeze override menu.
#include "Views/ClipDesqueezeMenu.h"

#include "Stores/ScanStore.h"
#include "Views/MenuMnemonics.h"
#include "Views/ViewText.h"

namespace kb {

ClipDesqueezeMenu::ClipDesqueezeMenu(ScanStore& store, QWidget* parent)
    : QMenu(QStringLiteral("Set D&esqueeze"), parent), store_(store) {
    connect(this, &QMenu::aboutToShow, this, &ClipDesqueezeMenu::rebuild);
    rebuild();
}

void ClipDesqueezeMenu::rebuild() {
    clear();
    const bool enabled = !store_.selectedClipIDs().empty();
    for (const auto& entry : EnumTable<DesqueezePreset>::entries) {
        QAction* action = addAction(menuText(qtext(entry.raw)));
        action->setEnabled(enabled);
        const DesqueezePreset preset = entry.value;
        // Queued: "Custom..." opens a modal prompt, which must not run inside the closing menu.
        connect(
            action, &QAction::triggered, this, [this, preset] { store_.applyDesqueezePreset(preset); },
            Qt::QueuedConnection);
    }
    assignMnemonics(this);
}

} // namespace kb
