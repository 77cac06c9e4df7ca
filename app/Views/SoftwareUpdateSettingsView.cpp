// The update switches.
#include "Views/SoftwareUpdateSettingsView.h"

#include "Support/Updater.h"
#include "Views/ElidedLabel.h"
#include "Views/Theme.h"
#include "Views/ToggleSwitch.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kb {

// Fills two switches and a feed address field from the updater, then sends each change the user
// makes straight back to it. The downloads switch can be used only while checks are on, and the
// message line tells whether the last address was kept. The connected lambdas hold the updater by
// reference, so it must outlive this view.
SoftwareUpdateSettingsView::SoftwareUpdateSettingsView(Updater& updater, QWidget* parent)
    : QWidget(parent), checks_(new ToggleSwitch(QStringLiteral("Automatically check for updates"))),
      downloads_(new ToggleSwitch(QStringLiteral("Automatically download updates"))),
      feed_(new QWidget(this)), feedField_(new QLineEdit(feed_)), feedMessage_(new ElidedLabel) {
    setObjectName(QStringLiteral("softwareUpdateSettings"));
    checks_->setObjectName(QStringLiteral("automaticallyChecksSwitch"));
    downloads_->setObjectName(QStringLiteral("automaticallyDownloadsSwitch"));
    // Set before the connections, so showing the view writes nothing.
    checks_->setChecked(updater.automaticallyChecksForUpdates());
    downloads_->setChecked(updater.automaticallyDownloadsUpdates());
    // The connection below reacts only to later changes, so the starting state has to be set by
    // hand.
    downloads_->setEnabled(checks_->isChecked());
    connect(checks_, &ToggleSwitch::toggled, this, [this, &updater](bool on) {
        updater.setAutomaticallyChecksForUpdates(on);
        // Only the enabled state follows here; the updater's downloads setting is not written when
        // checks go off.
        downloads_->setEnabled(on);
    });
    connect(downloads_, &ToggleSwitch::toggled, this,
            [&updater](bool on) { updater.setAutomaticallyDownloadsUpdates(on); });

    feed_->setObjectName(QStringLiteral("releaseFeed"));
    feedField_->setObjectName(QStringLiteral("feedURLField"));
    feedField_->setPlaceholderText(QStringLiteral("https://... or /path/to/feed.json"));
    feedField_->setClearButtonEnabled(true);
    feedField_->setText(updater.feedAddress());
    feedMessage_->setObjectName(QStringLiteral("feedURLMessage"));
    feedMessage_->setParent(feed_);
    feedMessage_->setMaxLines(2);
    ui::setTextStyle(feedMessage_, ui::TextStyle::caption);
    // Captures nothing but this, so the copy held by the connection below stays valid after the
    // constructor returns.
    const auto explain = [this](bool refused) {
        feedMessage_->setText(
            refused ? QStringLiteral("Not kept: only an https address or a local file.")
                    : QStringLiteral("An https address or a local file; empty turns checks off."));
        ui::setForeground(feedMessage_, ui::color(refused ? ui::ColorRole::red : ui::ColorRole::secondary));
    };
    explain(false);
    // editingFinished also comes when the field merely loses focus, so an unchanged address is not
    // written again; it only clears an earlier refusal.
    connect(feedField_, &QLineEdit::editingFinished, this, [this, &updater, explain] {
        if (feedField_->text().trimmed() == updater.feedAddress())
            return explain(false);
        // A refused address stays in the field to be corrected, while a kept one is replaced by
        // the updater's own form of it.
        const bool kept = updater.setFeedAddress(feedField_->text());
        explain(!kept);
        if (kept)
            feedField_->setText(updater.feedAddress());
    });
    auto* feedLayout = new QVBoxLayout(feed_);
    feedLayout->setContentsMargins(0, 0, 0, 0);
    feedLayout->setSpacing(4);
    feedLayout->addWidget(feedField_);
    feedLayout->addWidget(feedMessage_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Both switches were made without a parent; adding them to this layout makes the view own
    // them.
    layout->addWidget(checks_, 0, Qt::AlignLeft);
    layout->addWidget(downloads_, 0, Qt::AlignLeft);
    // Below the switches until a pane gives the feed a row of its own.
    layout->addWidget(feed_);
}

} // namespace kb
