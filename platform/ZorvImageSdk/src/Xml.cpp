// XML form of metadata element trees and the text form of single values.
//
// Layout: <element name="..."> holds <property name="..." kind="..."> children (value as text;
// byte blocks as base64; blob arrays as <item> children) and nested <element>s, each in order.
// Texts that XML cannot carry unchanged (control characters, carriage returns, invalid UTF-8)
// are written as base64 with encoding="base64" so every value survives the round trip.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Metadata/Xml.h"

namespace ZorvImageSdk::Metadata {

namespace {

constexpr int maxDepth = 256;

std::string toBase64(const uint8_t* data, std::size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray encoded = raw.toBase64();
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

bool fromBase64(QStringView text, Types::Blob& out) {
    const QByteArray ascii = text.trimmed().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return false;
    out.assign(decoded.decoded.begin(), decoded.decoded.end());
    return true;
}

template <class T> std::string number(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// True when the bytes are UTF-8 that an XML 1.0 document carries unchanged.
bool xmlSafe(const char* data, std::size_t size) {
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    const QByteArray back = text.toUtf8();
    if (static_cast<std::size_t>(back.size()) != size || std::memcmp(back.constData(), data, size) != 0)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A)
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Text form of a value; textIsSafe tells the XML writer whether a text needs base64.
class TextVisitor final : public IPropertyValueVisitor {
public:
    std::string text;
    bool isText = false;

    void visit(bool v) override { text = v ? "true" : "false"; }
    void visit(int8_t v) override { text = number(static_cast<int>(v)); }
    void visit(uint8_t v) override { text = number(static_cast<unsigned>(v)); }
    void visit(int16_t v) override { text = number(v); }
    void visit(uint16_t v) override { text = number(v); }
    void visit(int32_t v) override { text = number(v); }
    void visit(uint32_t v) override { text = number(v); }
    void visit(int64_t v) override { text = number(v); }
    void visit(uint64_t v) override { text = number(v); }
    void visit(const Types::Rational& v) override {
        text = number(v.numerator) + "/" + number(v.denominator);
    }
    void visit(float v) override { text = number(v); }
    void visit(const char* data, std::size_t size) override {
        text.assign(data, size);
        isText = true;
    }
    void visit(const Types::Blob& v) override { text = toBase64(v.data(), v.size()); }
    void visit(const Types::BlobArray& v) override {
        join(v, [](const Types::Blob& b) { return toBase64(b.data(), b.size()); });
    }
    void visit(const Types::FloatArray& v) override {
        join(v, [](float f) { return number(f); });
    }
    void visit(const Types::UInt16Array& v) override {
        join(v, [](uint16_t u) { return number(u); });
    }
    void visit(const Types::UUID& v) override { text = v.toString(); }

private:
    template <class List, class Format> void join(const List& list, Format format) {
        text.clear();
        for (const auto& item : list) {
            if (!text.empty())
                text.push_back(' ');
            text += format(item);
        }
    }
};

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool writeElement(QXmlStreamWriter& writer, const IMetaElement& element, int depth) {
    if (depth > maxDepth)
        return false;
    const char* name = element.name();
    if (!xmlSafe(name, std::strlen(name)))
        return false;
    writer.writeStartElement(QStringLiteral("element"));
    writer.writeAttribute(QStringLiteral("name"), QString::fromUtf8(name));
    for (std::size_t i = 0; i < element.propertyCount(); ++i) {
        const char* propertyName = element.propertyName(i);
        const SharedPtr<IPropertyValue> value = element.propertyValue(i);
        if (!propertyName || !value || !xmlSafe(propertyName, std::strlen(propertyName)))
            return false;
        writer.writeStartElement(QStringLiteral("property"));
        writer.writeAttribute(QStringLiteral("name"), QString::fromUtf8(propertyName));
        writer.writeAttribute(QStringLiteral("kind"), QString::fromLatin1(kindName(value->kind())));
        if (value->kind() == PropertyKind::BlobArray) {
            struct Items final : IPropertyValueVisitor {
                QXmlStreamWriter* w;
                void visit(bool) override {}
                void visit(int8_t) override {}
                void visit(uint8_t) override {}
                void visit(int16_t) override {}
                void visit(uint16_t) override {}
                void visit(int32_t) override {}
                void visit(uint32_t) override {}
                void visit(int64_t) override {}
                void visit(uint64_t) override {}
                void visit(const Types::Rational&) override {}
                void visit(float) override {}
                void visit(const char*, std::size_t) override {}
                void visit(const Types::Blob&) override {}
                void visit(const Types::BlobArray& list) override {
                    for (const auto& blob : list)
                        w->writeTextElement(QStringLiteral("item"), qs(toBase64(blob.data(), blob.size())));
                }
                void visit(const Types::FloatArray&) override {}
                void visit(const Types::UInt16Array&) override {}
                void visit(const Types::UUID&) override {}
            } items;
            items.w = &writer;
            value->accept(items);
        } else {
            TextVisitor text;
            value->accept(text);
            if (text.isText && !xmlSafe(text.text.data(), text.text.size())) {
                writer.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
                writer.writeCharacters(
                    qs(toBase64(reinterpret_cast<const uint8_t*>(text.text.data()), text.text.size())));
            } else if (!text.text.empty()) {
                writer.writeCharacters(qs(text.text));
            }
        }
        writer.writeEndElement();
    }
    for (std::size_t i = 0; i < element.subElementCount(); ++i) {
        const SharedPtr<IMetaElement> child = element.subElement(i);
        if (!child || !writeElement(writer, *child, depth + 1))
            return false;
    }
    writer.writeEndElement();
    return true;
}

template <class T> bool parseNumber(const std::string& text, T& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading '+'; a sign-less form is all to_chars writes.
    const auto result = std::from_chars(begin, end, out);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

template <class T> bool parseIntegerAs(const std::string& text, SharedPtr<IPropertyValue>& out) {
    T value{};
    if (!parseNumber(text, value))
        return false;
    out = makePropertyValue(value);
    return true;
}

template <class T, class Wide> bool parseNarrowAs(const std::string& text, SharedPtr<IPropertyValue>& out) {
    Wide value{};
    if (!parseNumber(text, value) || value < std::numeric_limits<T>::min() ||
        value > std::numeric_limits<T>::max())
        return false;
    out = makePropertyValue(static_cast<T>(value));
    return true;
}

std::vector<std::string> splitWords(const std::string& text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && space(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !space(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

class Parser {
public:
    Parser(const char* data, std::size_t size)
        : reader_(QByteArray::fromRawData(data, static_cast<qsizetype>(size))) {}

    Result parse(SharedPtr<IMetaElement>& out) {
        SharedPtr<IMetaElement> root;
        while (!reader_.atEnd()) {
            const auto token = reader_.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (root)
                    return fail("more than one root element");
                if (reader_.name() != QLatin1String("element"))
                    return fail("the root is not an 'element'");
                root = parseElement(0);
                if (!root)
                    return error_;
            } else if (!ignorable(token)) {
                if (reader_.hasError())
                    break;
                return fail("unexpected content outside the root element");
            }
        }
        if (reader_.hasError())
            return fail(reader_.errorString().toStdString());
        if (!root)
            return fail("no root element");
        out = root;
        return Result::ok();
    }

private:
    bool ignorable(QXmlStreamReader::TokenType token) const {
        switch (token) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Comment:
            return true;
        case QXmlStreamReader::Characters:
            return reader_.isWhitespace();
        default:
            return false;
        }
    }

    Result fail(const std::string& what) {
        error_ = Result(Result::InvalidFormat,
                        "Cannot parse metadata XML at line " + std::to_string(reader_.lineNumber()) +
                            ", column " + std::to_string(reader_.columnNumber()) + ": " + what + ".");
        return error_;
    }

    SharedPtr<IMetaElement> failed(const std::string& what) {
        fail(what);
        return {};
    }

    SharedPtr<IMetaElement> parseElement(int depth) {
        if (depth > maxDepth)
            return failed("elements nested too deeply");
        if (!reader_.attributes().hasAttribute(QLatin1String("name")))
            return failed("an element has no name");
        const std::string name = reader_.attributes().value(QLatin1String("name")).toString().toStdString();
        SharedPtr<IMetaElement> element = makeMetaElement(name.c_str());
        while (!reader_.atEnd()) {
            const auto token = reader_.readNext();
            if (token == QXmlStreamReader::EndElement)
                return element;
            if (token == QXmlStreamReader::StartElement) {
                if (reader_.name() == QLatin1String("element")) {
                    SharedPtr<IMetaElement> child = parseElement(depth + 1);
                    if (!child)
                        return {};
                    element->append(child);
                } else if (reader_.name() == QLatin1String("property")) {
                    if (!parseProperty(*element))
                        return {};
                } else {
                    return failed("unexpected tag '" + reader_.name().toString().toStdString() + "'");
                }
            } else if (!ignorable(token)) {
                if (reader_.hasError())
                    break;
                return failed("unexpected content in element '" + name + "'");
            }
        }
        return failed(reader_.hasError() ? reader_.errorString().toStdString() : "unexpected end of text");
    }

    bool parseProperty(IMetaElement& element) {
        const auto attributes = reader_.attributes();
        if (!attributes.hasAttribute(QLatin1String("name")) ||
            !attributes.hasAttribute(QLatin1String("kind"))) {
            fail("a property has no name or kind");
            return false;
        }
        const std::string name = attributes.value(QLatin1String("name")).toString().toStdString();
        const std::string kind = attributes.value(QLatin1String("kind")).toString().toStdString();
        const bool base64 = attributes.value(QLatin1String("encoding")) == QLatin1String("base64");
        SharedPtr<IPropertyValue> value;
        bool ok = false;
        if (kind == "blobArray") {
            Types::BlobArray list;
            ok = true;
            while (ok && !reader_.atEnd()) {
                const auto token = reader_.readNext();
                if (token == QXmlStreamReader::EndElement)
                    break;
                if (token == QXmlStreamReader::StartElement && reader_.name() == QLatin1String("item")) {
                    const QString itemText =
                        reader_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    Types::Blob blob;
                    ok = !reader_.hasError() && fromBase64(itemText, blob);
                    list.push_back(std::move(blob));
                } else if (!ignorable(token)) {
                    ok = false;
                }
            }
            if (ok)
                value = makePropertyValue(std::move(list));
        } else {
            const QString content = reader_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (reader_.hasError()) {
                fail(reader_.errorString().toStdString());
                return false;
            }
            ok = parseValue(kind, content, base64, value);
        }
        if (!ok || !value) {
            fail("property '" + name + "' of kind '" + kind + "' has an invalid value");
            return false;
        }
        element.setProperty(name.c_str(), std::move(value));
        return true;
    }

    static bool parseValue(const std::string& kind, const QString& content, bool base64,
                           SharedPtr<IPropertyValue>& out) {
        if (kind == "text") {
            if (base64) {
                Types::Blob bytes;
                if (!fromBase64(content, bytes))
                    return false;
                out = makePropertyValue(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else {
                const QByteArray utf8 = content.toUtf8();
                out = makePropertyValue(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            }
            return true;
        }
        const std::string text = content.trimmed().toStdString();
        if (kind == "bool") {
            if (text != "true" && text != "false")
                return false;
            out = makePropertyValue(text == "true");
            return true;
        }
        if (kind == "i8")
            return parseNarrowAs<int8_t, int>(text, out);
        if (kind == "u8")
            return parseNarrowAs<uint8_t, unsigned>(text, out);
        if (kind == "i16")
            return parseIntegerAs<int16_t>(text, out);
        if (kind == "u16")
            return parseIntegerAs<uint16_t>(text, out);
        if (kind == "i32")
            return parseIntegerAs<int32_t>(text, out);
        if (kind == "u32")
            return parseIntegerAs<uint32_t>(text, out);
        if (kind == "i64")
            return parseIntegerAs<int64_t>(text, out);
        if (kind == "u64")
            return parseIntegerAs<uint64_t>(text, out);
        if (kind == "float")
            return parseIntegerAs<float>(text, out);
        if (kind == "rational") {
            const auto slash = text.find('/');
            Types::Rational r;
            if (slash == std::string::npos || !parseNumber(text.substr(0, slash), r.numerator) ||
                !parseNumber(text.substr(slash + 1), r.denominator))
                return false;
            out = makePropertyValue(r);
            return true;
        }
        if (kind == "blob") {
            Types::Blob blob;
            if (!fromBase64(QStringView(content), blob))
                return false;
            out = makePropertyValue(std::move(blob));
            return true;
        }
        if (kind == "floatArray" || kind == "u16Array") {
            Types::FloatArray floats;
            Types::UInt16Array shorts;
            for (const std::string& word : splitWords(text)) {
                if (kind == "floatArray") {
                    float f{};
                    if (!parseNumber(word, f))
                        return false;
                    floats.push_back(f);
                } else {
                    uint16_t u{};
                    if (!parseNumber(word, u))
                        return false;
                    shorts.push_back(u);
                }
            }
            out = kind == "floatArray" ? makePropertyValue(std::move(floats))
                                       : makePropertyValue(std::move(shorts));
            return true;
        }
        if (kind == "uuid") {
            Types::UUID id;
            if (!Types::UUID::parse(text, id))
                return false;
            out = makePropertyValue(id);
            return true;
        }
        return false;
    }

    QXmlStreamReader reader_;
    Result error_;
};

} // namespace

Types::StringWrapper to_xml(const IMetaElement& element, bool compact) {
    QByteArray buffer;
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(!compact);
    writer.writeStartDocument();
    if (!writeElement(writer, element, 0) || writer.hasError())
        return {};
    writer.writeEndDocument();
    return Types::StringWrapper(std::string(buffer.constData(), static_cast<std::size_t>(buffer.size())));
}

Types::StringWrapper to_xml(const SharedPtr<IMetaElement>& element, bool compact) {
    return element ? to_xml(*element, compact) : Types::StringWrapper();
}

Types::StringWrapper to_xml(const SharedPtr<const IMetaElement>& element, bool compact) {
    return element ? to_xml(*element, compact) : Types::StringWrapper();
}

Result from_xml(const char* data, std::size_t size, SharedPtr<IMetaElement>& out) {
    if (!data || size == 0)
        return Result(Result::InvalidFormat, "Cannot parse metadata XML: the text is empty.");
    return Parser(data, size).parse(out);
}

Types::StringWrapper to_string(const IPropertyValue& value, bool typed) {
    TextVisitor visitor;
    value.accept(visitor);
    if (typed)
        return Types::StringWrapper(std::string(kindName(value.kind())) + ":" + visitor.text);
    return Types::StringWrapper(std::move(visitor.text));
}

Types::StringWrapper to_string(const SharedPtr<IPropertyValue>& value, bool typed) {
    return value ? to_string(*value, typed) : Types::StringWrapper();
}

} // namespace ZorvImageSdk::Metadata
