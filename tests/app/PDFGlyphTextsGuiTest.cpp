// The texts of the glyphs in the PDFs: texts drawn by the PDF painter in its fonts and sizes, over two
// pages, read back by pdftotext character for character (emoji, characters beyond U+FFFF, joined
// sequences, CJK, where the machine has fonts for them), and the completion of Qt's ToUnicode maps on
// tails made by hand, which leaves every map it cannot vouch for as it is.
#include "Services/Reports/PDFGlyphTexts.h"
#include "Services/Reports/PDFPainter.h"

#include "PdfChecks.h"
#include "TempDir.h"

#include <QTextLayout>

#include <gtest/gtest.h>

#include <sstream>

using namespace kb;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::erase(line, '\f');
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// The runs of a text laid out in the PDFs' regular font.
QList<QGlyphRun> runsOf(const QString& text) {
    QTextLayout layout(text, PDFText::font(PDFFont{}));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// A font, its descendant and its ToUnicode map as Qt writes them, the map giving `mapped` its texts.
QByteArray qtFont(int number, const std::string& mapped, const std::string& name = "Font") {
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                             mapped + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const std::string n = std::to_string(number), cid = std::to_string(number + 1),
                      map = std::to_string(number + 2);
    return QByteArray::fromStdString(
        cid + " 0 obj\n<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /" + name +
        "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor 1 0 R\n"
        "/CIDToGIDMap /Identity\n/DW 366 >>\nendobj\n" +
        map + " 0 obj\n<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap +
        "\nendstream\nendobj\n" + n + " 0 obj\n<< /Type /Font\n/Subtype /Type0\n/BaseFont /" + name +
        "\n/Encoding /Identity-H\n/DescendantFonts [" + cid + " 0 R]\n/ToUnicode " + map +
        " 0 R>>\nendobj\n");
}

// Where each "N 0 obj" of a tail begins.
std::vector<PDFTailObject> objectsOf(const QByteArray& tail) {
    std::vector<PDFTailObject> objects;
    for (qsizetype at = 0; at < tail.size();) {
        const qsizetype end = tail.indexOf(" 0 obj\n", at);
        if (end < 0)
            break;
        const qsizetype start = tail.lastIndexOf('\n', end) + 1;
        objects.push_back({tail.mid(start, end - start).toLongLong(), start});
        at = end + 7;
    }
    return objects;
}

} // namespace

