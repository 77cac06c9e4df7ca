// What one main window keeps for itself while every window shares the stores: the section shown
// and the report formats chosen for export. Shared by the window's views, so a change made by one
// (the sidebar picking a section, a format switch) reaches the others. Never saved.
#pragma once

#include "Views/AppSection.h"

#include <QObject>

// moc cannot parse the standard library's concepts, which the export format's header pulls in.
#ifndef Q_MOC_RUN
#include "Models/ExportFormat.h"

#include <optional>
#include <set>
#endif

namespace kb {

class WindowState : public QObject {
    Q_OBJECT
public:
    explicit WindowState(QObject* parent = nullptr);

    const std::optional<AppSection>& selectedSection() const { return selectedSection_; }
    // The section in force: the selected one, or Scan when none is selected.
    AppSection effectiveSection() const { return selectedSection_.value_or(AppSection::scan); }
    void setSelectedSection(std::optional<AppSection> section);

    const std::set<ExportFormat>& exportFormats() const { return exportFormats_; }
    void setExportFormats(std::set<ExportFormat> formats);

    // HTML, PDF and CSV: what every new window starts with.
    static std::set<ExportFormat> defaultExportFormats();

signals:
    void selectedSectionChanged();
    void exportFormatsChanged();

private:
    std::optional<AppSection> selectedSection_ = AppSection::scan;
    std::set<ExportFormat> exportFormats_ = defaultExportFormats();
};

} // namespace kb
