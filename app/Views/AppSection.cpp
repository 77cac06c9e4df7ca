// Raw values of the main window's sections.
#include "Views/AppSection.h"

namespace kb {

QString rawValue(AppSection section) {
    return section == AppSection::issues ? QStringLiteral("Issues") : QStringLiteral("Scan");
}

std::optional<AppSection> appSectionFromText(const QString& text) {
    for (AppSection section : allAppSections)
        if (rawValue(section) == text)
            return section;
    return std::nullopt;
}

} // namespace kb
