// Checks of the fields a window shows, painted: every text field's, combo box's and spin box's edge
// against what surrounds it, and a text field's placeholder against its fill.
#pragma once

#include "ViewTestSupport.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

namespace kbtest {

// What surrounds a field where the grab shows it: the colour two pixels outside its left edge.
inline QColor outsideOf(const QImage& shot, const QRect& field) {
    return shot.pixelColor(field.left() - 2, field.center().y());
}

// The problems of every field shown in `root`: an edge that does not stand out from what surrounds the
// field on each of its four sides, a placeholder that does not read on the field's fill, and fewer
// than `least` fields shown.
inline QStringList unreadableFields(QWidget* root, int least) {
    const QImage shot = root->grab().toImage();
    QStringList problems;
    QList<QWidget*> fields;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool inner =
            qobject_cast<QLineEdit*>(widget) && (qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                                 qobject_cast<QAbstractSpinBox*>(widget->parentWidget()));
        if (shown(widget) && !inner &&
            (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
             qobject_cast<QAbstractSpinBox*>(widget)))
            fields << widget;
    }
    for (QWidget* field : fields) {
        const QRect at(field->mapTo(root, QPoint(0, 0)), field->size());
        const QString name =
            (field->objectName().isEmpty() ? QString::fromLatin1(field->metaObject()->className())
                                           : field->objectName()) +
            QStringLiteral(": ");
        const QColor outside = outsideOf(shot, at);
        const QPoint middle = at.center();
        const struct {
            const char* side;
            QRect band;
        } sides[] = {{"left", QRect(at.left(), middle.y() - 3, 2, 6)},
                     {"right", QRect(at.right() - 1, middle.y() - 3, 2, 6)},
                     {"top", QRect(middle.x() - 3, at.top(), 6, 2)},
                     {"bottom", QRect(middle.x() - 3, at.bottom() - 1, 6, 2)}};
        for (const auto& side : sides)
            if (const double ratio = strongestContrast(shot, side.band, outside);
                ratio < kb::ui::controlContrast)
                problems << name + QStringLiteral("%1 edge %2:1 on %3")
                                       .arg(QLatin1String(side.side))
                                       .arg(ratio, 0, 'f', 2)
                                       .arg(outside.name());
        const auto* edit = qobject_cast<QLineEdit*>(field);
        if (edit && edit->text().isEmpty() && !edit->placeholderText().isEmpty()) {
            // The field draws its placeholder in its palette's colour, whose glyphs' cores (anti-aliased,
            // a thin stroke between two pixels) come out a little fainter.
            const QColor fill = shot.pixelColor(at.left() + 3, at.top() + 3);
            const double pen = kb::ui::contrastRatio(edit->palette().color(QPalette::PlaceholderText), fill);
            const double painted = strongestContrast(shot, at.adjusted(3, 3, -3, -3), fill);
            if (pen < kb::ui::textContrast || painted < kb::ui::textContrast - 0.25)
                problems << name + QStringLiteral("placeholder %1:1 (painted %2:1) on %3")
                                       .arg(pen, 0, 'f', 2)
                                       .arg(painted, 0, 'f', 2)
                                       .arg(fill.name());
        }
    }
    if (fields.size() < least)
        problems << QStringLiteral("only %1 fields shown").arg(fields.size());
    return problems;
}

} // namespace kbtest
