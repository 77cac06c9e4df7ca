// A pull-down menu that edits one list of texts of a production preset: the catalogue's
// options with check marks, "Clear Selection" and the custom values the list also holds.
#pragma once

#include <QStringList>
#include <QToolButton>

class QLabel;
class QMenu;

namespace kb {

class ElidedLabel;

// The selection belongs to the caller: setSelection() shows it, and every user change is
// reported once, as the whole new list, through selectionEdited(). Entries are compared with
// options ignoring case.
class ProductionPresetMultiSelect : public QToolButton {
    Q_OBJECT

public:
    explicit ProductionPresetMultiSelect(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QStringList& options() const { return options_; }
    const QStringList& selection() const { return selection_; }
    void setOptions(const QStringList& options);
    void setSelection(const QStringList& selection);

    // The label: "Any <title in lower case>", one or two entries joined by ", ", or "<n> selected".
    static QString summaryText(const QString& title, const QStringList& selection);
    QString summaryText() const { return summaryText(title_, selection_); }
    bool isSelected(const QString& option) const;
    // The entries that equal no option, in selection order.
    QStringList customValues() const;

    // Removes the first entry equal to the option, or appends the option.
    void toggle(const QString& option);
    // Removes every entry equal to the value.
    void remove(const QString& value);

    // The label's width where the row has room; as little as its symbols and an elided summary need.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void clear();

    // The menu as it opens, its items built for the current options and selection.
    QMenu* dropDown();

signals:
    void selectionEdited(const QStringList& selection);

private:
    void commit(QStringList selection);
    void rebuild();
    void buildMenu();

    QString title_;
    QStringList options_;
    QStringList selection_;
    QMenu* menu_;
    ElidedLabel* summary_;
    bool menuStale_ = true;
};

} // namespace kb
