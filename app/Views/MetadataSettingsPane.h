// The Metadata tab: which clip fields the detail sidebar, the visual reports and the data
// reports show, one switch per field and target, grouped as the catalogue groups them.
#pragma once

#include "Models/MetadataDisplaySettings.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QPushButton;

namespace kb {

class MetadataSettingsGroup;
class SettingsStore;
class ToggleSwitch;

class MetadataSettingsPane : public QWidget {
    Q_OBJECT

public:
    using FieldGroup = std::pair<QString, std::vector<MetadataDisplayField>>;

    explicit MetadataSettingsPane(SettingsStore& settings, QWidget* parent = nullptr);

    // Every field, grouped by its group name in catalogue order, the groups in groupOrder().
    static std::vector<FieldGroup> groupedFields();
    // The position of a group name in the fixed listing; 99 for any other name.
    static int groupOrder(const QString& groupName);

    const std::vector<MetadataSettingsGroup*>& groups() const { return groups_; }
    ToggleSwitch* switchFor(MetadataDisplayField field, MetadataDisplayTarget target) const;
    QPushButton* resetButton() const { return reset_; }

private:
    SettingsStore& settings_;
    std::vector<MetadataSettingsGroup*> groups_;
    QPushButton* reset_;
};

} // namespace kb
