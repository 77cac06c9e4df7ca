// A main window's own section and export-format choice.
#include "Views/WindowState.h"

namespace kb {

// Holds the window's two choices; each setter ignores a value equal to the stored one and
// otherwise stores before it emits, so a slot reads the new value and setting it back ends there.
WindowState::WindowState(QObject* parent) : QObject(parent) {}

void WindowState::setSelectedSection(std::optional<AppSection> section) {
    if (section == selectedSection_)
        return;
    selectedSection_ = section;
    emit selectedSectionChanged();
}

void WindowState::setExportFormats(std::set<ExportFormat> formats) {
    if (formats == exportFormats_)
        return;
    exportFormats_ = std::move(formats);
    emit exportFormatsChanged();
}

std::set<ExportFormat> WindowState::defaultExportFormats() {
    return {ExportFormat::html, ExportFormat::pdf, ExportFormat::csv};
}

} // namespace kb
