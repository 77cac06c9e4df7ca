// The update switches.
#include "Views/SoftwareUpdateSettingsView.h"

#include "Support/Updater.h"
#include "Views/ToggleSwitch.h"

#include <QVBoxLayout>

namespace kb {

SoftwareUpdateSettingsView::SoftwareUpdateSettingsView(Updater& updater, QWidget* parent)
    : QWidget(parent), checks_(new ToggleSwitch(QStringLiteral("Automatically check for updates"))),
      downloads_(new ToggleSwitch(QStringLiteral("Automatically download updates"))) {
    setObjectName(QStringLiteral("softwareUpdateSettings"));
    checks_->setObjectName(QStringLiteral("automaticallyChecksSwitch"));
    downloads_->setObjectName(QStringLiteral("automaticallyDownloadsSwitch"));
    // Set before the connections, so showing the view writes nothing.
    checks_->setChecked(updater.automaticallyChecksForUpdates());
    downloads_->setChecked(updater.automaticallyDownloadsUpdates());
    downloads_->setEnabled(checks_->isChecked());
    connect(checks_, &ToggleSwitch::toggled, this, [this, &updater](bool on) {
        updater.setAutomaticallyChecksForUpdates(on);
        downloads_->setEnabled(on);
    });
    connect(downloads_, &ToggleSwitch::toggled, this,
            [&updater](bool on) { updater.setAutomaticallyDownloadsUpdates(on); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(checks_, 0, Qt::AlignLeft);
    layout->addWidget(downloads_, 0, Qt::AlignLeft);
}

} // namespace kb
