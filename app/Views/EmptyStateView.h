// What the scan workspace shows until a source folder is chosen: the drop card with the preset
// picker and "Choose Folder", and three tiles of what a scan reads.
#pragma once

#include <QWidget>

namespace kb {

class EmptyStateDropCard;
class ScanStore;
class SettingsStore;

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(ScanStore& store, SettingsStore& settings, QWidget* parent = nullptr);

    EmptyStateDropCard* dropCard() const { return card_; }

private:
    EmptyStateDropCard* card_;
};

} // namespace kb
