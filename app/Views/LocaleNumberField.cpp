// Locale number field.
#include "Views/LocaleNumberField.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kb {

// Keeps a number beside the text that shows it. Typing that parses updates the number and emits
// valueEdited; setValue changes it without that signal. Finishing an edit or losing focus rewrites
// the text from the number, which drops a text that did not parse.
LocaleNumberField::LocaleNumberField(Kind kind, QWidget* parent) : QLineEdit(parent), kind_(kind) {
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::textEdited, this, &LocaleNumberField::onTextEdited);
    connect(this, &QLineEdit::editingFinished, this, [this] { setText(format(value_)); });
    setText(format(value_));
}

std::optional<double> LocaleNumberField::parse(const QString& text) const {
    const QLocale locale;
    bool ok = false;
    if (kind_ == Kind::integer) {
        const qlonglong n = locale.toLongLong(text.trimmed(), &ok);
        if (!ok)
            return std::nullopt;
        return static_cast<double>(n);
    }
    const double d = locale.toDouble(text.trimmed(), &ok);
    // A text read as infinity or not-a-number is refused too, so value_ never takes one from
    // typing.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString LocaleNumberField::format(double value) const {
    const QLocale locale;
    if (kind_ == Kind::integer)
        return locale.toString(static_cast<qlonglong>(value));
    // 17 - 2 = 15 significant digits, so 0.1 shows as 0.1 rather than 0.10000000000000001.
    return locale.toString(value, 'g', std::numeric_limits<double>::max_digits10 - 2);
}

void LocaleNumberField::setValue(double value) {
    value_ = value;
    // With "1.50" typed, a listener setting 1.5 back must not shorten the text under the cursor.
    if (hasFocus()) {
        const auto shown = parse(text());
        if (shown && *shown == value)
            return;
    }
    setText(format(value));
}

void LocaleNumberField::onTextEdited(const QString& text) {
    if (const auto parsed = parse(text)) {
        value_ = *parsed;
        emit valueEdited(*parsed);
    }
}

void LocaleNumberField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    setText(format(value_));
}

} // namespace kb
