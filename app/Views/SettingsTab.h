// The tabs of the settings window: their titles (also their stored identities) and symbols.
#pragma once

#include "Support/JsonCoding.h"

#include <QString>

#include <optional>

namespace kb {

enum class SettingsTab { general, report, metadata, production, rawSDK };

// Raw value = identifier = the title shown in the tab bar.
template <> struct EnumTable<SettingsTab> {
    static constexpr std::array<EnumEntry<SettingsTab>, 5> entries{{
        {SettingsTab::general, "General"},
        {SettingsTab::report, "Report"},
        {SettingsTab::metadata, "Metadata"},
        {SettingsTab::production, "Production"},
        {SettingsTab::rawSDK, "RAW SDK"},
    }};
};

QString title(SettingsTab tab);
// The tab's symbol name in the icon registry.
QString symbolName(SettingsTab tab);
// Exact, case-sensitive match of a title; anything else gives none.
std::optional<SettingsTab> settingsTabFromRaw(const QString& text);

} // namespace kb
