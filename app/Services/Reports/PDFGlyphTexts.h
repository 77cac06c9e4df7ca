// The texts of the glyphs drawn into a PDF, for the fonts' ToUnicode maps, by which readers (copy and
// paste, search, pdftotext) turn the drawn glyphs back into text. Qt's PDF writer maps a glyph back
// only to a character of the Basic Multilingual Plane that the font gives it, so an emoji, another
// character beyond U+FFFF or a glyph that stands for a sequence of characters (a family emoji) comes
// back as nothing. Qt numbers each font's glyphs in the order it first draws them, from 1 (0 is the
// missing glyph); the glyphs drawn are counted here in the same order, and the maps Qt wrote are
// completed with the texts of the glyphs it left out.
#pragma once

#include "Services/Reports/PDFJPEGPassthrough.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace kb {

class PDFGlyphTexts {
public:
    // A run drawn into the document as text, in drawing order (every run, so that the numbers hold).
    // `pictures` says its font's glyphs are pictures: Qt takes no widths from such a font (it writes one
    // made-up width for all its glyphs, and readers then see a gap behind each), and its glyphs are
    // given one em, the width they are drawn stretched from (their own widths change with the size).
    void drawn(const QGlyphRun& run, bool pictures = false);
    // The text a glyph of a drawn run stands for; the first text given for a glyph holds.
    void name(const QRawFont& font, quint32 glyph, const QString& text);

    // The edits that complete the ToUnicode maps of the document's tail (and the widths of the fonts of
    // pictures). A font whose map does not agree with the glyphs counted here is left as it is, and all
    // are when the document holds other fonts than were counted.
    std::vector<PDFTailEdit> edits(const QByteArray& tail, const std::vector<PDFTailObject>& objects) const;

private:
    struct Face {
        QRawFont font;
        std::vector<quint32> glyphs{0};             // by Qt's number
        std::map<quint32, quint32> numbers{{0, 0}}; // Qt's numbers, by glyph
        std::map<quint32, QString> texts;           // by glyph
        bool pictures = false;
    };
    Face& face(const QRawFont& font);

    std::vector<Face> faces_; // in the order they were first drawn, as Qt numbers its font objects
    std::map<std::pair<QString, QString>, size_t> byName_;
    std::vector<std::pair<QRawFont, size_t>> engines_; // the faces of the raw fonts seen
};

} // namespace kb
