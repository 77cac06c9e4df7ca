// Named symbol images: every icon the windows show is asked for by its symbol name ("film",
// "info.circle", ...) and drawn here as a small line glyph in the requested tint, so the look does
// not hang on an icon theme being installed. Every widget given a symbol keeps its name in the
// dynamic property `symbolName`, which is what tests read. Symbols grow with the text beside them:
// a size is given for the ordinary desktop text and drawn larger in a larger font (Theme's
// textScale).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QObject;

namespace kb {

class IconRegistry {
public:
    static constexpr const char* symbolProperty = "symbolName";

    // Whether the name has a glyph of its own; other names get a lettered placeholder.
    static bool isKnown(const QString& symbolName);
    // The glyph at `size` square pixels in `tint` (the secondary text colour when invalid).
    static QPixmap pixmap(const QString& symbolName, int size, const QColor& tint = {},
                          double devicePixelRatio = 1.0);
    static QIcon icon(const QString& symbolName, const QColor& tint = {});

    // Gives the widget the glyph and records the name in its `symbolName` property. A button's icon
    // is 16 pixels for the ordinary text, grown with the button's font; a label's glyph is `size`
    // grown with the label's font, and the label is made at least as large as the glyph (a fixed
    // width narrower than it is widened).
    static void setSymbol(QAbstractButton* button, const QString& symbolName, const QColor& tint = {});
    static void setSymbol(QLabel* label, const QString& symbolName, int size, const QColor& tint = {});
    static void setSymbol(QAction* action, const QString& symbolName, const QColor& tint = {});
    // The name recorded on `object`; empty when it has none.
    static QString symbolOf(const QObject* object);
};

} // namespace kb
