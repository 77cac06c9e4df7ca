// Mnemonic letters for menu items.
#include "Views/MenuMnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace kb {

namespace {

// The position of the mnemonic marker's letter in `text`, or -1.
qsizetype mnemonicAt(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return i + 1;
        ++i; // "&&" is a shown '&'
    }
    return -1;
}

} // namespace

QString menuText(const QString& name) {
    QString text = name;
    return text.replace(u'&', QStringLiteral("&&"));
}

void assignMnemonics(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    QSet<QChar> taken;
    for (const QAction* action : actions)
        if (const qsizetype at = mnemonicAt(action->text()); at >= 0)
            taken.insert(action->text()[at].toLower());
    for (QAction* action : actions) {
        const QString text = action->text();
        if (action->isSeparator() || text.isEmpty() || mnemonicAt(text) >= 0)
            continue;
        // Positions in the text of word starts first, then of every other letter or digit; the
        // escaped '&' pairs are skipped.
        QList<qsizetype> starts, others;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&') {
                ++i;
                continue;
            }
            if (!text[i].isLetterOrNumber())
                continue;
            (i == 0 || !text[i - 1].isLetterOrNumber() ? starts : others) << i;
        }
        for (const qsizetype i : starts + others) {
            if (taken.contains(text[i].toLower()))
                continue;
            taken.insert(text[i].toLower());
            action->setText(text.left(i) + u'&' + text.mid(i));
            break;
        }
    }
}

} // namespace kb
