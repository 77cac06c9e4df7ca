// XML form of element trees: lossless round trip of every kind and clear refusals of bad text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "Fixtures.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Xml.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;

namespace {

// Structural equality: names, property order, kinds and text forms, sub-element order.
void expectSameTree(const IMetaElement& a, const IMetaElement& b) {
    // The traces nest with the recursion, so a failure deep in the tree is printed with the names
    // of the elements that lead to it.
    SCOPED_TRACE(a.name());
    EXPECT_STREQ(a.name(), b.name());
    // The counts are asserted because the loop below indexes both trees by the count of the first.
    // A failed assertion returns from this call only, so the caller goes on with the next
    // sub-element.
    ASSERT_EQ(a.propertyCount(), b.propertyCount());
    for (std::size_t i = 0; i < a.propertyCount(); ++i) {
        EXPECT_STREQ(a.propertyName(i), b.propertyName(i));
        EXPECT_EQ(a.propertyValue(i)->kind(), b.propertyValue(i)->kind()) << a.propertyName(i);
        // Values are compared by their text with the kind in front, such as "u32:5". This also
        // works for a NaN, which would not equal itself when compared as a float.
        EXPECT_EQ(to_string(*a.propertyValue(i), true).str(), to_string(*b.propertyValue(i), true).str())
            << a.propertyName(i);
    }
    // Sub-elements are compared by position, not looked up by name, so two siblings that swapped
    // places count as a difference.
    ASSERT_EQ(a.subElementCount(), b.subElementCount());
    for (std::size_t i = 0; i < a.subElementCount(); ++i)
        expectSameTree(*a.subElement(i), *b.subElement(i));
}

// Writes the tree, reads the text back and returns the result. Failures are only recorded here, so
// after a refused read the return value may be null, and callers assert it before they use it.
SharedPtr<IMetaElement> roundTrip(const SharedPtr<IMetaElement>& tree, bool compact) {
    const Types::StringWrapper xml = to_xml(tree, compact);
    EXPECT_FALSE(xml.empty());
    SharedPtr<IMetaElement> back;
    const Result r = from_xml(xml.data(), xml.size(), back);
    // The whole XML text is printed with the reader's message, since the line and column in that
    // message mean little without it.
    EXPECT_TRUE(r) << r.msg() << "\n" << xml.str();
    return back;
}

// A root element with a boolean and every integer kind at its limits, a rational and a float.
SharedPtr<IMetaElement> numbersAtTheirLimits() {
    auto root = makeMetaElement("zorvRawPictureTrackDescriptor");
    property_set(root, "bool", true);
    // The casts matter: the kind of a property follows the C++ type of the value, so a plain -128
    // would be an int and leave the 8-bit kind untested.
    property_set(root, "i8", int8_t(-128));
    property_set(root, "u8", uint8_t(255));
    property_set(root, "i16", int16_t(-32768));
    property_set(root, "u16", uint16_t(65535));
    property_set(root, "i32", std::numeric_limits<int32_t>::min());
    property_set(root, "u32", std::numeric_limits<uint32_t>::max());
    property_set(root, "i64", std::numeric_limits<int64_t>::min());
    property_set(root, "u64", std::numeric_limits<uint64_t>::max());
    property_set(root, "rational", Types::Rational{-4, 3});
    // 0.1 has no exact binary form. The written text needs enough digits to lead back to the very
    // same float, which the round trip test checks without a tolerance.
    property_set(root, "float", 0.1f);
    return root;
}

// Adds the remaining kinds and a nested part to the numeric root. Each call builds a new tree, so
// two calls give equal but separate trees.
SharedPtr<IMetaElement> everyKind() {
    auto root = numbersAtTheirLimits();
    // The smallest positive float, about 1.4e-45. It turns into zero or an error if the number
    // parser treats underflow as a failure.
    property_set(root, "tiny", std::numeric_limits<float>::denorm_min());
    property_set(root, "inf", -std::numeric_limits<float>::infinity());
    // Leading and trailing spaces, a tab, a line feed and markup characters: text that is trimmed,
    // or written without escapes, would not come back the same.
    property_set(root, "text", std::string("  <a & \"b\">\tline\nend  "));
    property_set(root, "emptyText", std::string());
    // The length is given because a string made from the bare literal would end at the first zero
    // and hold just "nul". The 12 bytes are the 11 characters written here plus the closing zero
    // of the literal, so the value has a zero inside and one at its end.
    property_set(root, "controlText", std::string("nul\0bell\a\r\n", 12));
    // The bytes FF and FE never occur in UTF-8, so this value cannot stand in the XML as plain
    // characters.
    property_set(root, "notUtf8", std::string("\xff\xfe", 2));
    property_set(root, "blob", Types::Blob{0, 1, 2, 255});
    property_set(root, "emptyBlob", Types::Blob{});
    // The empty blob in the middle must stay an item of its own. If it were dropped, three items
    // would come back as two.
    property_set(root, "blobs", Types::BlobArray{{1, 2, 3}, {}, {255}});
    // The negative zero checks that the sign survives, and the last value is the largest finite
    // float.
    property_set(root, "floats", Types::FloatArray{1.5f, -0.0f, 3.4028235e38f});
    property_set(root, "emptyFloats", Types::FloatArray{});
    property_set(root, "shorts", Types::UInt16Array{0, 65535, 7});
    property_set(root, "uuid", Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d"));
    // Two children named "cdl" stand on either side of "lut3d". This shows that order is kept and
    // that names may repeat, and the values 1 and 2 tell the two apart.
    auto list = root->createSubElement("operatorList");
    property_set(list->createSubElement("cdl"), "n", 1u);
    list->createSubElement("lut3d");
    property_set(list->createSubElement("cdl"), "n", 2u);
    root->createSubElement("empty");
    return root;
}

// The tree of the stored fixtures: every kind, texts that need escapes or base64 (markup characters,
// quotes, tab and line feed, control characters, a byte-order mark, a noncharacter, an encoded
// surrogate, invalid UTF-8), non-ASCII text, empty values, escaped names and nesting.
SharedPtr<IMetaElement> fixtureTree() {
    // The result is compared byte for byte with stored files, so a changed value, name or order
    // here no longer matches them. A new kind of value can be tried in everyKind without touching
    // those files.
    auto root = numbersAtTheirLimits();
    property_set(root, "inf", -std::numeric_limits<float>::infinity());
    property_set(root, "nan", std::numeric_limits<float>::quiet_NaN());
    // The sequence "]]>" may not stand in XML character data as it is, so its last character has
    // to be escaped even outside a CDATA section.
    property_set(root, "text", std::string("  <a & \"b\" 'c'> ]]> \tline\nend  "));
    property_set(root, "emptyText", std::string());
    property_set(root, "controlText", std::string("nul\0bell\a\r\n", 12));
    property_set(root, "notUtf8", std::string("\xff\xfe", 2));
    // Characters of one, two, three and four bytes, then U+0085 and a no-break space at the end,
    // which a trim by Unicode white space would remove. The letter e is written as \x65 because a
    // plain e after \x9f would be taken as one more hex digit.
    property_set(root, "utf8",
                 std::string("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\xa5 \xc2\x85\xc2\xa0"));
    // A byte-order mark at the start of a value is part of the text. It must not be dropped as it
    // would be at the start of a document.
    property_set(root, "bom", std::string("\xef\xbb\xbftext"));
    // EF BF BE is well-formed UTF-8 for U+FFFE, but XML does not allow that character. A check for
    // valid UTF-8 alone would let it through.
    property_set(root, "nonChar", std::string("a\xef\xbf\xbe"));
    // ED A0 80 would stand for U+D800, half of a surrogate pair, which UTF-8 does not allow even
    // though the bytes have the usual three-byte pattern.
    property_set(root, "surrogate", std::string("a\xed\xa0\x80"));
    // The literal is split in two because b is a hex digit: written in one piece, \x7fb would be
    // read as a single escape.
    property_set(root, "del",
                 std::string("a\x7f"
                             "b"));
    property_set(root, "blob", Types::Blob{0, 1, 2, 255});
    property_set(root, "emptyBlob", Types::Blob{});
    property_set(root, "blobs", Types::BlobArray{{1, 2, 3}, {}, {255}});
    // An array without items is a different value from an array that holds one empty blob, and the
    // text form has to keep them apart.
    property_set(root, "emptyBlobs", Types::BlobArray{});
    property_set(root, "floats", Types::FloatArray{1.5f, -0.0f, 3.4028235e38f});
    property_set(root, "emptyFloats", Types::FloatArray{});
    property_set(root, "shorts", Types::UInt16Array{0, 65535, 7});
    property_set(root, "uuid", Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d"));
    // Names are stored in attributes, where an XML parser turns a raw tab or line feed into a
    // space. They come back unchanged only when written as character references.
    property_set(root, "name <&>\"'\ttab\nnl \xc3\xa9", std::string("attr"));
    auto list = root->createSubElement("operatorList");
    property_set(list->createSubElement("cdl"), "n", 1u);
    list->createSubElement("lut3d");
    auto deep = list->createSubElement("cdl & <x> \"q\"");
    property_set(deep, "n", 2u);
    // This chain reaches the fifth level counted from the root, which shows how the indented
    // layout treats deeper nesting.
    property_set(deep->createSubElement("inner")->createSubElement("innermost"), "t", std::string("x"));
    root->createSubElement("empty");
    return root;
}

// Returns the bytes of a stored file. If the file does not open, the failure is recorded and the
// result is an empty string, which the test asserts against before it compares anything.
std::string fixture(const char* name) {
    // Binary mode keeps line endings as they are on disk. With translation on Windows the byte
    // comparison could fail for a correct writer.
    std::ifstream in(kbtest::sourceDir() / "tests/platform/ZorvImageSdk/fixtures" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    // Stream buffer iterators hand over each byte. The formatted istream_iterator would skip white
    // space and lose the indentation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The stored text is what files written so far hold: the writer must keep it to the byte, and the
// reader must give back the same tree from it.
TEST(XmlTest, WrittenTextIsTheStoredOneByteForByte) {
    const auto tree = fixtureTree();
    // The flag is the compact argument of to_xml, so each layout is paired with the file that was
    // stored for it.
    for (const auto& [compact, name] :
         {std::pair{false, "metadata-indented.xml"}, std::pair{true, "metadata-compact.xml"}}) {
        SCOPED_TRACE(name);
        const std::string stored = fixture(name);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(to_xml(tree, compact).str(), stored);
        SharedPtr<IMetaElement> back;
        // The stored text is read, not the text just written, so the reader is checked on its own
        // even when the writer differs.
        const Result r = from_xml(stored.data(), stored.size(), back);
        ASSERT_TRUE(r) << r.msg();
        expectSameTree(*tree, *back);
        // Writing the tree that was read closes the circle: whatever the writer needs for this
        // text must have come through the reader.
        EXPECT_EQ(to_xml(back, compact).str(), stored);
    }
}

TEST(XmlTest, EveryKindSurvivesTheRoundTripInBothLayouts) {
    const auto tree = everyKind();
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "indented");
        const auto back = roundTrip(tree, compact);
        // Without a tree there is nothing to compare, and the dereference below would be invalid.
        ASSERT_TRUE(back);
        expectSameTree(*tree, *back);
        // Spot checks through the typed reads, beyond the text forms.
        EXPECT_EQ(property_get<std::string>(back, "controlText"), std::string("nul\0bell\a\r\n", 12));
        EXPECT_EQ(property_get<std::string>(back, "notUtf8"), std::string("\xff\xfe", 2));
        EXPECT_EQ(property_get<std::string>(back, "text"), "  <a & \"b\">\tline\nend  ");
        EXPECT_EQ(property_get<float>(back, "float"), 0.1f);
        // The parentheses around the expected array keep the preprocessor from splitting it at the
        // commas inside the braces.
        EXPECT_EQ(property_get<Types::BlobArray>(back, "blobs"), (Types::BlobArray{{1, 2, 3}, {}, {255}}));
        // The index counts only children with the given name. Number 1 is therefore the second
        // "cdl" with n = 2, although "lut3d" stands between the two.
        EXPECT_EQ(property_get<uint32_t>(back->subElement("operatorList")->subElement("cdl", 1), "n"), 2u);
    }
}

TEST(XmlTest, NanFloatsSurvive) {
    auto e = makeMetaElement("e");
    property_set(e, "nan", std::numeric_limits<float>::quiet_NaN());
    const auto back = roundTrip(e, true);
    ASSERT_TRUE(back);
    // A NaN is not equal to itself, so EXPECT_EQ would fail even after a perfect round trip.
    EXPECT_TRUE(std::isnan(property_get<float>(back, "nan")));
}

TEST(XmlTest, BadTextIsRefusedWithAMessage) {
    // Copied into a string of its own, because the view points into a temporary that is gone at
    // the end of this statement.
    const auto valid = std::string(to_xml(everyKind(), true).view());
    // Apart from the plain garbage, the rows are close to valid text and break one rule at a time.
    // 256 is one more than u8 can hold, 70000 is above the u16 limit of 65535, "12x" starts as a
    // number but does not end as one, and a rational needs two numbers.
    const struct {
        const char* label;
        std::string text;
    } rows[] = {
        {"garbage", "this is not xml"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"wrong root", "<metadata/>"},
        {"no name", "<element/>"},
        {"unknown tag", R"(<element name="a"><value/></element>)"},
        {"unknown kind", R"(<element name="a"><property name="p" kind="double">1</property></element>)"},
        {"no kind", R"(<element name="a"><property name="p">1</property></element>)"},
        {"u8 too big", R"(<element name="a"><property name="p" kind="u8">256</property></element>)"},
        {"u32 negative", R"(<element name="a"><property name="p" kind="u32">-1</property></element>)"},
        {"u32 trailing", R"(<element name="a"><property name="p" kind="u32">12x</property></element>)"},
        {"empty number", R"(<element name="a"><property name="p" kind="i64"></property></element>)"},
        {"bad bool", R"(<element name="a"><property name="p" kind="bool">yes</property></element>)"},
        {"bad rational", R"(<element name="a"><property name="p" kind="rational">4</property></element>)"},
        {"bad base64", R"(<element name="a"><property name="p" kind="blob">@@@</property></element>)"},
        {"bad uuid", R"(<element name="a"><property name="p" kind="uuid">1234</property></element>)"},
        {"bad u16 item",
         R"(<element name="a"><property name="p" kind="u16Array">1 70000</property></element>)"},
        {"text in element", R"(<element name="a">stray</element>)"},
        {"two roots", R"(<element name="a"/><element name="b"/>)"},
        {"doctype", R"(<!DOCTYPE element [<!ENTITY x "y">]><element name="a"/>)"},
        {"nested in text", R"(<element name="a"><property name="p" kind="text"><b/></property></element>)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The output starts with a known element, so the last check of the loop can tell whether a
        // refused read has left the caller's tree alone.
        SharedPtr<IMetaElement> out = makeMetaElement("untouched");
        const Result r = from_xml(row.text.data(), row.text.size(), out);
        EXPECT_FALSE(r);
        EXPECT_NE(std::string(r.msg()).find("Cannot parse metadata XML"), std::string::npos) << r.msg();
        EXPECT_STREQ(out->name(), "untouched");
    }
    // Empty input has a message of its own without line and column, since there is no position to
    // report. A null pointer is refused even though the length claims ten bytes.
    SharedPtr<IMetaElement> out;
    EXPECT_STREQ(from_xml("", 0, out).msg(), "Cannot parse metadata XML: the text is empty.");
    EXPECT_FALSE(from_xml(nullptr, 10, out));
}

// Exact messages, as the reader gave them so far: the line and column just past the token read, and
// the text of the failing check. No document type declaration is read, so neither an entity
// expansion bomb nor an external entity is ever expanded.
TEST(XmlTest, RefusalsKeepTheirMessages) {
    const struct {
        std::string text;
        // Holds only what follows the words "at line "; the loop puts the common start in front.
        // The double full stops in some rows are part of the exact text. The row with \xc3\xa9
        // ends at column 79 because those two bytes count as one character.
        const char* message;
    } rows[] = {
        {R"(<!DOCTYPE element [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
         R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><element name="&c;"/>)",
         "1, column 133: unexpected content outside the root element."},
        {R"(<!DOCTYPE element [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
         R"(<element name="a"><property name="p" kind="text">&x;</property></element>)",
         "1, column 60: unexpected content outside the root element."},
        {R"(<!DOCTYPE element SYSTEM "x.dtd"><element name="a"/>)",
         "1, column 33: unexpected content outside the root element."},
        {R"(<element name="a"><property name="p" kind="text">&x;</property></element>)",
         "1, column 52: Entity 'x' not declared.."},
        {R"(<element name="a"><?pi?></element>)", "1, column 24: unexpected content in element 'a'."},
        {R"(<?pi?><element name="a"/>)", "1, column 6: unexpected content outside the root element."},
        {"<element name=\"a\"/>\n<?pi?>", "2, column 6: unexpected content outside the root element."},
        {R"(<element name="a"><![CDATA[ ]]></element>)", "1, column 31: unexpected content in element 'a'."},
        {"<element name=\"a\">\n &#32; </element>", "2, column 8: unexpected content in element 'a'."},
        {R"(<element name="a"><property name="p" kind="blobArray"><?p?><item>QQ==</item></property></element>)",
         "1, column 59: property 'p' of kind 'blobArray' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="blobArray"> x <item>QQ==</item></property></element>)",
         "1, column 58: property 'p' of kind 'blobArray' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="blobArray"><item>QQ==<b/></item></property></element>)",
         "1, column 68: property 'p' of kind 'blobArray' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="blobArray"><item>Q=Q=</item></property></element>)",
         "1, column 71: property 'p' of kind 'blobArray' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="blob">Q Q==</property></element>)",
         "1, column 65: property 'p' of kind 'blob' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="blob">QQ=</property></element>)",
         "1, column 63: property 'p' of kind 'blob' has an invalid value."},
        {"<element name=\"a\"><property name=\"p\" kind=\"text\" "
         "encoding=\"base64\">\xc3\xa9</property></element>",
         "1, column 79: property 'p' of kind 'text' has an invalid value."},
        {R"(<element name="a"><property name="p" kind="text"><b/></property></element>)",
         "1, column 53: Expected character data.."},
        {R"(<element name="a"><property kind="u8">1</property></element>)",
         "1, column 38: a property has no name or kind."},
        {R"(<element name="a"><element/></element>)", "1, column 28: an element has no name."},
        {R"(<x:element xmlns:x="urn:x" name="a"><x:value/></x:element>)",
         "1, column 46: unexpected tag 'value'."},
        {"<element name=\"a\">\xff</element>", "1, column 2: Encountered incorrectly encoded content.."},
        {"<?xml version=\"1.0\"?>\n<element name=\"a\"><property name=\"p\" "
         "kind=\"u8\">\xff</property></element>",
         "1, column 21: Encountered incorrectly encoded content.."},
        {R"(<?xml version="1.1"?><element name="a"/>)", "1, column 21: Unsupported XML version.."},
        {R"(<element name="a"></b>)", "1, column 22: Opening and ending tag mismatch.."},
        {R"(<element name="a"/><element name="b"/>)", "1, column 38: Extra content at end of document.."},
        {R"(<element name="a" name="b"/>)", "1, column 28: Attribute 'name' redefined.."},
        {"<a>", "1, column 0: Premature end of document.."},
        // Attribute names XML forbids were let through (see below), a repeated one was not.
        {R"(<element name="a" b{="1" b{="2"/>)", "1, column 33: Attribute 'b{' redefined.."},
        {R"(<?xml version="1.0" encoding="EBCDIC-US"?><element name="a"/>)",
         "1, column 42: Encoding EBCDIC-US is unsupported."},
        {"garbage", "1, column 1: Start tag expected.."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Starts as null, so the check at the end of the loop shows that a failed read hands out
        // no partial tree.
        SharedPtr<IMetaElement> out;
        const Result r = from_xml(row.text.data(), row.text.size(), out);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.code(), Result::InvalidFormat);
        // The whole message is compared, not searched for a part, so a change in wording, line or
        // column fails the row.
        EXPECT_EQ(std::string(r.msg()), std::string("Cannot parse metadata XML at line ") + row.message);
        EXPECT_FALSE(out);
    }
}

// Forms the writer never makes that the reader takes all the same: namespaces, comments, processing
// instructions and CDATA inside values, references, trimming by Unicode white space, other encodings,
// and other attributes with names XML forbids (the Qt reader was lax there, so stored files may hold them).
TEST(XmlTest, UnusualButWellFormedTextIsRead) {
    // Padding of base64 may be left out entirely: the item "Qg" comes back as "Qg==", while the
    // table of refusals holds "QQ=" with half of its padding. White space and comments around the
    // characters of an item are dropped.
    const struct {
        // Plain bytes, since some rows are not UTF-8. The declared encoding decides their meaning:
        // 80 is the euro sign in windows-1252, 82 A0 is one Japanese letter in Shift_JIS, and E9
        // has no meaning in US-ASCII and becomes the replacement character U+FFFD.
        std::string text;
        const char* value; // typed text form of property "p"
    } rows[] = {
        {R"(<x:element xmlns:x="urn:x" name="a"><x:property name="p" kind="u8">5</x:property></x:element>)",
         "u8:5"},
        {"<element name=\"a\" b{=\"1\" b}=\"2\" x:c~=\"3\" xmlns:x=\"u\"><property name=\"p\" kind=\"u8\" "
         "\xc2\xa0x=\"\" $=\"\">7</property></element>",
         "u8:7"},
        {R"(<element name="a"><property name="p" kind="text">)"
         R"(a<?pi x?>b<!--c-->c<![CDATA[<d>]]>e&#x1F600;&amp;</property></element>)",
         "text:abc<d>e\xf0\x9f\x98\x80&"},
        {"<element name=\"a\"><property name=\"p\" kind=\"u8\"> \xc2\xa0 "
         "5\r\n\xe3\x80\x80</property></element>",
         "u8:5"},
        {"<element name=\"a\"><property name=\"p\" kind=\"text\">a\r\nb\rc</property></element>",
         "text:a\nb\nc"},
        {"<element name=\"a\"><property name=\"p\" kind=\"blobArray\">\n <!--c--> <item> "
         "QQ<!--c-->==\n</item>"
         "<item><?p?>Qg</item></property></element>",
         "blobArray:QQ== Qg=="},
        {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf8\"?><element name=\"a\"><property name=\"p\" "
         "kind=\"text\">\xc3\xa9</property></element>",
         "text:\xc3\xa9"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><element name=\"a\"><property name=\"p\" "
         "kind=\"text\">\x80</property></element>\n<!-- end -->\n",
         "text:\xe2\x82\xac"},
        {"<?xml version=\"1.0\" encoding=\"latin-1\"?><element name=\"a\"><property name=\"p\" "
         "kind=\"text\">\xe9</property></element>",
         "text:\xc3\xa9"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><element name=\"a\"><property name=\"p\" "
         "kind=\"text\">\xe9</property></element>",
         "text:\xef\xbf\xbd"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><element name=\"a\"><property name=\"p\" "
         "kind=\"text\">\x82\xa0</property></element>",
         "text:\xe3\x81\x82"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SharedPtr<IMetaElement> out;
        const Result r = from_xml(row.text.data(), row.text.size(), out);
        // Asserted because the next line uses the tree. The first row that fails therefore ends
        // the test, and later rows are not tried.
        ASSERT_TRUE(r) << r.msg();
        // A missing property gives an empty text instead of a crash, so a row that loses "p" shows
        // up here as a plain mismatch.
        EXPECT_EQ(to_string(out->property("p"), true).str(), row.value);
    }
}

TEST(XmlTest, DeepNestingIsRefusedNotOverflowed) {
    // 5000 levels would need as many nested calls in a recursive reader. The text is balanced and
    // each element has its name, so the depth is the only reason to refuse it.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += R"(<element name="a">)";
    for (int i = 0; i < 5000; ++i)
        text += "</element>";
    SharedPtr<IMetaElement> out;
    // Only the refusal is checked, not its message, so the exact depth limit is left open.
    EXPECT_FALSE(from_xml(text.data(), text.size(), out));
}

TEST(XmlTest, ToXmlOfNothingIsEmptyAndToStringGivesTextForms) {
    // A null tree is not an error for the writer: it gives an empty text, which from_xml in turn
    // refuses.
    EXPECT_TRUE(to_xml(SharedPtr<IMetaElement>(), false).empty());
    // A read-only tree (how transforms hold their input metadata) writes the same text.
    const SharedPtr<const IMetaElement> readOnly = everyKind();
    // The two sides come from separate trees, so this also shows that the text depends only on the
    // content and not on object identity.
    EXPECT_EQ(to_xml(readOnly, false).str(), to_xml(everyKind(), false).str());
    // With false the text is the bare value; with true the kind and a colon come first, as in
    // "u32:5" further down.
    EXPECT_EQ(to_string(readOnly->property("rational"), false).str(), "-4/3");
    EXPECT_TRUE(to_string(readOnly->property("missing"), false).empty());
    EXPECT_EQ(to_string(*makePropertyValue("Rec.709"), false).str(), "Rec.709");
    EXPECT_EQ(to_string(*makePropertyValue(Types::Rational{4, 3}), false).str(), "4/3");
    EXPECT_EQ(
        to_string(*makePropertyValue(Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d")), false)
            .str(),
        "facca5d7-c495-4822-a90a-5be557b6c00d");
    EXPECT_EQ(to_string(*makePropertyValue(5u), true).str(), "u32:5");
    // Array items are separated by one space, without brackets and without a count.
    EXPECT_EQ(to_string(*makePropertyValue(Types::UInt16Array{1, 2}), false).str(), "1 2");
}
