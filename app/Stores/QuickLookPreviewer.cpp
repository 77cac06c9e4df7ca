// The quick preview's item list.
#include "Stores/QuickLookPreviewer.h"

namespace kb {

// Stores the items before asking for the panel, so they are replaced even without one, and
// reloadData finds the new list.
void QuickLookPreviewer::preview(const std::vector<std::filesystem::path>& urls) {
    previewItems_ = urls;
    QuickLookPanel* panel = sharedPanel_ ? sharedPanel_() : nullptr;
    if (!panel)
        return;
    panel->setDataSource(this);
    panel->setCurrentPreviewItemIndex(0);
    panel->reloadData();
    panel->makeKeyAndOrderFront();
}

} // namespace kb
