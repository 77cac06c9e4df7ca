// XML form of metadata element trees and the text form of single values.
//
// Layout: <element name="..."> holds <property name="..." kind="..."> children (value as text;
// byte blocks as base64; blob arrays as <item> children) and nested <element>s, each in order.
// Texts that XML cannot carry unchanged (control characters, carriage returns, invalid UTF-8)
// are written as base64 with encoding="base64" so every value survives the round trip.
//
// The writer is a small one of our own and the reader sits on expat. Both keep, byte for byte, the
// text and the answers of the Qt stream writer and reader this file used before, so stored files
// and their error messages stay as they were: the XML declaration, four-space indentation, the
// escapes, which tokens the reader lets pass, how values are trimmed, base64 that fails on any
// stray character, and messages giving the line and column just after the offending token.
#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Metadata/Xml.h"

namespace ZorvImageSdk::Metadata {

namespace {

constexpr int maxDepth = 256;

std::string toBase64(const uint8_t* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    if (i + 1 == size) {
        const uint32_t n = uint32_t(data[i]) << 16;
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == size) {
        const uint32_t n = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// Decodes one UTF-8 sequence at text[i]; false for malformed, overlong, surrogate or out-of-range
// sequences (those Qt's decoder replaced, so they never passed as text).
bool nextCodePoint(std::string_view text, std::size_t& i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    std::size_t length;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, out = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, out = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, out = lead & 0x07;
    } else {
        return false;
    }
    if (i + length > text.size())
        return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        out = out << 6 | (byte(i + k) & 0x3F);
    }
    if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF))
        return false;
    i += length;
    return true;
}

