// One labelled line of a settings pane: a fixed label column, then the row's controls.
#pragma once

#include <QWidget>

#include <initializer_list>

class QHBoxLayout;
class QLabel;

namespace kb {

// The label sits right-aligned in a column of labelColumnWidth (wider where a large font needs it,
// see alignLabels), so the labels of a pane line up at their colons; the controls take the rest of
// the width, aligned to the left.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelColumnWidth = 170;
    static constexpr int labelGap = 16;
    // The width every pane gives its rows' controls.
    static constexpr int controlColumnWidth = 420;

    explicit SettingsRow(const QString& title);
    // A row holding one control.
    SettingsRow(const QString& title, QWidget* content);

    QString title() const;
    QLabel* label() const { return label_; }
    // Where the row's controls go, left to right.
    QHBoxLayout* content() const { return content_; }
    void addWidget(QWidget* widget);

    // Gives the label column of every row under `root` one width: labelColumnWidth, or the widest
    // label's where a large font makes it wider.
    static void alignLabels(QWidget* root);

    // A row's control area: controlColumnWidth wide, wider where a large font makes its items need
    // more, and on a screen too small for that as narrow as its items allow (a field narrows, a
    // caption elides); the items left to right `gap` apart, then free space unless `trailingSpace`
    // is false.
    static QWidget* controlArea(std::initializer_list<QWidget*> items, int gap = 0,
                                bool trailingSpace = true);

private:
    QLabel* label_;
    QHBoxLayout* content_;
};

} // namespace kb
