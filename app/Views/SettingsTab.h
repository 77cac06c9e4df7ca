// The tabs of the settings window: their titles (also their identities) and symbols.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kb {

enum class SettingsTab { general, report, metadata, production, rawSDK };

// Declaration order, which is also the order of the tab bar.
inline constexpr std::array<SettingsTab, 5> allSettingsTabs{SettingsTab::general, SettingsTab::report,
                                                            SettingsTab::metadata, SettingsTab::production,
                                                            SettingsTab::rawSDK};

// The raw value, identifier and tab bar title: "General", "Report", "Metadata", "Production", "RAW SDK".
QString title(SettingsTab tab);
// The tab's symbol name in the icon registry.
QString symbolName(SettingsTab tab);
// Exact, case-sensitive match of a title; anything else gives none.
std::optional<SettingsTab> settingsTabFromRaw(const QString& text);

} // namespace kb
