// The export corner of the production bar: four switches choosing the report formats (the
// window's set), the "Report" button exporting those formats and the "Contact Sheet" button. The
// buttons only start the scan store's exports and mirror its busy state.
#pragma once

#include <QWidget>

class QPushButton;

namespace kb {

class ExportButtonLabel;
class ScanStore;
class SettingsStore;
class ToggleSwitch;
class WindowState;

class ExportControls : public QWidget {
    Q_OBJECT
public:
    ExportControls(ScanStore& store, SettingsStore& settings, WindowState& window, bool wrapsFormats = false,
                   QWidget* parent = nullptr);

    // Two lines of switches in a grid (true) or one row (false).
    void setWrapsFormats(bool wraps);
    bool wrapsFormats() const { return wraps_; }
    // The buttons on a line of their own under the switches (true), where the two do not fit side by
    // side, or beside them (false).
    void setStacksButtons(bool stacks);
    bool stacksButtons() const { return stacks_; }
    // The width the controls ask for with the switches in one row (false) or in a grid (true),
    // the buttons beside them or (`stacked`) under them.
    int idealWidth(bool wraps, bool stacked = false) const;
    // The least width of the controls with the switches in a grid and the buttons under them.
    int narrowestWidth() const;

    QPushButton* reportButton() const { return reportButton_; }
    QPushButton* contactSheetButton() const { return contactSheetButton_; }
    ExportButtonLabel* reportLabel() const { return reportLabel_; }
    ExportButtonLabel* contactSheetLabel() const { return contactSheetLabel_; }
    // "prominent" or "bordered".
    static QString buttonStyle(const QPushButton* button);

private:
    void layOutFormats();
    void layOutControls();
    void refresh();
    void exportReport();
    void exportContactSheet();

    ScanStore& store_;
    SettingsStore& settings_;
    WindowState& window_;
    bool wraps_;
    bool stacks_ = false;
    QWidget* formats_;
    QList<ToggleSwitch*> toggles_;
    QList<QWidget*> switches_;
    QPushButton* reportButton_;
    QPushButton* contactSheetButton_;
    ExportButtonLabel* reportLabel_;
    ExportButtonLabel* contactSheetLabel_;
};

} // namespace kb
