// The status line above the clip table: the source folder and the scan's progress text, a
// progress bar while scanning or making stills, the preset picker, "Open Folder", and the scan
// button that starts (Return) or cancels (Escape) a scan. In a narrow pane the folder takes a line
// above the controls, then the picker a line above the buttons, then each button a line of its own.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace kb {

class ElidedLabel;
class ScanStore;
class SettingsStore;

class ScanStatusView : public QWidget {
    Q_OBJECT
public:
    // `presetPicker` is placed among the controls (owned by this view); disabled while scanning.
    ScanStatusView(ScanStore& store, SettingsStore& settings, QWidget* presetPicker,
                   QWidget* parent = nullptr);

    QPushButton* scanButton() const { return scanButton_; }
    // The scan's counts while a scan or its stills run ("Enriched 12 of 40 · Previews 3 of 40");
    // empty otherwise.
    static QString countsText(const ScanStore& store);

    // As narrow as the folder's name or the widest control, whichever is wider.
    QSize minimumSizeHint() const override;
    // As wide as its controls on one line, with the folder above them.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void pressScan();
    // How the folder and the controls share the lines, from the widest to the narrowest: all on one
    // line; the folder above the controls; the folder, then the picker, then the buttons; the folder,
    // the picker and each button on lines of their own.
    enum class Arrangement { oneLine, folderAbove, pickerAbove, stacked };
    Arrangement arrangementFor(int width) const;
    // The first arrangement that fits the view's width.
    void placeFolder();
    void arrange(Arrangement arrangement);
    int controlsWidth() const;
    // The buttons' and the bar's colours from the palette (again when the palette changes).
    void applyColours();
    void refreshScanSymbol();
    // Return starts a scan unless the focused control takes it (a field, a button, a list: ReturnKey.h).
    bool returnBelongsToFocusWidget() const;

    static constexpr int controlGap = 10;

    ScanStore& store_;
    SettingsStore& settings_;
    QVBoxLayout* lines_;
    QVBoxLayout* controlLines_ = nullptr;
    Arrangement arrangement_ = Arrangement::oneLine;
    ElidedLabel* path_;
    ElidedLabel* progressText_;
    QLabel* counts_;
    QProgressBar* progress_;
    QWidget* presetPicker_;
    QPushButton* openFolder_;
    QPushButton* scanButton_;
    QShortcut* returnKey_;
    QShortcut* enterKey_;
    QShortcut* escapeKey_;
    bool applyingColours_ = false;
    QColor scanSymbolTint_; // the scan button's symbol's, as last drawn
};

} // namespace kb
