// Natural (file browser) order of names.
#include "Support/NaturalOrder.h"

#include <QLocale>

namespace kb {

QCollator naturalOrderCollator() {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace kb
