// The production preset picker.
#include "Views/ProductionPresetScanPicker.h"

#include "Stores/SettingsStore.h"
#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kb {

namespace {

constexpr int preferredWidth = 190;

// Asks for the picker's width whatever the names; a narrow window may give it less, and then the
// name is drawn cut at its end rather than cut off by the arrow.
class PickerCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    QSize sizeHint() const override {
        return {ui::scaledToFont(preferredWidth), QComboBox::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

ProductionPresetScanPicker::ProductionPresetScanPicker(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), combo_(new PickerCombo(this)) {
    setObjectName(QStringLiteral("productionPresetPicker"));
    setToolTip(QStringLiteral("Production preset used for scan validation"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("productionPresetSymbol"));
    IconRegistry::setSymbol(icon, QStringLiteral("checklist.checked"), 16,
                            ui::color(ui::ColorRole::secondary));
    combo_->setObjectName(QStringLiteral("productionPresetCombo"));
    // 190 wide when there is room; narrower (the name elided) in a narrow window.
    combo_->setMinimumWidth(120);
    combo_->setMaximumWidth(ui::scaledToFont(preferredWidth));
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(8);
    combo_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    combo_->resize(ui::scaledToFont(preferredWidth), combo_->sizeHint().height());
    combo_->setAccessibleName({}); // the label is hidden
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(combo_, 0, Qt::AlignVCenter);

    // Choosing only writes the selected id; the next scan validates against it.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (const auto id = Uuid::parse(combo_->itemData(index).toString().toStdString()))
            settings_.setSelectedProductionPresetID(*id);
    });
    // The settings store announces a change before it stores it: the signal's value is the new one.
    connect(&settings_, &SettingsStore::productionPresetsChanged, this,
            [this](const std::vector<ProductionPreset>& presets) {
                fill(presets);
                select(QString::fromStdString(settings_.selectedProductionPresetID().toString()));
            });
    connect(&settings_, &SettingsStore::selectedProductionPresetIDChanged, this,
            [this](const Uuid& id) { select(QString::fromStdString(id.toString())); });
    fill(settings_.productionPresets());
    select(QString::fromStdString(settings_.selectedProductionPresetID().toString()));
}

QString ProductionPresetScanPicker::entryTitle(const ProductionPreset& preset) {
    const QString name = QString::fromStdString(preset.name).trimmed();
    return name.isEmpty() ? QStringLiteral("Production preset") : name;
}

void ProductionPresetScanPicker::fill(const std::vector<ProductionPreset>& presets) {
    const QSignalBlocker block(combo_);
    combo_->clear();
    for (const auto& preset : presets)
        combo_->addItem(entryTitle(preset), QString::fromStdString(preset.id.toString()));
}

void ProductionPresetScanPicker::select(const QString& id) {
    const QSignalBlocker block(combo_);
    combo_->setCurrentIndex(combo_->findData(id)); // -1 (nothing shown) when no preset has the id
}

} // namespace kb
