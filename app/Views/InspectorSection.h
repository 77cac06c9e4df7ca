// A titled group of the clip inspector: the title (subheadline, semibold), then its rows 7 points
// apart. A section with no rows shows its title alone.
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kb {

class InspectorSection : public QWidget {
    Q_OBJECT
public:
    explicit InspectorSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void addRow(QWidget* row);
    // A one-line text row in the caption style and the secondary colour, selectable.
    void addLine(const QString& text);

private:
    QLabel* title_;
    QVBoxLayout* rows_;
};

} // namespace kb