// White space as Qt's QString::trimmed() takes it (QChar::isSpace), which values were trimmed with.
bool isTrimmedSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The parser hands out valid UTF-8 only.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t at = i;
        if (!nextCodePoint(text, i, c))
            break;
        if (!isTrimmedSpace(c)) {
            begin = at;
            break;
        }
        begin = i;
    }
    for (std::size_t i = begin; i < text.size();) {
        char32_t c = 0;
        if (!nextCodePoint(text, i, c))
            break;
        if (!isTrimmedSpace(c))
            end = i;
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

// Strict base64: the text trimmed, then only the alphabet, with '=' padding allowed only as the
// last one or two characters of a text whose length is a multiple of four. Missing padding and
// stray low bits of the last character pass, as they did with Qt's decoder.
bool fromBase64(std::string_view text, Types::Blob& out) {
    const std::string input = trimmed(text);
    Types::Blob decoded;
    decoded.reserve(input.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    const std::size_t size = input.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = input[i];
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else if (c == '=' && size % 4 == 0 && (i == size - 1 || (i == size - 2 && input[i + 1] == '=')))
            break;
        else
            return false;
        buffer = buffer << 6 | uint32_t(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    out = std::move(decoded);
    return true;
}

template <class T> std::string number(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// True when the bytes are UTF-8 that an XML 1.0 document carries unchanged: valid UTF-8 with no
// byte-order mark in front (a reader drops it), no control character but tab and line feed (a
// carriage return would come back as a line feed) and neither U+FFFE nor U+FFFF.
bool xmlSafe(const char* data, std::size_t size) {
    const std::string_view text(data, size);
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return false;
    for (std::size_t i = 0; i < size;) {
        char32_t c = 0;
        if (!nextCodePoint(text, i, c))
            return false;
        if ((c < 0x20 && c != 0x09 && c != 0x0A) || c == 0xFFFE || c == 0xFFFF)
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

// Streams the document the way the Qt writer laid it out: the declaration, then with indentation
// each start tag on a new line four spaces a level in, a text kept on its tag's line, an element
// without content closed as <name/> and the document ended by a line feed. Texts it gets are
// xmlSafe.
class XmlWriter {
public:
    explicit XmlWriter(bool indent) : indent_(indent) { out_ = R"(<?xml version="1.0" encoding="UTF-8"?>)"; }

    void startElement(std::string_view name) {
        if (!finishStartTag(false) && indent_)
            newLine(depth_);
        out_ += '<';
        out_ += name;
        ++depth_;
        inStartTag_ = lastWasStartTag_ = true;
    }

    void attribute(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        escape(value, true);
        out_ += '"';
    }

    void characters(std::string_view text) {
        finishStartTag(true);
        escape(text, false);
    }

    void endElement(std::string_view name) {
        --depth_;
        if (inStartTag_) {
            out_ += "/>";
            inStartTag_ = lastWasStartTag_ = false;
            return;
        }
        if (!finishStartTag(false) && !lastWasStartTag_ && indent_)
            newLine(depth_);
        lastWasStartTag_ = false;
        out_ += "</";
        out_ += name;
        out_ += '>';
    }

    void textElement(std::string_view name, std::string_view text) {
        startElement(name);
        characters(text);
        endElement(name);
    }

    std::string finish() {
        out_ += '\n';
        return std::move(out_);
    }

private:
    // Closes a pending start tag; tells whether content was written since the last tag.
    bool finishStartTag(bool content) {
        const bool hadContent = wroteContent_;
        wroteContent_ = content;
        if (inStartTag_) {
            out_ += '>';
            inStartTag_ = false;
        }
        return hadContent;
    }

    void newLine(int level) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(level) * 4, ' ');
    }

    void escape(std::string_view text, bool inAttribute) {
        for (const char c : text) {
            switch (c) {
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '&':
                out_ += "&amp;";
                break;
            case '"':
                out_ += "&quot;";
                break;
            case '\n':
                out_ += inAttribute ? "&#10;" : "\n";
                break;
            case '\r':
                out_ += inAttribute ? "&#13;" : "\r";
                break;
            case '\t':
                out_ += inAttribute ? "&#9;" : "\t";
                break;
            default:
                out_ += c;
            }
        }
    }

    std::string out_;
    bool indent_;
    int depth_ = 0;
    bool inStartTag_ = false;
    bool lastWasStartTag_ = false;
    bool wroteContent_ = false;
};

bool writeElement(XmlWriter& writer, const IMetaElement& element, int depth) {
    if (depth > maxDepth)
        return false;
    const char* name = element.name();
    if (!xmlSafe(name, std::strlen(name)))
        return false;
    writer.startElement("element");
    writer.attribute("name", name);
    for (std::size_t i = 0; i < element.propertyCount(); ++i) {
        const char* propertyName = element.propertyName(i);
        const SharedPtr<IPropertyValue> value = element.propertyValue(i);
        if (!propertyName || !value || !xmlSafe(propertyName, std::strlen(propertyName)))
            return false;
        writer.startElement("property");
        writer.attribute("name", propertyName);
        writer.attribute("kind", kindName(value->kind()));
        if (value->kind() == PropertyKind::BlobArray) {
            struct Items final : IPropertyValueVisitor {
                XmlWriter* w;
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
                        w->textElement("item", toBase64(blob.data(), blob.size()));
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
                writer.attribute("encoding", "base64");
                writer.characters(
                    toBase64(reinterpret_cast<const uint8_t*>(text.text.data()), text.text.size()));
            } else if (!text.text.empty()) {
                writer.characters(text.text);
            }
        }
        writer.endElement("property");
    }
    for (std::size_t i = 0; i < element.subElementCount(); ++i) {
        const SharedPtr<IMetaElement> child = element.subElement(i);
        if (!child || !writeElement(writer, *child, depth + 1))
            return false;
    }
    writer.endElement("element");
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

// Reads the tree with expat, as the Qt pull reader did before it: the same tokens pass or stop the
// reading with the same message. Whitespace between tags passes; comments pass everywhere; a
// processing instruction or a CDATA section only inside a value; a document type declaration nowhere
// (so no entity is ever declared, let alone expanded: an external one is never fetched either).
// Messages name the line and the column (in UTF-16 units, 0-based) just after the token read.
class Parser {
public:
    // original: the text the positions in messages are counted in, when data is a renamed copy of it.
    Parser(const char* data, std::size_t size, const char* original = nullptr)
        : data_(data), original_(original ? original : data), size_(size) {
        // Namespace-aware like the Qt reader: tags match by local name, attributes by qualified name.
        // UTF-8 is named for expat when the declaration spells it loosely ("utf8", "UTF_8"), as the Qt
        // reader took those too.
        parser_ = XML_ParserCreateNS(looksUtf8()                       ? "UTF-8"
                                     : isAsciiName(declaredEncoding()) ? replacingAscii
                                                                       : nullptr,
                                     '\n');
        XML_SetReturnNSTriplet(parser_, XML_TRUE);
        XML_SetUserData(parser_, this);
        XML_SetXmlDeclHandler(parser_, [](void* self, const XML_Char* version, const XML_Char*, int) {
            static_cast<Parser*>(self)->onDeclaration(version);
        });
        XML_SetStartDoctypeDeclHandler(parser_,
                                       [](void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                          int) { static_cast<Parser*>(self)->onDoctype(); });
        XML_SetElementHandler(
            parser_,
            [](void* self, const XML_Char* name, const XML_Char** attributes) {
                static_cast<Parser*>(self)->onStart(name, attributes);
            },
            [](void* self, const XML_Char*) { static_cast<Parser*>(self)->onEnd(); });
        XML_SetCharacterDataHandler(parser_, [](void* self, const XML_Char* text, int length) {
            static_cast<Parser*>(self)->onText(text, static_cast<std::size_t>(length));
        });
        XML_SetCdataSectionHandler(
            parser_, [](void* self) { static_cast<Parser*>(self)->onCdataStart(); },
            [](void* self) { static_cast<Parser*>(self)->onCdataEnd(); });
        XML_SetCommentHandler(parser_,
                              [](void* self, const XML_Char*) { static_cast<Parser*>(self)->onComment(); });
        XML_SetUnknownEncodingHandler(parser_, &Parser::unknownEncoding, nullptr);
        XML_SetProcessingInstructionHandler(parser_, [](void* self, const XML_Char*, const XML_Char*) {
            static_cast<Parser*>(self)->onInstruction();
        });
    }

    ~Parser() { XML_ParserFree(parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Result parse(SharedPtr<IMetaElement>& out) {
        if (!parser_)
            return Result(Result::InvalidFormat, "Cannot parse metadata XML: out of memory.");
        if (size_ > std::size_t(std::numeric_limits<int>::max()))
            return Result(Result::InvalidFormat, "Cannot parse metadata XML: the text is too long.");
        // Fewer than four bytes never made a token (the encoding was still being guessed).
        if (size_ < 4)
            return fail(0, "Premature end of document.");
        // The Qt reader decoded the whole text before reading it: malformed UTF-8 anywhere failed
        // right after the XML declaration, or at the first tag's name without one.
        badEncoding_ = looksUtf8() && !validUtf8();
        if (badEncoding_ && !hasDeclaration())
            return fail(std::min<std::size_t>(size_, 2), "Encountered incorrectly encoded content.");
        const bool parsed = XML_Parse(parser_, data_, static_cast<int>(size_), XML_TRUE) == XML_STATUS_OK;
        if (failed_)
            return error_;
        if (!parsed) {
            // A text read up to the malformed bytes is a token of its own, judged first; one that runs
            // to the end of the input is not (its end was never seen).
            if (textOpen_ && textEnd_ >= size_)
                textOpen_ = false;
            if (!closeText())
                return error_;
            return failOnError();
        }
        if (!root_)
            return fail(size_, "no root element");
        out = root_;
        return Result::ok();
    }

private:
    enum class In { Document, Element, Value, Items, Item };

    // Our name for US-ASCII read with U+FFFD for bytes above 0x7F (expat itself refuses them).
    static constexpr const char* replacingAscii = "x-us-ascii-replacing";

    struct Frame {
        explicit Frame(In where) : in(where) {}
        In in;
        SharedPtr<IMetaElement> element; // In::Element
        std::string name, kind;          // In::Value and In::Items: the property's
        bool base64 = false;
        std::string text;       // In::Value and In::Item
        Types::BlobArray items; // In::Items
        int depth = 0;          // In::Element
    };

    Frame& top() { return stack_.back(); }
    In where() const { return stack_.empty() ? In::Document : stack_.back().in; }

    // Byte offset just after the token being reported.
    std::size_t tokenEnd() const {
        return static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_) + XML_GetCurrentByteCount(parser_));
    }

    // Encoding names expat does not know, read through iconv as the Qt reader read them through ICU:
    // single-byte sets byte by byte, multi-byte ones (Shift_JIS, EUC, GBK, Big5) by the sequence
    // length each lead byte starts. US-ASCII comes here too, so bytes above 0x7F read as U+FFFD.
    struct Legacy {
        iconv_t converter;
        unsigned char length[256];
    };

    // One code point from the bytes, -1 when they do not convert to exactly one.
    static int convertOne(iconv_t converter, const char* bytes, std::size_t size) {
        char in[4];
        std::memcpy(in, bytes, size);
        unsigned char out[16] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = size, outLeft = sizeof(out);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 || outLeft != sizeof(out) - 4)
            return -1;
        return static_cast<int>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24);
    }

    static iconv_t openConverter(std::string_view name) {
        // ICU matched names loosely; iconv wants one of its spellings ("latin-1" is "LATIN1" there).
        std::string spellings[3] = {std::string(name), {}, {}};
        for (const char c : name) {
            if (c != '-' && c != '_')
                spellings[1].push_back(c);
            spellings[2].push_back(c == '_' ? '-' : c);
        }
        for (const std::string& spelling : spellings) {
            const iconv_t converter = iconv_open("UTF-32LE", spelling.c_str());
            if (converter != reinterpret_cast<iconv_t>(-1))
                return converter;
        }
        return reinterpret_cast<iconv_t>(-1);
    }

    static int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
        info->data = nullptr;
        info->release = nullptr;
        info->convert = nullptr;
        if (std::strcmp(name, replacingAscii) == 0) {
            for (int b = 0; b < 256; ++b)
                info->map[b] = b < 0x80 ? b : 0xFFFD;
            return XML_STATUS_OK;
        }
        const iconv_t converter = openConverter(name);
        if (converter == reinterpret_cast<iconv_t>(-1))
            return XML_STATUS_ERROR;
        auto legacy = std::make_unique<Legacy>();
        legacy->converter = converter;
        bool multiByte = false;
        for (int b = 0; b < 256; ++b) {
            const char lead = static_cast<char>(b);
            legacy->length[b] = 1;
            info->map[b] = convertOne(converter, &lead, 1);
            if (info->map[b] >= 0 || b < 0x80)
                continue;
            // A lead byte: the shortest length at which some sequence it starts converts.
            for (std::size_t length = 2; length <= 4 && legacy->length[b] == 1; ++length) {
                for (int trail = 0x30; trail <= 0xFE && legacy->length[b] == 1; ++trail) {
                    const char sequence[4] = {lead, static_cast<char>(trail),
                                              static_cast<char>(length == 4 ? 0x81 : trail),
                                              static_cast<char>(trail)};
                    if (convertOne(converter, sequence, length) >= 0) {
                        legacy->length[b] = static_cast<unsigned char>(length);
                        info->map[b] = -static_cast<int>(length);
                        multiByte = true;
                    }
                }
            }
        }
        if (!multiByte) {
            iconv_close(converter);
            return XML_STATUS_OK;
        }
        info->data = legacy.release();
        info->convert = [](void* data, const char* bytes) -> int {
            const auto* legacy = static_cast<const Legacy*>(data);
            return convertOne(legacy->converter, bytes, legacy->length[static_cast<unsigned char>(*bytes)]);
        };
        info->release = [](void* data) {
            auto* legacy = static_cast<Legacy*>(data);
            iconv_close(legacy->converter);
            delete legacy;
        };
        return XML_STATUS_OK;
    }

    static bool isAsciiName(std::string_view name) {
        std::string folded;
        for (const char c : name)
            if (std::isalnum(static_cast<unsigned char>(c)))
                folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return folded == "usascii" || folded == "ascii" || folded == "ansix341968" || folded == "iso646us";
    }

    static bool isUtf8Name(std::string_view name) {
        std::string folded;
        for (const char c : name)
            if (std::isalnum(static_cast<unsigned char>(c)))
                folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return folded == "utf8";
    }

    void onDeclaration(const XML_Char* version) {
        if (failed_)
            return;
        if (version && std::strcmp(version, "1.0") != 0)
            fail(tokenEnd(), "Unsupported XML version.");
        else if (badEncoding_ && version)
            fail(tokenEnd(), "Encountered incorrectly encoded content.");
    }

    bool hasDeclaration() const {
        std::string_view text(data_, size_);
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        return text.size() > 5 && text.substr(0, 5) == "<?xml" &&
               (text[5] == ' ' || text[5] == '\t' || text[5] == '\n' || text[5] == '\r');
    }

    // The encoding the XML declaration names, empty without one.
    std::string_view declaredEncoding() const {
        if (!hasDeclaration())
            return {};
        const std::string_view text(data_, size_);
        const std::string_view declaration = text.substr(0, text.find("?>"));
        const auto at = declaration.find("encoding");
        const auto quote = at == std::string_view::npos ? at : declaration.find_first_of("\"'", at);
        if (quote == std::string_view::npos)
            return {};
        const auto end = declaration.find(declaration[quote], quote + 1);
        return declaration.substr(quote + 1, end == std::string_view::npos ? end : end - quote - 1);
    }

    // UTF-8 unless a UTF-16 or UTF-32 byte pattern or another declared encoding says otherwise.
    bool looksUtf8() const {
        if (size_ >= 2 && (data_[0] == 0 || data_[1] == 0 || static_cast<unsigned char>(data_[0]) >= 0xFE))
            return false;
        const std::string_view declared = declaredEncoding();
        return declared.empty() || isUtf8Name(declared);
    }

public:
    // UTF-8 text, as the renaming of lax attribute names needs.
    bool utf8Text() const { return looksUtf8() && validUtf8(); }

private:
    bool validUtf8() const {
        const std::string_view text(data_, size_);
        for (std::size_t i = 0; i < size_;) {
            char32_t c = 0;
            if (!nextCodePoint(text, i, c))
                return false;
        }
        return true;
    }

    void onDoctype() {
        if (failed_ || !closeText())
            return;
        // Stops right at the declaration's name: its body is never read, only measured for the message.
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        const std::size_t start = std::string_view(data_, std::min(size_, at + 9)).rfind("<!DOCTYPE");
        fail(doctypeEnd(start == std::string_view::npos ? at : start),
             "unexpected content outside the root element");
    }

    void onStart(const XML_Char* qualified, const XML_Char** attributes) {
        if (failed_ || !closeText())
            return;
        const std::size_t end = tokenEnd();
        const std::string name = localName(qualified);
        switch (where()) {
        case In::Document:
            if (root_) {
                fail(end, "more than one root element");
            } else if (name != "element") {
                fail(end, "the root is not an 'element'");
            } else {
                beginElement(attributes, 0, end);
            }
            return;
        case In::Element:
            if (name == "element")
                beginElement(attributes, top().depth + 1, end);
            else if (name == "property")
                beginProperty(attributes, end);
            else
                fail(end, "unexpected tag '" + name + "'");
            return;
        case In::Value:
            fail(end, "Expected character data.");
            return;
        case In::Items:
            if (name == "item")
                stack_.emplace_back(In::Item);
            else
                failValue(end);
            return;
        case In::Item:
            failValue(end);
            return;
        }
    }

    void beginElement(const XML_Char** attributes, int depth, std::size_t end) {
        if (depth > maxDepth) {
            fail(end, "elements nested too deeply");
            return;
        }
        const XML_Char* name = attribute(attributes, "name");
        if (!name) {
            fail(end, "an element has no name");
            return;
        }
        Frame frame(In::Element);
        frame.element = makeMetaElement(name);
        frame.depth = depth;
        stack_.push_back(std::move(frame));
    }

    void beginProperty(const XML_Char** attributes, std::size_t end) {
        const XML_Char* name = attribute(attributes, "name");
        const XML_Char* kind = attribute(attributes, "kind");
        if (!name || !kind) {
            fail(end, "a property has no name or kind");
            return;
        }
        const XML_Char* encoding = attribute(attributes, "encoding");
        Frame frame(std::strcmp(kind, "blobArray") == 0 ? In::Items : In::Value);
        frame.name = name;
        frame.kind = kind;
        frame.base64 = encoding && std::strcmp(encoding, "base64") == 0;
        stack_.push_back(std::move(frame));
    }

    void onEnd() {
        if (failed_ || !closeText())
            return;
        Frame frame = std::move(top());
        stack_.pop_back();
        switch (frame.in) {
        case In::Element:
            if (stack_.empty())
                root_ = std::move(frame.element);
            else
                top().element->append(frame.element);
            return;
        case In::Value: {
            SharedPtr<IPropertyValue> value;
            if (!parseValue(frame.kind, frame.text, frame.base64, value) || !value) {
                stack_.push_back(std::move(frame));
                failValue(tokenEnd());
                return;
            }
            top().element->setProperty(frame.name.c_str(), std::move(value));
            return;
        }
        case In::Items:
            top().element->setProperty(frame.name.c_str(), makePropertyValue(std::move(frame.items)));
            return;
        case In::Item: {
            Types::Blob blob;
            if (!fromBase64(frame.text, blob)) {
                failValue(tokenEnd());
                return;
            }
            top().items.push_back(std::move(blob));
            return;
        }
        case In::Document:
            return;
        }
    }

    // Text between tags is one token up to the next markup; it passes only as plain white space
    // (a character reference or a CDATA section never does).
    void onText(const XML_Char* text, std::size_t length) {
        if (failed_)
            return;
        const In in = where();
        if (in == In::Value || in == In::Item) {
            top().text.append(text, length);
            return;
        }
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        const bool reference =
            at < size_ && (data_[at] == '&' || (data_[at] == 0 && at + 1 < size_ && data_[at + 1] == '&'));
        textOpen_ = true;
        textEnd_ = tokenEnd();
        for (std::size_t i = 0; i < length && textBlank_; ++i)
            textBlank_ = !reference && !inCdata_ &&
                         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r');
    }

    void onCdataStart() {
        if (failed_ || !closeText())
            return;
        inCdata_ = true;
    }

    void onCdataEnd() {
        if (failed_)
            return;
        inCdata_ = false;
        const In in = where();
        if (in == In::Value || in == In::Item)
            return;
        // Even an empty or blank section is content where only tags may stand.
        textOpen_ = false;
        textBlank_ = true;
        unexpectedContent(tokenEnd());
    }

    void onComment() {
        if (failed_)
            return;
        closeText();
    }

    void onInstruction() {
        if (failed_ || !closeText())
            return;
        if (where() != In::Value && where() != In::Item)
            unexpectedContent(tokenEnd());
    }

    // Judges the text token read so far; false once the reading has failed.
    bool closeText() {
        if (failed_)
            return false;
        if (!textOpen_)
            return true;
        textOpen_ = false;
        const bool blank = textBlank_;
        textBlank_ = true;
        // The position given is one past the text: the reader had taken the '<' after it.
        if (!blank)
            unexpectedContent(textEnd_, 1);
        return !failed_;
    }

    void unexpectedContent(std::size_t end, int columnsAfter = 0) {
        switch (where()) {
        case In::Document:
            fail(end, "unexpected content outside the root element", columnsAfter);
            return;
        case In::Element:
            fail(end, "unexpected content in element '" + std::string(top().element->name()) + "'",
                 columnsAfter);
            return;
        case In::Items:
            failValue(end, columnsAfter);
            return;
        case In::Value:
        case In::Item:
            return;
        }
    }

    void failValue(std::size_t end, int columnsAfter = 0) {
        for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame) {
            if (frame->in == In::Value || frame->in == In::Items) {
                fail(end, "property '" + frame->name + "' of kind '" + frame->kind + "' has an invalid value",
                     columnsAfter);
                return;
            }
        }
    }

    // A malformed text: inside a blob array it makes the property's value invalid, anywhere else
    // the reader's own words are given.
    Result failOnError() {
        const XML_Error code = XML_GetErrorCode(parser_);
        std::size_t at = static_cast<std::size_t>(std::max<XML_Index>(0, XML_GetErrorByteIndex(parser_)));
        std::string what;
        int columnsAfter = 0;
        switch (code) {
        case XML_ERROR_NO_ELEMENTS:
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            what = "Premature end of document.";
            at = size_;
            break;
        case XML_ERROR_TAG_MISMATCH:
            what = "Opening and ending tag mismatch.";
            at = markupEnd(at);
            break;
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            what = "Extra content at end of document.";
            if (at < size_ && data_[at] == '<') {
                at = markupEnd(at);
            } else {
                const void* next = at < size_ ? std::memchr(data_ + at, '<', size_ - at) : nullptr;
                at = next ? static_cast<std::size_t>(static_cast<const char*>(next) - data_) : size_;
                columnsAfter = next ? 1 : 0;
            }
            break;
        case XML_ERROR_DUPLICATE_ATTRIBUTE: {
            std::size_t end = at;
            while (end < size_ && !std::strchr(" \t\r\n=<>/", data_[end]))
                ++end;
            what = at < size_ && data_[at] != '<'
                       ? "Attribute '" + std::string(original_ + at, end - at) + "' redefined."
                       : "Attribute redefined.";
            at = markupEnd(at);
            break;
        }
        case XML_ERROR_UNDEFINED_ENTITY:
            at = undefinedReference(at);
            what = "Entity '" + referenceName(at) + "' not declared.";
            at = referenceEnd(at);
            break;
        case XML_ERROR_SYNTAX:
        case XML_ERROR_INVALID_TOKEN:
            if (!root_ && stack_.empty() && at < size_ && data_[at] != '<' && data_[at] != ' ' &&
                data_[at] != '\n' && data_[at] != '\t' && data_[at] != '\r' && !insideTag(at)) {
                what = "Start tag expected.";
                columnsAfter = 1;
            } else {
                what = code == XML_ERROR_SYNTAX ? "Syntax error." : "Not well-formed (invalid token).";
                // The Qt reader stood just past the character it could not take.
                columnsAfter = code == XML_ERROR_INVALID_TOKEN ? 1 : 0;
            }
            break;
        case XML_ERROR_BAD_CHAR_REF:
            what = "Invalid character reference.";
            at = referenceEnd(at);
            break;
        case XML_ERROR_UNKNOWN_ENCODING: {
            what = "Encoding " + std::string(declaredEncoding()) + " is unsupported";
            const auto close = std::string_view(data_, size_).find("?>");
            at = close == std::string_view::npos ? size_ : close + 2;
            break;
        }
        case XML_ERROR_UNBOUND_PREFIX:
            what = "Namespace prefix not declared";
            at = markupEnd(at);
            break;
        default: {
            what = XML_ErrorString(code);
            if (!what.empty())
                what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
            what += '.';
        }
        }
        for (const Frame& frame : stack_)
            if (frame.in == In::Items) {
                failValue(at, columnsAfter);
                return error_;
            }
        return fail(at, what, columnsAfter);
    }

    Result fail(std::size_t offset, const std::string& what, int columnsAfter = 0) {
        std::size_t line = 1, column = 0;
        position(offset, line, column);
        error_ = Result(Result::InvalidFormat, "Cannot parse metadata XML at line " + std::to_string(line) +
                                                   ", column " + std::to_string(column + columnsAfter) +
                                                   ": " + what + ".");
        if (!failed_) {
            failed_ = true;
            XML_StopParser(parser_, XML_FALSE);
        }
        return error_;
    }

    // Line (from 1) and column (from 0, in UTF-16 units) of a byte offset; a leading byte-order mark
    // takes no column, and CR, LF and CR LF each end a line.
    void position(std::size_t offset, std::size_t& line, std::size_t& column) const {
        offset = std::min(offset, size_);
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(original_[i]); };
        std::size_t i = 0;
        const bool utf16 =
            size_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
                           (byte(0) == 0 && byte(1) != 0) || (byte(0) != 0 && byte(1) == 0));
        if (utf16) {
            if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))
                i = 2;
            const bool big = byte(0) == 0xFE || byte(0) == 0;
            for (; i + 1 < offset + 1 && i + 1 < size_; i += 2) {
                const unsigned unit = big ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i);
                step(unit,
                     i + 3 < size_ ? (big ? byte(i + 2) << 8 | byte(i + 3) : byte(i + 3) << 8 | byte(i + 2))
                                   : 0,
                     line, column, 1);
                if (i + 2 >= offset)
                    break;
            }
            return;
        }
        if (size_ >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
            i = 3;
        for (; i < offset; ++i) {
            const unsigned char c = byte(i);
            if ((c & 0xC0) == 0x80)
                continue;
            step(c, i + 1 < size_ ? byte(i + 1) : 0, line, column, c >= 0xF0 ? 2 : 1);
        }
    }

    static void step(unsigned c, unsigned next, std::size_t& line, std::size_t& column, std::size_t width) {
        if (c == '\n' || (c == '\r' && next != '\n')) {
            ++line;
            column = 0;
        } else {
            column += width;
        }
    }

    // End of the tag starting at offset ('>' included).
    std::size_t markupEnd(std::size_t offset) const {
        const void* close = offset < size_ ? std::memchr(data_ + offset, '>', size_ - offset) : nullptr;
        return close ? static_cast<std::size_t>(static_cast<const char*>(close) - data_) + 1 : size_;
    }

    std::size_t referenceEnd(std::size_t offset) const {
        const void* semicolon = offset < size_ ? std::memchr(data_ + offset, ';', size_ - offset) : nullptr;
        return semicolon ? static_cast<std::size_t>(static_cast<const char*>(semicolon) - data_) + 1 : size_;
    }

    // Whether the offset lies between a '<' and its '>'.
    bool insideTag(std::size_t offset) const {
        const std::string_view before(data_, offset);
        const auto open = before.rfind('<');
        return open != std::string_view::npos && before.find('>', open) == std::string_view::npos;
    }

    // The first reference from offset on to an entity other than the five predefined ones.
    std::size_t undefinedReference(std::size_t offset) const {
        for (std::size_t i = offset; i < size_; ++i) {
            if (data_[i] != '&' || (i + 1 < size_ && data_[i + 1] == '#'))
                continue;
            const std::string name = referenceName(i);
            if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
                return i;
        }
        return offset;
    }

    std::string referenceName(std::size_t offset) const {
        const std::size_t end = referenceEnd(offset);
        return offset + 2 <= end ? std::string(data_ + offset + 1, end - offset - 2) : std::string();
    }

    // End of a document type declaration starting at offset: its '>' outside quotes, comments and
    // the bracketed internal subset. Only measured, never interpreted.
    std::size_t doctypeEnd(std::size_t offset) const {
        int depth = 0;
        char quote = 0;
        for (std::size_t i = offset + 2; i < size_; ++i) {
            const char c = data_[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (std::string_view(data_ + i, size_ - i).substr(0, 4) == "<!--") {
                const auto close = std::string_view(data_ + i + 4, size_ - i - 4).find("-->");
                if (close == std::string_view::npos)
                    return size_;
                i += 4 + close + 2;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                return i + 1;
            }
        }
        return size_;
    }

    // "uri\nlocal\nprefix" (or "local" without a namespace) to the local name.
    static std::string localName(const XML_Char* name) {
        const char* newline = std::strchr(name, '\n');
        if (!newline)
            return name;
        const char* local = newline + 1;
        const char* end = std::strchr(local, '\n');
        return end ? std::string(local, end) : std::string(local);
    }

    // The value of the attribute with this qualified name (prefix:local, or local alone).
    static const XML_Char* attribute(const XML_Char** attributes, std::string_view qualified) {
        for (std::size_t i = 0; attributes[i]; i += 2) {
            const std::string_view name = attributes[i];
            const auto first = name.find('\n');
            if (first == std::string_view::npos) {
                if (name == qualified)
                    return attributes[i + 1];
                continue;
            }
            const auto second = name.find('\n', first + 1);
            const std::string_view local = name.substr(first + 1, second - first - 1);
            const std::string_view prefix =
                second == std::string_view::npos ? std::string_view() : name.substr(second + 1);
            if (!prefix.empty() && qualified.size() == prefix.size() + 1 + local.size() &&
                qualified.substr(0, prefix.size()) == prefix && qualified[prefix.size()] == ':' &&
                qualified.substr(prefix.size() + 1) == local)
                return attributes[i + 1];
        }
        return nullptr;
    }

    static bool parseValue(const std::string& kind, const std::string& content, bool base64,
                           SharedPtr<IPropertyValue>& out) {
        if (kind == "text") {
            if (base64) {
                Types::Blob bytes;
                if (!fromBase64(content, bytes))
                    return false;
                out = makePropertyValue(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else {
                out = makePropertyValue(content.data(), content.size());
            }
            return true;
        }
        const std::string text = trimmed(content);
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
            if (!fromBase64(content, blob))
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

    XML_Parser parser_;
    const char* data_;
    const char* original_;
    std::size_t size_;
    std::vector<Frame> stack_;
    SharedPtr<IMetaElement> root_;
    bool textOpen_ = false; // a text token is being read
    bool textBlank_ = true; // and it is plain white space so far
    std::size_t textEnd_ = 0;
    bool inCdata_ = false;
    bool badEncoding_ = false;
    bool failed_ = false;
    Result error_;
};

// Attribute names the Qt reader took though XML does not: a first character of "$@\\^_`{}~", a letter or
// any non-ASCII one, then any of "$-.@\\_`{}~", letters, digits, DEL or non-ASCII characters. Of a
// prefixed name only the local name is looked at (the prefix was checked as usual).
bool laxName(std::string_view name) {
    static constexpr std::string_view first = "$@\\^_`{}~", next = "$-.@\\_`{}~\x7f";
    const auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    bool needsRenaming = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 ||
            (c != '_' && c != '-' && c != '.' && (first.find(char(c)) != first.npos || c == 0x7f)))
            needsRenaming = true;
        const bool taken =
            c >= 0x80 || letter(c) ||
            (i == 0 ? first.find(char(c)) != first.npos : digit(c) || next.find(char(c)) != next.npos);
        if (!taken)
            return false;
    }
    return needsRenaming;
}

// A copy of the text with each lax attribute name replaced by a plain one of the same byte length
// (so offsets, and with them the positions in messages, stay) that no attribute of the text has;
// equal names get equal replacements, so a repeated one is still refused. Empty when there is
// nothing to rename or no name is left.
std::optional<std::string> renameLaxAttributes(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    struct Span {
        std::size_t at, length;
    };
    std::vector<Span> names;
    const std::size_t n = text.size();
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const auto found = text.find(end, from);
        return found == text.npos ? n : found + end.size();
    };
    for (std::size_t i = 0; i < n;) {
        if (text[i] != '<') {
            ++i;
        } else if (text.substr(i, 4) == "<!--") {
            i = skipPast(i + 4, "-->");
        } else if (text.substr(i, 9) == "<![CDATA[") {
            i = skipPast(i + 9, "]]>");
        } else if (text.substr(i, 2) == "<?") {
            i = skipPast(i + 2, "?>");
        } else if (text.substr(i, 2) == "<!") {
            return std::nullopt; // a document type declaration: refused whatever its names
        } else {
            std::size_t j = i + 1;
            while (j < n && !space(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '<')
                ++j;
            while (true) {
                while (j < n && space(text[j]))
                    ++j;
                const std::size_t start = j;
                while (j < n && !space(text[j]) && !std::strchr("=/><\"'", text[j]))
                    ++j;
                if (j == start)
                    break;
                names.push_back({start, j - start});
                while (j < n && space(text[j]))
                    ++j;
                if (j >= n || text[j] != '=')
                    break;
                ++j;
                while (j < n && space(text[j]))
                    ++j;
                if (j >= n || (text[j] != '"' && text[j] != '\''))
                    break;
                j = skipPast(j + 1, text.substr(j, 1));
            }
            i = std::max(j, i + 1);
        }
    }
    std::vector<std::string_view> taken;
    for (const Span& span : names)
        taken.push_back(text.substr(span.at, span.length));
    std::string copy(text);
    std::vector<std::pair<std::string_view, std::string>> replacements;
    std::size_t counter = 0;
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWYZabcdefghijklmnopqrstuvwyz";
    for (Span span : names) {
        const auto colon = text.substr(span.at, span.length).find(':');
        if (colon != std::string_view::npos) {
            span.at += colon + 1;
            span.length -= colon + 1;
        }
        const std::string_view name = text.substr(span.at, span.length);
        if (name.empty() || !laxName(name))
            continue;
        auto known = std::find_if(replacements.begin(), replacements.end(),
                                  [&](const auto& replacement) { return replacement.first == name; });
        if (known == replacements.end()) {
            std::string plain;
            for (;; ++counter) {
                plain.clear();
                for (std::size_t k = 0, rest = counter; k < span.length; ++k, rest /= letters.size())
                    plain.push_back(letters[rest % letters.size()]);
                if (span.length == 1 && counter >= letters.size())
                    return std::nullopt;
                if (std::find(taken.begin(), taken.end(), plain) == taken.end() &&
                    std::find_if(replacements.begin(), replacements.end(), [&](const auto& replacement) {
                        return replacement.second == plain;
                    }) == replacements.end())
                    break;
            }
            known = replacements.insert(replacements.end(), {name, plain});
        }
        copy.replace(span.at, span.length, known->second);
    }
    if (replacements.empty())
        return std::nullopt;
    return copy;
}

} // namespace

Types::StringWrapper to_xml(const IMetaElement& element, bool compact) {
    XmlWriter writer(!compact);
    if (!writeElement(writer, element, 0))
        return {};
    return Types::StringWrapper(writer.finish());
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
    Parser parser(data, size);
    const Result result = parser.parse(out);
    if (result || !parser.utf8Text())
        return result;
    // The Qt reader took attribute names that are no XML names ("b{", one with a no-break space). Such
    // an attribute is never one of ours, so it is renamed for expat and the text read once more.
    const std::optional<std::string> renamed = renameLaxAttributes(std::string_view(data, size));
    return renamed ? Parser(renamed->data(), renamed->size(), data).parse(out) : result;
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
