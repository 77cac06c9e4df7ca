// One group of the metadata visibility table: its upper-case title, then one line per field
// with a switch for each display target.
#pragma once

#include "Models/MetadataDisplaySettings.h"

#include <QWidget>

#include <map>
#include <utility>
#include <vector>

namespace kb {

class SettingsStore;
class ToggleSwitch;

class MetadataSettingsGroup : public QWidget {
    Q_OBJECT

public:
    // Width of each target's column at the ordinary font size, shared with the pane's column headings.
    static constexpr int targetColumnWidth = 78;
    static constexpr int columnGap = 12;
    // The font of the column headings.
    static QFont headingFont();
    // The width the columns take: targetColumnWidth, or more where a large font needs it for the
    // widest heading.
    static int columnWidth();

    MetadataSettingsGroup(SettingsStore& settings, const QString& title,
                          std::vector<MetadataDisplayField> fields, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const std::vector<MetadataDisplayField>& fields() const { return fields_; }
    // The field's switch for one target; null for a field not in this group.
    ToggleSwitch* switchFor(MetadataDisplayField field, MetadataDisplayTarget target) const;

    // Shows the given visibility (the store announces a change before it keeps the new value).
    void refresh(const MetadataVisibilitySettings& visibility);

private:
    SettingsStore& settings_;
    QString title_;
    std::vector<MetadataDisplayField> fields_;
    std::map<std::pair<MetadataDisplayField, MetadataDisplayTarget>, ToggleSwitch*> switches_;
};

} // namespace kb
