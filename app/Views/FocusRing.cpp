// The focus ring and the application-wide watch that moves it with the keyboard focus.
#include "Views/FocusRing.h"

#include "Views/Theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace kb {

namespace {

constexpr const char* prominentProperty = "kbProminent";
// Set on a window while its user moves the focus with the keyboard; a click clears it.
constexpr const char* keyboardProperty = "kbKeyboardFocus";

} // namespace

// Follows the focus through the whole application and keeps the one ring on the focused control.
class FocusRingWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (auto* widget = qobject_cast<QWidget*>(object))
                focusIn(widget, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (object == control_)
                drop();
            break;
        case QEvent::Resize:
            if (object == control_ && ring_)
                ring_->setGeometry(control_->rect());
            break;
        case QEvent::ChildAdded:
            // A child added later (a viewport, a popup button) would be drawn over the ring.
            if (object == control_ && ring_)
                ring_->raise();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusIn(QWidget* widget, Qt::FocusReason reason) {
        QWidget* window = widget->window();
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            window->setProperty(keyboardProperty, true);
            break;
        case Qt::MouseFocusReason:
            window->setProperty(keyboardProperty, false);
            break;
        default:
            break;
        }
        drop();
        if (!window->property(keyboardProperty).toBool() || qobject_cast<FocusRing*>(widget))
            return;
        control_ = widget;
        ring_ = new FocusRing(widget);
    }

    void drop() {
        delete ring_.data();
        control_ = nullptr;
    }

    QPointer<QWidget> control_;
    QPointer<FocusRing> ring_;
};

void FocusRing::install() {
    static QPointer<FocusRingWatch> watch;
    if (watch || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    watch = new FocusRingWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void FocusRing::setProminent(QWidget* control, bool prominent) {
    control->setProperty(prominentProperty, prominent);
    if (FocusRing* ring = on(control))
        ring->update();
}

FocusRing* FocusRing::on(const QWidget* control) {
    return control ? control->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FocusRing::FocusRing(QWidget* control) : QWidget(control) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    raise();
    show();
}

void FocusRing::paintEvent(QPaintEvent*) {
    // The window's colours: a control's own palette may be rewritten by its style sheet.
    const QWidget* control = parentWidget();
    const QPalette& colours = control->window()->palette();
    const bool prominent = control->property(prominentProperty).toBool();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(
        QPen(ui::color(prominent ? ui::ColorRole::accentRing : ui::ColorRole::accent, colours), lineWidth));
    p.setBrush(Qt::NoBrush);
    // One pixel in from the edge: a control's own outline lies on its edge, and the ring beside it
    // rather than on it stands out from the outline as well as from the face.
    const double inset = 1 + lineWidth / 2.0;
    const double radius = std::min({4.0, width() / 2.0, height() / 2.0});
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace kb
