// A one-line number field in the user's locale format that reports only texts that parse.
#pragma once

#include <QLineEdit>

#include <optional>

namespace kb {

// Whole numbers or decimals, shown and parsed with the current locale. Every edit whose
// text parses is reported at once; a text that does not parse reports nothing, and leaving
// the field shows the last value set again.
class LocaleNumberField : public QLineEdit {
    Q_OBJECT

public:
    enum class Kind { integer, decimal };

    explicit LocaleNumberField(Kind kind, QWidget* parent = nullptr);

    // Shows the value unless the user is typing an equal one (so the cursor is left alone).
    void setValue(double value);
    double value() const { return value_; }

    // The number of a text in the field's format, or none.
    std::optional<double> parse(const QString& text) const;
    QString format(double value) const;

signals:
    void valueEdited(double value);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextEdited(const QString& text);

    Kind kind_;
    double value_ = 0;
};

} // namespace kb
