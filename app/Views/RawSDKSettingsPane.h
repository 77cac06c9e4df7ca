// The RAW SDK tab: every RAW metadata provider with the user's switch and its availability.
#pragma once

// moc cannot parse the standard library's concepts, which the model headers pull in.
#ifndef Q_MOC_RUN
#include "Models/SDKProviderDiagnostics.h"
#endif

#include <QColor>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace kb {

class SDKProviderSettingsRow;
class SettingsSection;
class SettingsStore;

class RawSDKSettingsPane : public QWidget {
    Q_OBJECT

public:
    // One row per provider with its availability, asked when the pane is built and again whenever
    // the user's switches change.
    using DiagnosticsSource = std::function<std::vector<SDKProviderDiagnostics>()>;

    // `diagnostics` lists the providers; the user's switched-off set comes from the store.
    RawSDKSettingsPane(SettingsStore& settings, DiagnosticsSource diagnostics, QWidget* parent = nullptr);

    // The badge text: "Disabled" for a provider the user switched off, else its availability.
    static QString statusLabel(const SDKProviderDiagnostics& diagnostic,
                               const std::set<std::string>& disabledIDs);
    // Green only for an installed provider the user has not switched off.
    static QColor statusColor(const SDKProviderDiagnostics& diagnostic,
                              const std::set<std::string>& disabledIDs);

    const std::vector<SDKProviderSettingsRow*>& rows() const { return rows_; }
    SettingsSection* section() const { return section_; }

private:
    // The store announces a change before it keeps the new value, so the value comes with it.
    void refresh(const std::set<std::string>& disabledIDs);

    SettingsStore& settings_;
    DiagnosticsSource diagnostics_;
    SettingsSection* section_;
    std::vector<SDKProviderSettingsRow*> rows_;
};

} // namespace kb
