// One label-and-value line of a sidebar panel: symbol, title, and the value at the trailing edge.
#pragma once

#include <QWidget>

class QLabel;

namespace kb {

class SidebarMetricRow : public QWidget {
    Q_OBJECT
public:
    SidebarMetricRow(const QString& title, const QString& symbolName, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QString title() const;

private:
    QLabel* title_;
    QLabel* value_;
};

} // namespace kb
