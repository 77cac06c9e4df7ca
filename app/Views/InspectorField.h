// One row of the clip inspector: the label in a fixed 82-point column, then the value in up to
// four selectable lines, cut in the middle when longer. An empty value reads "Unknown".
#pragma once

#include <QWidget>

class QLabel;

namespace kb {

class ElidedLabel;

class InspectorField : public QWidget {
    Q_OBJECT
public:
    InspectorField(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    ElidedLabel* valueLabel() const { return value_; }

private:
    QLabel* label_;
    ElidedLabel* value_;
};

} // namespace kb
