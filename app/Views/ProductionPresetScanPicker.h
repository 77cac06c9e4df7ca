// The production preset a scan validates against: a symbol and a 190-point pop-up of the stored
// presets in their order, bound to the settings store's selected preset. Shown on the empty state's
// card and in the scan status line.
#pragma once

#include <QWidget>

class QComboBox;

namespace kb {

class SettingsStore;
struct ProductionPreset;

class ProductionPresetScanPicker : public QWidget {
    Q_OBJECT
public:
    explicit ProductionPresetScanPicker(SettingsStore& settings, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return combo_; }
    // The entry title: the trimmed name, or "Production preset" when nothing remains.
    static QString entryTitle(const ProductionPreset& preset);

private:
    void fill(const std::vector<ProductionPreset>& presets);
    void select(const QString& id);

    SettingsStore& settings_;
    QComboBox* combo_;
};

} // namespace kb
