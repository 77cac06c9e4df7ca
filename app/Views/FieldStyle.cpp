// Field edges and placeholders in readable colours, over the platform's style.
#include "Views/FieldStyle.h"

#include "Views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStyleOption>

namespace kb {

namespace {

// Fusion draws a field's outline, and nothing else of it, from two palette colours: the window
// colour darkened by 140 %, and with the focus the selection colour darkened by 125 %. Handed the
// colours whose darkening reaches the edge contrast on the window and on the field's fill, it draws
// the outline readable and the field otherwise as it would. The brightest outline it can draw so
// is white darkened (#b6b6b6): 3:1 on a dark window up to about #606060, short of it on the mid
// greys beyond that carry white text.
QPalette withReadableOutline(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    QPalette outlined = palette;
    if (const QColor edge = ui::color(ui::ColorRole::fieldEdge, palette); edge != window.darker(140))
        outlined.setColor(QPalette::Window, edge.lighter(140));
    const QColor focused = palette.color(QPalette::Highlight).darker(125);
    const QColor text = palette.color(QPalette::WindowText);
    if (const QColor edge = ui::reaching(focused, {window, base}, ui::controlContrast, text); edge != focused)
        outlined.setColor(QPalette::Highlight, edge.lighter(125));
    return outlined;
}

// A field drawn by Fusion from parts (an editable combo box's frame is a text field's) is outlined
// once, in its outer call.
thread_local bool outlining = false;

template <class Option, class Draw> void drawOutlined(const QStyleOption* option, Draw&& draw) {
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed || outlining) {
        draw(option);
        return;
    }
    Option outlined(*typed);
    outlined.palette = withReadableOutline(typed->palette);
    outlining = true;
    draw(&outlined);
    outlining = false;
}

// The placeholder a text field would have from its surroundings, made readable on its own fill. A
// placeholder set on the field itself is replaced as well.
void makePlaceholderReadable(QLineEdit* edit) {
    const QWidget* parent = edit->parentWidget();
    QPalette surroundings = parent ? parent->palette() : QApplication::palette(edit);
    surroundings.setColor(QPalette::Base, edit->palette().color(QPalette::Base));
    const QColor readable = ui::color(ui::ColorRole::placeholder, surroundings);
    if (edit->palette().color(QPalette::PlaceholderText) == readable)
        return; // also ends the palette change that setting it sends
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, readable);
    edit->setPalette(palette);
}

} // namespace

void FieldStyle::install() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        qobject_cast<FieldStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new FieldStyle(QApplication::style()->name()));
}

FieldStyle::FieldStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle),
      outlinesFromWindow_(this->baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) ==
                          0) {}

void FieldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == PE_FrameLineEdit && outlinesFromWindow_) {
        drawOutlined<QStyleOptionFrame>(
            option, [&](const QStyleOption* o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FieldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto draw = [&](const QStyleOption* o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o), painter, widget);
    };
    if (control == CC_ComboBox && outlinesFromWindow_)
        drawOutlined<QStyleOptionComboBox>(option, draw);
    else if (control == CC_SpinBox && outlinesFromWindow_)
        drawOutlined<QStyleOptionSpinBox>(option, draw);
    else
        draw(option);
}

void FieldStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        makePlaceholderReadable(edit);
        // A new palette (the desktop's dark mode, a parent's own) makes the placeholder anew.
        edit->installEventFilter(this);
    }
}

void FieldStyle::unpolish(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool FieldStyle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            makePlaceholderReadable(edit);
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace kb