TEST(PDFGlyphTexts, EveryCharacterComesBackFromThePDF) {
    if (!kbtest::havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    struct Case {
        std::string text;
        std::initializer_list<char32_t> needs; // characters that some installed font must draw
        std::string read = text;               // what comes back
    };
    const Case cases[] = {
        // A character no font has is drawn as the missing glyph first, which no reader takes for text.
        {"\U000F0001\U0001F600_A001", {U'\U0001F600'}, "\U0001F600_A001"},
        {"A001C001.mov - 1920 x 1080", {}},
        {"Caf\u00E9 \u00C5ngstr\u00F6m \u0141\u00F3d\u017A", {}},
        {"\U0001F600_face_\U0001F600\U0001F600", {U'\U0001F600'}}, // beyond U+FFFF, in an outline font
        // A flag behind an emoji (Qt's grapheme clusters part its letters there) and a joined sequence.
        {"\U0001F4BB\U0001F1EF\U0001F1F5_\U0001F9D1\u200D\U0001F4BB",
         {U'\U0001F4BB', U'\U0001F1EF', U'\U0001F1F5', U'\U0001F9D1'}},
        {"\U0001F3AC_clip_\U0001F600_\U0001F468\u200D\U0001F469\u200D\U0001F467.mp4",
         {U'\U0001F3AC', U'\U0001F600', U'\U0001F468', U'\U0001F469', U'\U0001F467'}},
        {"\u65E5\u672C\u8A9E_\u30AF\u30EA\u30C3\u30D7", {U'\u65E5', U'\u672C', U'\u8A9E', U'\u30AF'}},
    };
    // A colour emoji font's widths differ from size to size (7 points: 0.91 of its size, 10 points:
    // 1.06), and one width a glyph serves the whole document.
    const PDFFont fonts[] = {{PDFFontWeight::regular, 7},
                             {PDFFontWeight::bold, 12.4},
                             {PDFFontWeight::regular, 10},
                             {PDFFontWeight::semibold, 7, true}};
    std::vector<std::string> expected;
    PDFPage page;
    for (const Case& c : cases) {
        if (!kbtest::fontsDraw(c.needs))
            continue;
        for (const PDFFont& font : fonts) {
            PDFItem item;
            item.kind = PDFItem::Kind::text;
            item.rect = QRectF(20, 20 + 22 * double(page.items.size()), 500, 20);
            item.color = Qt::black;
            item.font = font;
            item.text = c.text;
            page.items.push_back(item);
            expected.push_back(c.read);
        }
    }
    kbtest::TempDir dir;
    const auto file = dir / "texts.pdf";
    PDFPainter painter(file, QSizeF(595, 842));
    painter.drawPage(page); // twice: the second page draws glyphs the fonts already hold
    painter.drawPage(page);
    painter.finish();
    EXPECT_EQ(kbtest::xrefProblems(file), "");
    EXPECT_EQ(kbtest::pdfTextComplaints(file), "");
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(lines(kbtest::pdfText(file)), twice);
}

// Qt's map gives the first glyph drawn ("A", number 1) its letter and leaves the second ("B") out, as it
// does for an emoji; the named second glyph is added to a map that agrees, and to no other.
TEST(PDFGlyphTexts, CompletesOnlyTheMapsItCanVouchFor) {
    PDFGlyphTexts texts;
    const auto runs = runsOf(QStringLiteral("AB"));
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].glyphIndexes().size(), 2);
    texts.drawn(runs[0]);
    texts.name(runs[0].rawFont(), runs[0].glyphIndexes()[1], QString::fromUtf8("B\U0001F600"));
    const std::string agreeing =
        "1 beginbfrange\n<0000> <0000> <0000>\n<0001> <0001> [<0041> ]\nendbfrange\n";
    struct Case {
        const char* name;
        QByteArray tail;
        bool edited;
    };
    const Case cases[] = {
        {"Qt's map, agreeing", "%PDF\n" + qtFont(5, agreeing), true},
        {"the same as a single entry", qtFont(5, "1 beginbfchar\n<0001> <0041>\nendbfchar\n"), true},
        {"the letter of another glyph", qtFont(5, "1 beginbfchar\n<0001> <0042>\nendbfchar\n"), false},
        {"the named glyph mapped already", qtFont(5, "1 beginbfrange\n<0001> <0002> <0041>\nendbfrange\n"),
         false},
        {"a font more than was drawn", qtFont(5, agreeing) + qtFont(9, agreeing, "Other"), false},
        {"a map cut short",
         qtFont(5, agreeing).replace("endcmap", "endcmaq").replace("/Length ", "/Length 9"), false},
        {"a map that is not one", qtFont(5, "1 beginbfrange\n<0001> <0041>\nendbfrange\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edits = texts.edits(c.tail, objectsOf(c.tail));
        if (!c.edited) {
            EXPECT_TRUE(edits.empty());
            continue;
        }
        ASSERT_EQ(edits.size(), 1u);
        QByteArray edited = c.tail;
        edited.replace(edits[0].from, edits[0].to - edits[0].from, edits[0].bytes);
        // The map with the new entry, its length and the rest of the tail as they were.
        EXPECT_NE(edited.indexOf("1 beginbfchar\n<0002> <0042D83DDE00>\nendbfchar\nendcmap"), -1)
            << edited.toStdString();
        const qsizetype length = edited.indexOf("<< /Length ") + 11;
        const qsizetype data = edited.indexOf(" >>\nstream\n", length) + 11;
        EXPECT_EQ(edited.mid(length, data - 11 - length).toLongLong(),
                  edited.indexOf("\nendstream", data) - data);
        EXPECT_TRUE(edited.endsWith(c.tail.mid(c.tail.lastIndexOf("\nendstream"))));
    }
}
