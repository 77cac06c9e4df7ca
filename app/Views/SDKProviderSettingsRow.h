// One RAW metadata provider in the RAW SDK pane: its switch, name, file extensions and a
// coloured status badge.
#pragma once

// moc cannot parse the standard library's concepts, which the model headers pull in.
#ifndef Q_MOC_RUN
#include "Models/SDKProviderDiagnostics.h"
#endif

#include <QColor>
#include <QWidget>

class QLabel;

namespace kb {

class ToggleSwitch;

class SDKProviderSettingsRow : public QWidget {
    Q_OBJECT

public:
    explicit SDKProviderSettingsRow(QWidget* parent = nullptr);

    // Shows one provider's state; `enabled` is the user's switch, `status` and `statusColor`
    // the badge.
    void show(const SDKProviderDiagnostics& diagnostic, bool enabled, const QString& status,
              const QColor& statusColor);

    const std::string& providerID() const { return providerID_; }
    ToggleSwitch* enabledSwitch() const { return switch_; }
    QString name() const;
    QString extensions() const;
    QString status() const;
    QColor statusColor() const { return statusColor_; }

    // ".r3d, .nev" for {"r3d", "nev"}; empty for none.
    static QString extensionList(const std::vector<std::string>& extensions);

signals:
    void enabledEdited(const std::string& providerID, bool enabled);

private:
    std::string providerID_;
    ToggleSwitch* switch_;
    QLabel* name_;
    QLabel* extensions_;
    QLabel* badge_;
    QColor statusColor_;
};

} // namespace kb
