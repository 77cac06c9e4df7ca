// The two sections a main window switches between: the scan workspace and the issue list.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kb {

enum class AppSection { scan, issues };

inline constexpr std::array<AppSection, 2> allAppSections{AppSection::scan, AppSection::issues};

// "Scan" or "Issues": the section's identity and its title in the sidebar.
QString rawValue(AppSection section);
// Exactly one of the raw values, case included; none for anything else.
std::optional<AppSection> appSectionFromText(const QString& text);

} // namespace kb
