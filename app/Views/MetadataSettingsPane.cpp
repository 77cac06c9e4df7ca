// Metadata visibility pane.
#include "Views/MetadataSettingsPane.h"

#include "Stores/SettingsStore.h"
#include "Views/BorderedButton.h"
#include "Views/MetadataSettingsGroup.h"
#include "Views/SettingsSection.h"
#include "Views/Theme.h"
#include "Views/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

namespace {

// Lays out the metadata visibility table: a heading row, one group of switches per field category,
// and the reset button. groupedFields sorts the fields into categories, and each category's list
// is handed to a group widget, which writes its own clicks to the store. Changes come back through
// metadataVisibilityChanged, and the pane passes the new value on to every group.
QLabel* columnHeading(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(MetadataSettingsGroup::headingFont());
    ui::setForeground(label, ui::color(ui::ColorRole::secondary));
    return label;
}

} // namespace

MetadataSettingsPane::MetadataSettingsPane(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings),
      reset_(new BorderedButton(QStringLiteral("Reset Metadata Visibility"))) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto* section = new SettingsSection(QStringLiteral("Metadata Visibility"));
    auto* table = new QVBoxLayout;
    table->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(2, 0, 2, 0);
    // Gap and column width come from the group class, as the groups' own lines do, so each heading
    // stands over its switches.
    heading->setSpacing(MetadataSettingsGroup::columnGap);
    heading->addWidget(columnHeading(QStringLiteral("Field")), 1);
    for (const MetadataDisplayTarget target : allMetadataDisplayTargets) {
        QLabel* column = columnHeading(qtext(title(target)));
        column->setObjectName(QStringLiteral("column.") + qtext(rawValue(target)));
        column->setFixedWidth(MetadataSettingsGroup::columnWidth());
        column->setAlignment(Qt::AlignCenter);
        heading->addWidget(column);
    }
    table->addLayout(heading);
    // The returned list lives until the loop ends, so the field lists can be moved out of it.
    for (auto& [name, fields] : groupedFields()) {
        auto* group = new MetadataSettingsGroup(settings_, name, std::move(fields));
        table->addWidget(group);
        // Kept for refreshing and for switchFor; the layout's parent widget owns the group.
        groups_.push_back(group);
    }
    section->content()->addLayout(table);
    stack->addWidget(section);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    reset_->setObjectName(QStringLiteral("resetMetadataVisibilityButton"));
    connect(reset_, &QPushButton::clicked, &settings_, &SettingsStore::resetMetadataVisibility);
    bottom->addWidget(reset_);
    stack->addLayout(bottom);
    // Takes the spare height, which keeps the table and the button at the top of a tall pane.
    stack->addStretch(1);

    // With the pane as context, the connection ends when the pane is destroyed, so groups_ is not
    // used after that.
    connect(&settings_, &SettingsStore::metadataVisibilityChanged, this,
            [this](const MetadataVisibilitySettings& visibility) {
                for (MetadataSettingsGroup* group : groups_)
                    group->refresh(visibility);
            });
}

// A name's place in the list is its sort key: "Camera" gives 0, "Warnings" 8. An unlisted name
// gives 99 and lands after all of these.
int MetadataSettingsPane::groupOrder(const QString& groupName) {
    static const QStringList order{
        QStringLiteral("Camera"),   QStringLiteral("Lens / Exposure"),
        QStringLiteral("Video"),    QStringLiteral("Timecode"),
        QStringLiteral("Color"),    QStringLiteral("RAW / Sidecars"),
        QStringLiteral("Audio"),    QStringLiteral("File"),
        QStringLiteral("Warnings"),
    };
    const qsizetype at = order.indexOf(groupName);
    return at < 0 ? 99 : static_cast<int>(at);
}

// Groups are first collected in the order their names turn up, and within a group the fields keep
// the order of allMetadataDisplayFields.
std::vector<MetadataSettingsPane::FieldGroup> MetadataSettingsPane::groupedFields() {
    std::vector<FieldGroup> groups;
    for (const MetadataDisplayField field : allMetadataDisplayFields()) {
        const QString name = qtext(group(field));
        auto found =
            std::find_if(groups.begin(), groups.end(), [&](const FieldGroup& g) { return g.first == name; });
        if (found == groups.end())
            groups.push_back({name, {field}});
        else
            found->second.push_back(field);
    }
    // Stable, because unlisted names all share the key 99 and would otherwise have no fixed order
    // among themselves.
    std::stable_sort(groups.begin(), groups.end(), [](const FieldGroup& a, const FieldGroup& b) {
        return groupOrder(a.first) < groupOrder(b.first);
    });
    return groups;
}

// Each group answers null for a field it does not hold, so the search moves on to the next one.
ToggleSwitch* MetadataSettingsPane::switchFor(MetadataDisplayField field,
                                              MetadataDisplayTarget target) const {
    for (MetadataSettingsGroup* group : groups_)
        if (ToggleSwitch* toggle = group->switchFor(field, target))
            return toggle;
    return nullptr;
}

} // namespace kb
