// The centred placeholder of an empty list or pane: a symbol above a title, with an optional
// description below.
#pragma once

#include <QWidget>

class QLabel;

namespace kb {

class ContentUnavailable : public QWidget {
    Q_OBJECT
public:
    ContentUnavailable(const QString& title, const QString& symbolName, const QString& description = {},
                       QWidget* parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

} // namespace kb
