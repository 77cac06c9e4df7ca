// The status line above the clip table: the source folder and the scan's progress text, a
// progress bar while scanning or making stills, the preset picker, "Open Folder", and the scan
// button that starts (Return) or cancels (Escape) a scan.
#pragma once

#include <QWidget>

class QProgressBar;
class QPushButton;
class QShortcut;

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

private:
    void refresh();
    void pressScan();
    // Return starts a scan unless a text is being edited, where Return belongs to the field.
    bool returnBelongsToFocusWidget() const;

    ScanStore& store_;
    SettingsStore& settings_;
    ElidedLabel* path_;
    ElidedLabel* progressText_;
    QProgressBar* progress_;
    QWidget* presetPicker_;
    QPushButton* openFolder_;
    QPushButton* scanButton_;
    QShortcut* returnKey_;
    QShortcut* enterKey_;
    QShortcut* escapeKey_;
};

} // namespace kb
