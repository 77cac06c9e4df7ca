// A container drawn as a rounded rectangle: a fill, and a solid or dashed border stroked inside
// its edge. Holds any layout.
#pragma once

#include <QColor>
#include <QFrame>
#include <QVector>

namespace kb {

class RoundedCard : public QFrame {
    Q_OBJECT
public:
    enum class BorderStyle { none, solid, dashed };

    explicit RoundedCard(QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return fill_; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return radius_; }
    // Dashes and gaps in pixels (not in pen widths, as QPen counts them).
    void setBorder(BorderStyle style, const QColor& colour = {}, double width = 1.0,
                   QVector<double> dashPattern = {9, 7});
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    double radius_ = 8.0;
    BorderStyle borderStyle_ = BorderStyle::none;
    QColor borderColor_;
    double borderWidth_ = 1.0;
    QVector<double> dashes_{9, 7};
};

} // namespace kb
