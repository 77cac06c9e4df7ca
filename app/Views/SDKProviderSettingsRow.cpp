// RAW metadata provider row.
#include "Views/SDKProviderSettingsRow.h"

#include "Views/Theme.h"
#include "Views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kb {

// Displays one provider and reports the user's clicks on its switch. The constructor builds empty
// widgets; show() fills them and can be called again for the same or another provider. The row
// does not store the switch's new state anywhere: it emits enabledEdited() with the current
// provider's id and leaves the rest to the receiver.
SDKProviderSettingsRow::SDKProviderSettingsRow(QWidget* parent)
    : QWidget(parent), switch_(new ToggleSwitch), name_(new QLabel), extensions_(new QLabel),
      badge_(new QLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(14);

    switch_->setObjectName(QStringLiteral("providerSwitch"));
    switch_->setControlSize(ToggleSwitch::Size::small);
    switch_->setCheckable(true);
    // clicked comes from a user's press and not from setChecked(), so show() can set the switch
    // without reporting an edit. The id is read at the time of the click, so a reused row reports
    // the provider it shows now.
    connect(switch_, &QAbstractButton::clicked, this,
            [this](bool checked) { emit enabledEdited(providerID_, checked); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    name_->setObjectName(QStringLiteral("providerName"));
    ui::setTextStyle(name_, ui::TextStyle::body, QFont::Medium);
    extensions_->setObjectName(QStringLiteral("providerExtensions"));
    ui::setTextStyle(extensions_, ui::TextStyle::caption);
    ui::setForeground(extensions_, ui::color(ui::ColorRole::secondary));
    texts->addWidget(name_);
    texts->addWidget(extensions_);
    row->addLayout(texts);
    row->addStretch(1);

    badge_->setObjectName(QStringLiteral("providerStatus"));
    ui::setTextStyle(badge_, ui::TextStyle::caption, QFont::DemiBold);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
}

// This name hides QWidget::show() for calls made through the row's own type; setVisible(true)
// still shows the widget.
void SDKProviderSettingsRow::show(const SDKProviderDiagnostics& diagnostic, bool enabled,
                                  const QString& status, const QColor& statusColor) {
    providerID_ = diagnostic.providerID;
    switch_->setChecked(enabled);
    name_->setText(QString::fromStdString(diagnostic.displayName));
    // A line of its own even when empty, so every row has the same height.
    const QString list = extensionList(diagnostic.supportedExtensions);
    // The single space keeps the label's line height; extensions() trims it off again.
    extensions_->setText(list.isEmpty() ? QStringLiteral(" ") : list);
    badge_->setText(status);
    // Keeps the colour as given; the badge's text may be drawn in an adjusted one.
    statusColor_ = statusColor;
    const QColor fill = ui::withOpacity(statusColor, 0.14);
    // The badge lies on a settings card; its text is moved, within its hue, to read on the tint.
    const QPalette colours = palette();
    // The card colour is laid over the window colour first, because contrast has to be measured
    // against what is seen behind the badge: window, then card, then tint.
    const QColor card =
        ui::composited(ui::color(ui::ColorRole::material, colours), colours.color(QPalette::Window));
    const QColor text = ui::reaching(statusColor, {ui::composited(fill, card)}, ui::textContrast);
    // The text colour is written with its alpha as #AARRGGBB, while the fill is passed as separate
    // channels from 0 to 255.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, %5); "
                                         "border-radius: 6px; padding: 4px 8px; }")
                              .arg(text.name(QColor::HexArgb))
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha()));
}

QString SDKProviderSettingsRow::name() const {
    return name_->text();
}

QString SDKProviderSettingsRow::extensions() const {
    // Removes the placeholder space, so a provider without extensions gives an empty string.
    return extensions_->text().trimmed();
}

QString SDKProviderSettingsRow::status() const {
    return badge_->text();
}

QString SDKProviderSettingsRow::extensionList(const std::vector<std::string>& extensions) {
    QStringList parts;
    for (const std::string& ext : extensions)
        parts.append(QLatin1Char('.') + QString::fromStdString(ext));
    // The separator goes only between entries, so a single extension has no comma and an empty
    // list gives an empty string.
    return parts.join(QStringLiteral(", "));
}

} // namespace kb
