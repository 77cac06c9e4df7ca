// RAW SDK pane.
#include "Views/RawSDKSettingsPane.h"

#include "Stores/SettingsStore.h"
#include "Views/SDKProviderSettingsRow.h"
#include "Views/SettingsSection.h"
#include "Views/Theme.h"

#include <QVBoxLayout>

namespace kb {

// Builds the provider list and keeps it in step with the user's switches. The constructor fills
// the pane once, and each later change of the store's disabled set runs refresh() again. A click
// travels from a row to the store, and the store's signal brings the new set back to every row.
// The two static helpers turn one provider's diagnostics and that set into the badge's text and
// colour.
RawSDKSettingsPane::RawSDKSettingsPane(SettingsStore& settings, DiagnosticsSource diagnostics,
                                       QWidget* parent)
    : QWidget(parent), settings_(settings), diagnostics_(std::move(diagnostics)),
      section_(new SettingsSection(QStringLiteral("RAW Metadata Providers"))) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(section_);
    stack->addStretch(1);

    connect(&settings_, &SettingsStore::disabledSDKProviderIDsChanged, this, &RawSDKSettingsPane::refresh);
    refresh(settings_.disabledSDKProviderIDs());
}

QString RawSDKSettingsPane::statusLabel(const SDKProviderDiagnostics& diagnostic,
                                        const std::set<std::string>& disabledIDs) {
    // The user's choice is checked first and hides the real status, so an installed provider that
    // is switched off reads "Disabled".
    if (disabledIDs.count(diagnostic.providerID))
        return QStringLiteral("Disabled");
    switch (diagnostic.status) {
    case SDKAvailabilityStatus::installed:
        // A known version is appended, so version 2.1 reads "Installed 2.1".
        return diagnostic.version ? QStringLiteral("Installed ") + QString::fromStdString(*diagnostic.version)
                                  : QStringLiteral("Installed");
    case SDKAvailabilityStatus::notInstalled:
        return QStringLiteral("Unavailable");
    case SDKAvailabilityStatus::unsupportedPlatform:
        return QStringLiteral("Unsupported");
    case SDKAvailabilityStatus::failedToLoad:
        return QStringLiteral("Load failed");
    case SDKAvailabilityStatus::disabledByUser:
        return QStringLiteral("Disabled");
    }
    // Reached only by a status that none of the cases names; the badge text is then empty.
    return {};
}

QColor RawSDKSettingsPane::statusColor(const SDKProviderDiagnostics& diagnostic,
                                       const std::set<std::string>& disabledIDs) {
    if (disabledIDs.count(diagnostic.providerID) || diagnostic.status != SDKAvailabilityStatus::installed)
        return ui::color(ui::ColorRole::secondary);
    return ui::color(ui::ColorRole::green);
}

// Availability is asked once per build of the pane and once per change of the user's switches,
// not on every repaint: each ask may search the file system for tools and libraries.
void RawSDKSettingsPane::refresh(const std::set<std::string>& disabled) {
    const std::vector<SDKProviderDiagnostics> diagnostics = diagnostics_();
    // Rows are created only while there are too few and are reused afterwards: three providers add
    // three rows on the first call and none on the next. Reuse also keeps the clicked row alive
    // when its own edit leads back here.
    while (rows_.size() < diagnostics.size()) {
        auto* row = new SDKProviderSettingsRow;
        connect(row, &SDKProviderSettingsRow::enabledEdited, this,
                [this](const std::string& id, bool enabled) { settings_.setSDKProvider(id, enabled); });
        section_->addWidget(row);
        rows_.push_back(row);
    }
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const SDKProviderDiagnostics& d = diagnostics[i];
        rows_[i]->show(d, !disabled.count(d.providerID), statusLabel(d, disabled), statusColor(d, disabled));
    }
}

} // namespace kb
