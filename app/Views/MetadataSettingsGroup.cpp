// Metadata visibility group.
#include "Views/MetadataSettingsGroup.h"

#include "Stores/SettingsStore.h"
#include "Views/Theme.h"
#include "Views/ToggleSwitch.h"
#include "Views/ViewText.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

// Builds one block of the visibility table and ties its switches to the settings. Each switch is
// bound to one field and target twice: in its click handler, which writes to the store, and as its
// key in switches_, through which refresh and switchFor reach it. The font and the column width
// are shared statics, so that headings made elsewhere can line up with the switches.
QFont MetadataSettingsGroup::headingFont() {
    return ui::font(ui::TextStyle::caption, QFont::DemiBold);
}

// Measures each target's title in the heading font and leaves 4 pixels of room. A widest title of
// 70 gives 74, so the ordinary 78 holds; one of 90 gives 94.
int MetadataSettingsGroup::columnWidth() {
    const QFontMetrics metrics(headingFont());
    int widest = 0;
    for (const MetadataDisplayTarget target : allMetadataDisplayTargets)
        widest = std::max(widest, metrics.horizontalAdvance(qtext(kb::title(target))));
    return std::max(targetColumnWidth, widest + 4);
}

MetadataSettingsGroup::MetadataSettingsGroup(SettingsStore& settings, const QString& title,
                                             std::vector<MetadataDisplayField> fields, QWidget* parent)
    : QWidget(parent), settings_(settings), title_(title), fields_(std::move(fields)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* heading = new QLabel(title_.toUpper());
    heading->setObjectName(QStringLiteral("metadataGroupTitle"));
    heading->setContentsMargins(0, 8, 0, 5);
    ui::setTextStyle(heading, ui::TextStyle::caption, QFont::Bold);
    ui::setForeground(heading, ui::color(ui::ColorRole::secondary));
    stack->addWidget(heading);

    const int slotWidth = columnWidth();
    for (const MetadataDisplayField field : fields_) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 4, 0, 4);
        lineLayout->setSpacing(columnGap);
        // The stretch gives the field's name all the spare width, which pushes the fixed-width
        // slots to the right edge on every line.
        lineLayout->addWidget(new QLabel(qtext(kb::title(field))), 1);
        for (const MetadataDisplayTarget target : allMetadataDisplayTargets) {
            // The switch sits in a slot of the column's width, so it stays centred in its column
            // whatever its own size.
            auto* slot = new QWidget;
            slot->setFixedWidth(slotWidth);
            auto* slotLayout = new QHBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            auto* toggle = new ToggleSwitch;
            toggle->setControlSize(ToggleSwitch::Size::small);
            toggle->setCheckable(true);
            toggle->setObjectName(qtext(rawValue(field)) + QLatin1Char('.') + qtext(rawValue(target)));
            // Connected to clicked, which setChecked does not emit, so refresh can set the
            // switches without writing back to the store.
            connect(toggle, &QAbstractButton::clicked, this,
                    [this, field, target](bool on) { settings_.setMetadataField(field, target, on); });
            slotLayout->addWidget(toggle, 0, Qt::AlignCenter);
            lineLayout->addWidget(slot);
            // The map only points at the switch; the widget tree owns it.
            switches_[{field, target}] = toggle;
        }
        stack->addWidget(line);

        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(
            QStringLiteral("QFrame { border: none; background-color: %1; }")
                .arg(ui::withOpacity(ui::color(ui::ColorRole::separator), 0.35).name(QColor::HexArgb)));
        stack->addWidget(divider);
    }
    // Needs switches_ filled, so it comes after the loop.
    refresh(settings_.metadataVisibility());
}

ToggleSwitch* MetadataSettingsGroup::switchFor(MetadataDisplayField field,
                                               MetadataDisplayTarget target) const {
    const auto found = switches_.find({field, target});
    return found == switches_.end() ? nullptr : found->second;
}

void MetadataSettingsGroup::refresh(const MetadataVisibilitySettings& visibility) {
    for (const auto& [key, toggle] : switches_)
        toggle->setChecked(visibility.isVisible(key.first, key.second));
}

} // namespace kb
