// "Set Desqueeze": one item per desqueeze preset for the selected clips ("Custom..." asks for a
// factor first). The menu itself is never disabled; its items are while nothing is selected.
#pragma once

#include <QMenu>

namespace kb {

class ScanStore;

class ClipDesqueezeMenu : public QMenu {
    Q_OBJECT
public:
    explicit ClipDesqueezeMenu(ScanStore& store, QWidget* parent = nullptr);
    // Builds the items afresh from the store; also done each time the menu is about to show.
    void rebuild();

private:
    ScanStore& store_;
};

} // namespace kb
