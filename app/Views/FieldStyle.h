// The application's style with fields that can be seen: the edge of every text field, combo box and
// spin box stands out 3:1 from the panel around it and from its fill, and a text field's placeholder
// reads 4.5:1 on the fill, in whatever palette the desktop hands the program. Only colours change;
// shapes, sizes and everything else stay the platform style's own. The edges are mended under
// Fusion, the style of the GTK and qt6ct platform themes, which draws them from the window colour;
// other styles draw their own.
#pragma once

#include <QProxyStyle>

class QLineEdit;

namespace kb {

class FieldStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes the application's style a FieldStyle over the style it has; calling it again, or
    // without a widget application, changes nothing.
    static void install();

    explicit FieldStyle(const QString& baseStyle);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the base style draws the fields' outline from the palette's window colour (Fusion
    // does), so that a readable outline is a matter of the palette handed to it.
    bool outlinesFromWindow_;
};

} // namespace kb
