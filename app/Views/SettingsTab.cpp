// Settings tab titles and symbols.
#include "Views/SettingsTab.h"

namespace kb {

namespace {

// Looks up a tab's title and symbol by using the enum value as an index into one constant table,
// and finds a tab from its title by scanning that same table.
struct TabRow {
    SettingsTab tab;
    const char* title;
    const char* symbol;
};

// Rows must stand in the enum's declaration order: row() indexes by value and never compares the
// tab field, so production, value 3, reads the fourth row.
constexpr std::array<TabRow, 5> rows{{
    {SettingsTab::general, "General", "switch.2"},
    {SettingsTab::report, "Report", "doc.richtext"},
    {SettingsTab::metadata, "Metadata", "list.bullet.rectangle"},
    {SettingsTab::production, "Production", "checklist.checked"},
    {SettingsTab::rawSDK, "RAW SDK", "puzzlepiece.extension"},
}};

const TabRow& row(SettingsTab tab) {
    return rows[static_cast<size_t>(tab)];
}

} // namespace

QString title(SettingsTab tab) {
    return QString::fromLatin1(row(tab).title);
}

QString symbolName(SettingsTab tab) {
    return QString::fromLatin1(row(tab).symbol);
}

std::optional<SettingsTab> settingsTabFromRaw(const QString& text) {
    for (const TabRow& r : rows)
        if (text == QLatin1String(r.title))
            return r.tab;
    return std::nullopt;
}

} // namespace kb
