// Settings tab titles and symbols.
#include "Views/SettingsTab.h"

namespace kb {

QString title(SettingsTab tab) {
    const std::string_view raw = rawValue(tab);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

QString symbolName(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("switch.2");
    case SettingsTab::report:
        return QStringLiteral("doc.richtext");
    case SettingsTab::metadata:
        return QStringLiteral("list.bullet.rectangle");
    case SettingsTab::production:
        return QStringLiteral("checklist.checked");
    case SettingsTab::rawSDK:
        return QStringLiteral("puzzlepiece.extension");
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRaw(const QString& text) {
    return enumFromRaw<SettingsTab>(text.toStdString());
}

} // namespace kb
