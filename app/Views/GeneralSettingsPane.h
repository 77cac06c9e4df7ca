// The General tab: stills, scan depth, colour conversion, LUT folder, player application,
// cache retention, report defaults and the software-update switches.
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QToolButton;

namespace kb {

class ElidedLabel;
class LocaleNumberField;
class SettingsStore;
class Stepper;

class GeneralSettingsPane : public QWidget {
    Q_OBJECT

public:
    // The stepper's range for stills per clip.
    static constexpr qint64 stepperMinimumStills = 1;
    static constexpr qint64 stepperMaximumStills = 6;
    // The most stills per clip the field accepts. Larger values are typed as fast as small ones
    // but ask the background stills work for that many images of every clip (a huge number
    // exhausts memory before the first still is made), so the field keeps them at this number.
    static constexpr qint64 fieldMaximumStills = 100;
    // The retention choices, in days.
    static constexpr int retentionChoices[] = {7, 14, 30, 60, 90, 180};

    // `updateSettings` is the software-update view made for the application's updater; the
    // pane's first row holds it.
    GeneralSettingsPane(SettingsStore& settings, QWidget* updateSettings, QWidget* parent = nullptr);

    // "7 days" for 7.
    static QString cacheRetentionLabel(qint64 days);

    LocaleNumberField* stillsField() const { return stillsField_; }
    Stepper* stillsStepper() const { return stillsStepper_; }
    LocaleNumberField* offsetField() const { return offsetField_; }
    QButtonGroup* scanDepthSegments() const { return depth_; }
    ElidedLabel* scanDepthDetail() const { return depthDetail_; }
    QComboBox* colorConversionPicker() const { return conversion_; }
    QPushButton* manageLUTsButton() const { return manageLUTs_; }
    ElidedLabel* lutFolderName() const { return lutFolderName_; }
    QToolButton* clearLUTFolderButton() const { return clearLUTFolder_; }
    QPushButton* choosePlayerButton() const { return choosePlayer_; }
    ElidedLabel* playerName() const { return playerName_; }
    QToolButton* clearPlayerButton() const { return clearPlayer_; }
    QComboBox* retentionPicker() const { return retention_; }
    QComboBox* reportThemePicker() const { return reportTheme_; }
    QComboBox* reportOrientationPicker() const { return reportOrientation_; }
    QComboBox* contactSheetOrientationPicker() const { return sheetOrientation_; }

private:
    void scheduleRefresh();
    void refresh();

    SettingsStore& settings_;
    LocaleNumberField* stillsField_;
    Stepper* stillsStepper_;
    LocaleNumberField* offsetField_;
    QButtonGroup* depth_;
    ElidedLabel* depthDetail_;
    QComboBox* conversion_;
    QPushButton* manageLUTs_;
    ElidedLabel* lutFolderName_;
    QToolButton* clearLUTFolder_;
    QPushButton* choosePlayer_;
    ElidedLabel* playerName_;
    QToolButton* clearPlayer_;
    QComboBox* retention_;
    QComboBox* reportTheme_;
    QComboBox* reportOrientation_;
    QComboBox* sheetTheme_;
    QComboBox* sheetOrientation_;
    bool refreshPending_ = false;
};

} // namespace kb
