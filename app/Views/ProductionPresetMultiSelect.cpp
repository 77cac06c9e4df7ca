// Production preset multi-select menu.
#include "Views/ProductionPresetMultiSelect.h"

#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/MenuMnemonics.h"
#include "Views/ProductionPresetOptionCatalog.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace kb {

namespace catalog = ProductionPresetOptionCatalog;

namespace {

// A drop-down button whose face is a row of child widgets and whose menu is filled late. User
// edits through toggle(), remove() and clear() build a new list and pass it to commit(), which
// stores it, refreshes the summary and emits selectionEdited(). setOptions() and setSelection()
// refresh in the same way but emit nothing, so a caller can hand a reported list straight back
// without starting a loop. A refresh just marks the menu stale; buildMenu() refills it when it is
// about to show.
constexpr int labelWidth = 420;

} // namespace

ProductionPresetMultiSelect::ProductionPresetMultiSelect(const QString& title, QWidget* parent)
    : QToolButton(parent), title_(title), menu_(new QMenu(this)), summary_(new ElidedLabel) {
    setToolTip(title);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    // labelWidth wide, narrower on a screen without room for it: the summary elides.
    setMaximumWidth(labelWidth);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    // The face is drawn by the row below; the button's own arrow and text stay empty.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));

    auto* face = new QHBoxLayout(this);
    face->setContentsMargins(10, 0, 10, 0);
    face->setSpacing(8);
    auto* listIcon = new QLabel;
    IconRegistry::setSymbol(listIcon, QStringLiteral("checklist"), 16);
    summary_->setElideMode(Qt::ElideRight);
    summary_->setMaxLines(1);
    auto* chevron = new QLabel;
    chevron->setObjectName(QStringLiteral("chevron"));
    IconRegistry::setSymbol(chevron, QStringLiteral("chevron.down"), 10, ui::color(ui::ColorRole::secondary));
    // The labels cover the button, so mouse presses must pass through them or they would not reach
    // the button and open the menu.
    for (QWidget* part :
         {static_cast<QWidget*>(listIcon), static_cast<QWidget*>(summary_), static_cast<QWidget*>(chevron)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(listIcon);
    face->addWidget(summary_, 1);
    face->addWidget(chevron);
    // The button has no text of its own to size it, so the summary line sets the height, with 12
    // extra pixels.
    setMinimumHeight(summary_->sizeHint().height() + 12);
    connect(menu_, &QMenu::aboutToShow, this, &ProductionPresetMultiSelect::buildMenu);
    rebuild();
}

QSize ProductionPresetMultiSelect::sizeHint() const {
    // A constant width keeps the button from jumping as the summary grows or shrinks.
    return {labelWidth, QToolButton::sizeHint().height()};
}

QSize ProductionPresetMultiSelect::minimumSizeHint() const {
    return {layout()->minimumSize().width(), QToolButton::minimumSizeHint().height()};
}

void ProductionPresetMultiSelect::setOptions(const QStringList& options) {
    if (options == options_)
        return;
    options_ = options;
    rebuild();
}

void ProductionPresetMultiSelect::setSelection(const QStringList& selection) {
    // The comparison is exact, so a list differing in case or order still refreshes the face and
    // the menu.
    if (selection == selection_)
        return;
    selection_ = selection;
    rebuild();
}

// For the title "Gammas", an empty selection gives "Any gammas", two entries give "HLG, Rec.709"
// and three give "3 selected".
QString ProductionPresetMultiSelect::summaryText(const QString& title, const QStringList& selection) {
    if (selection.isEmpty())
        return QStringLiteral("Any ") + title.toLower();
    if (selection.size() <= 2)
        return selection.join(QStringLiteral(", "));
    return QString::number(selection.size()) + QStringLiteral(" selected");
}

bool ProductionPresetMultiSelect::isSelected(const QString& option) const {
    return catalog::containsIgnoringCase(selection_, option);
}

QStringList ProductionPresetMultiSelect::customValues() const {
    QStringList custom;
    for (const QString& entry : selection_)
        if (!catalog::containsIgnoringCase(options_, entry))
            custom.append(entry);
    return custom;
}

void ProductionPresetMultiSelect::toggle(const QString& option) {
    QStringList next = selection_;
    // Case is ignored, so toggling "Sony" takes out a stored "sony". An absent option goes to the
    // end, in the spelling passed in.
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const QString& e) { return catalog::equalIgnoringCase(e, option); });
    if (found != next.end())
        next.erase(found);
    else
        next.append(option);
    commit(std::move(next));
}

void ProductionPresetMultiSelect::remove(const QString& value) {
    QStringList next = selection_;
    next.removeIf([&](const QString& e) { return catalog::equalIgnoringCase(e, value); });
    commit(std::move(next));
}

void ProductionPresetMultiSelect::clear() {
    commit({});
}

void ProductionPresetMultiSelect::commit(QStringList selection) {
    // Stored before the signal, so a slot that reads selection() sees the new list and one that
    // calls setSelection() with it returns at once.
    selection_ = std::move(selection);
    rebuild();
    emit selectionEdited(selection_);
}

// The items are built when the menu opens, not on every change: a change usually comes from one
// of the items, which must not be deleted while it is still being triggered.
void ProductionPresetMultiSelect::rebuild() {
    summary_->setText(summaryText());
    menuStale_ = true;
}

QMenu* ProductionPresetMultiSelect::dropDown() {
    buildMenu();
    return menu_;
}

void ProductionPresetMultiSelect::buildMenu() {
    if (!menuStale_)
        return;
    // clear() below deletes the old actions, which is why refilling waits for the next opening.
    menuStale_ = false;
    menu_->clear();
    if (!selection_.isEmpty()) {
        menu_->addAction(QStringLiteral("C&lear Selection"), this, &ProductionPresetMultiSelect::clear);
        menu_->addSeparator();
    }
    for (const QString& option : options_) {
        QAction* item = menu_->addAction(menuText(option));
        if (isSelected(option))
            IconRegistry::setSymbol(item, QStringLiteral("checkmark"));
        // The option is captured by value, because options_ may be replaced while the action still
        // exists.
        connect(item, &QAction::triggered, this, [this, option] { toggle(option); });
    }
    // These entries match no option above, so without their own items the menu could drop them
    // only by clearing everything.
    const QStringList custom = customValues();
    if (!custom.isEmpty()) {
        menu_->addSeparator();
        menu_->addSection(QStringLiteral("Custom values"));
        for (const QString& value : custom) {
            QAction* item = menu_->addAction(menuText(value));
            IconRegistry::setSymbol(item, QStringLiteral("checkmark"));
            connect(item, &QAction::triggered, this, [this, value] { remove(value); });
        }
    }
    assignMnemonics(menu_);
}

} // namespace kb
