// The Production tab: the list of production presets with the active one, and the editor of
// the active preset's expectations.
#pragma once

// moc cannot parse the standard library's concepts, which the model headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ProductionPreset.h"
#endif

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kb {

class LocaleNumberField;
class ProductionPresetMultiSelect;
class SettingsStore;
class ToggleSwitch;

class ProductionPresetSettingsPane : public QWidget {
    Q_OBJECT

public:
    explicit ProductionPresetSettingsPane(SettingsStore& settings, QWidget* parent = nullptr);

    // The picker's text for a preset: its name without surrounding white space, or
    // "Production preset" when nothing is left.
    static QString displayName(const ProductionPreset& preset);

    // One read-modify-write of the active preset.
    void editPreset(const std::function<void(ProductionPreset&)>& edit);
    // Stores a rule for more than 0 channels; 0 or less removes the rule.
    void setRequiredAudioChannels(qint64 channels);
    // New makers, dropping the catalogue values of the other lists that no chosen maker offers.
    void setCameraManufacturers(const std::vector<std::string>& makers);

    QComboBox* presetPicker() const { return picker_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* duplicateButton() const { return duplicate_; }
    QToolButton* deleteButton() const { return delete_; }
    ToggleSwitch* enabledSwitch() const { return enabled_; }
    QLineEdit* nameField() const { return name_; }
    ProductionPresetMultiSelect* makersSelect() const { return makers_; }
    ProductionPresetMultiSelect* modelsSelect() const { return models_; }
    ProductionPresetMultiSelect* codecsSelect() const { return codecs_; }
    ProductionPresetMultiSelect* gammasSelect() const { return gammas_; }
    ProductionPresetMultiSelect* gamutsSelect() const { return gamuts_; }
    ToggleSwitch* timecodeSwitch() const { return timecode_; }
    LocaleNumberField* audioChannelsField() const { return audioChannels_; }
    ProductionPresetMultiSelect* softwareSelect() const { return software_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void scheduleRefresh();
    void refresh();
    ProductionPresetMultiSelect* bindList(const QString& title,
                                          std::vector<std::string> ProductionPreset::*field);

    SettingsStore& settings_;
    QComboBox* picker_;
    QToolButton* add_;
    QToolButton* duplicate_;
    QToolButton* delete_;
    ToggleSwitch* enabled_;
    QLineEdit* name_;
    ProductionPresetMultiSelect* makers_;
    ProductionPresetMultiSelect* models_;
    ProductionPresetMultiSelect* codecs_;
    ProductionPresetMultiSelect* gammas_;
    ProductionPresetMultiSelect* gamuts_;
    ToggleSwitch* timecode_;
    LocaleNumberField* audioChannels_;
    ProductionPresetMultiSelect* software_;
    QPushButton* reset_;
    bool refreshPending_ = false;
};

} // namespace kb
