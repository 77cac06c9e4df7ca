// Encoding and decoding of the binary look-file layout.
#include "LookFileCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyValue.h"

namespace ZorvImageSdk::Look::detail {

namespace {

using Metadata::IMetaElement;
using Metadata::IPropertyValue;
using Metadata::PropertyKind;

// Turns a tree of named elements with typed properties into one flat byte array and back.
// encodeLookFile runs a Writer over the tree twice, first to count and then to write, and patches
// the body size into the header last. decodeLookFile checks the header and then lets a Reader
// build the tree by recursive descent, where a null pointer at any depth ends the whole decode.
// Writer::element with its visit overloads and Reader::element with value mirror each other, so a
// change of order or width on one side needs the same change on the other.
constexpr uint32_t kVersion = 1;
// Tag, version and body size take 4 bytes each, 4 + 4 + 4 = 12. The offsets 4 and 8 used further
// down rely on this split.
constexpr std::size_t kHeaderSize = 12;
// The root is at depth 0, so an element at depth 32 still reads and one at 33 is refused. This
// bounds the recursion of Reader::element and so the stack a file can use.
constexpr int kMaxDepth = 32;

// Writes into out, or with no out only counts the bytes, so the output is allocated once.
class Writer final : public Metadata::IPropertyValueVisitor {
public:
    explicit Writer(Types::Blob* out) : out_(out) {}

    std::size_t size() const { return size_; }

    void append(const uint8_t* bytes, std::size_t n) {
        // size_ grows in both modes, so the counting pass arrives at the same number as the
        // writing pass over the same tree.
        size_ += n;
        if (out_)
            out_->insert(out_->end(), bytes, bytes + n);
    }

    template <class T> void fixed(T v) {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        // The file is little-endian, so a big-endian host turns the bytes round.
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(bytes, bytes + sizeof(T));
        append(bytes, sizeof(T));
    }
    void count(std::size_t n) { fixed(static_cast<uint32_t>(n)); }
    void text(const char* data, std::size_t size) {
        count(size);
        append(reinterpret_cast<const uint8_t*>(data), size);
    }
    template <class T> void array(const std::vector<T>& items) {
        count(items.size());
        // On a little-endian host the items already lie in memory as the file wants them and go
        // out in one piece; otherwise fixed turns each one round.
        if constexpr (std::endian::native == std::endian::little) {
            append(reinterpret_cast<const uint8_t*>(items.data()), items.size() * sizeof(T));
        } else {
            for (const T& item : items)
                fixed(item);
        }
    }

    void element(const IMetaElement& e) {
        const char* name = e.name();
        text(name, std::strlen(name));
        count(e.propertyCount());
        for (std::size_t i = 0; i < e.propertyCount(); ++i) {
            const char* propertyName = e.propertyName(i);
            text(propertyName, std::strlen(propertyName));
            const SharedPtr<IPropertyValue> value = e.propertyValue(i);
            // The kind goes ahead of the value because the value's bytes do not say what they are;
            // Reader::value picks its decoding from this byte.
            fixed(static_cast<uint8_t>(value->kind()));
            // accept calls back the visit overload for the value's type, which appends to this
            // same Writer.
            value->accept(*this);
        }
        count(e.subElementCount());
        for (std::size_t i = 0; i < e.subElementCount(); ++i)
            element(*e.subElement(i));
    }

    void visit(bool v) override { fixed(static_cast<uint8_t>(v ? 1 : 0)); }
    void visit(int8_t v) override { fixed(v); }
    void visit(uint8_t v) override { fixed(v); }
    void visit(int16_t v) override { fixed(v); }
    void visit(uint16_t v) override { fixed(v); }
    void visit(int32_t v) override { fixed(v); }
    void visit(uint32_t v) override { fixed(v); }
    void visit(int64_t v) override { fixed(v); }
    void visit(uint64_t v) override { fixed(v); }
    void visit(const Types::Rational& v) override {
        fixed(v.numerator);
        fixed(v.denominator);
    }
    void visit(float v) override { fixed(std::bit_cast<uint32_t>(v)); }
    void visit(const char* data, std::size_t size) override { text(data, size); }
    void visit(const Types::Blob& v) override { array(v); }
    // The outer count is followed by each blob with a count of its own. Two blobs of 3 and 0 bytes
    // take 4 + (4 + 3) + (4 + 0) = 15 bytes.
    void visit(const Types::BlobArray& v) override {
        count(v.size());
        for (const Types::Blob& blob : v)
            array(blob);
    }
    void visit(const Types::FloatArray& v) override { array(v); }
    void visit(const Types::UInt16Array& v) override { array(v); }
    // No length goes in front, since the type fixes the size and Reader::value takes the same
    // number of bytes.
    void visit(const Types::UUID& v) override { append(v.bytes.data(), v.bytes.size()); }

private:
    Types::Blob* out_;
    std::size_t size_ = 0;
};

class Reader {
public:
    // Only pointers into the caller's bytes are kept, so those bytes must outlive the reader.
    Reader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool atEnd() const { return p_ == end_; }

    template <class T> bool fixed(T& v) {
        // Comparing with the bytes left before moving keeps p_ from passing end_. On failure p_
        // and v stay as they were.
        if (static_cast<std::size_t>(end_ - p_) < sizeof(T))
            return false;
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, p_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(bytes, bytes + sizeof(T));
        std::memcpy(&v, bytes, sizeof(T));
        p_ += sizeof(T);
        return true;
    }
    // A count of items of itemSize bytes that must all be present.
    bool count(std::size_t itemSize, uint32_t& n) {
        // Dividing the bytes left, instead of multiplying n, cannot overflow. With 10 bytes left
        // after the count and items of 4 bytes, 10 / 4 = 2, so a count of 3 is refused. fixed has
        // to run first, as it moves p_ past the count itself.
        return fixed(n) && std::size_t{n} <= static_cast<std::size_t>(end_ - p_) / itemSize;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        if (!count(1, n))
            return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    template <class T> bool array(std::vector<T>& items) {
        uint32_t n = 0;
        // The check comes before the resize, so a damaged count cannot ask for more items than the
        // remaining bytes could fill.
        if (!count(sizeof(T), n))
            return false;
        items.resize(n);
        if (n == 0)
            return true; // an empty vector's data() may be null, which memcpy must not see
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(items.data(), p_, std::size_t{n} * sizeof(T));
            p_ += std::size_t{n} * sizeof(T);
        } else {
            // The result of fixed is not tested here because count has already shown that all n
            // items are present.
            for (T& item : items)
                fixed(item);
        }
        return true;
    }

    // T decides both the width read and the makePropertyValue overload, so it must match the type
    // the Writer stored under that kind.
    template <class T> SharedPtr<IPropertyValue> number() {
        T v{};
        return fixed(v) ? Metadata::makePropertyValue(v) : SharedPtr<IPropertyValue>();
    }

    SharedPtr<IPropertyValue> value(uint8_t kind) {
        switch (static_cast<PropertyKind>(kind)) {
        case PropertyKind::Bool: {
            uint8_t v = 0;
            // A bool is written as 0 or 1, so any other byte is taken as damage.
            return fixed(v) && v <= 1 ? Metadata::makePropertyValue(v == 1) : nullptr;
        }
        case PropertyKind::Int8:
            return number<int8_t>();
        case PropertyKind::UInt8:
            return number<uint8_t>();
        case PropertyKind::Int16:
            return number<int16_t>();
        case PropertyKind::UInt16:
            return number<uint16_t>();
        case PropertyKind::Int32:
            return number<int32_t>();
        case PropertyKind::UInt32:
            return number<uint32_t>();
        case PropertyKind::Int64:
            return number<int64_t>();
        case PropertyKind::UInt64:
            return number<uint64_t>();
        case PropertyKind::Rational: {
            Types::Rational r;
            return fixed(r.numerator) && fixed(r.denominator) ? Metadata::makePropertyValue(r) : nullptr;
        }
        case PropertyKind::Float: {
            uint32_t bits = 0;
            return fixed(bits) ? Metadata::makePropertyValue(std::bit_cast<float>(bits)) : nullptr;
        }
        case PropertyKind::String: {
            std::string s;
            return text(s) ? Metadata::makePropertyValue(s.data(), s.size()) : nullptr;
        }
        case PropertyKind::Blob: {
            Types::Blob b;
            return array(b) ? Metadata::makePropertyValue(std::move(b)) : nullptr;
        }
        case PropertyKind::BlobArray: {
            uint32_t n = 0;
            // Each blob needs at least the 4 bytes of its own count, which limits n before the
            // vector of blobs is allocated.
            if (!count(4, n))
                return nullptr;
            Types::BlobArray blobs(n);
            for (Types::Blob& b : blobs)
                if (!array(b))
                    return nullptr;
            return Metadata::makePropertyValue(std::move(blobs));
        }
        case PropertyKind::FloatArray: {
            Types::FloatArray a;
            return array(a) ? Metadata::makePropertyValue(std::move(a)) : nullptr;
        }
        case PropertyKind::UInt16Array: {
            Types::UInt16Array a;
            return array(a) ? Metadata::makePropertyValue(std::move(a)) : nullptr;
        }
        case PropertyKind::UUID: {
            Types::UUID u;
            if (static_cast<std::size_t>(end_ - p_) < u.bytes.size())
                return nullptr;
            std::memcpy(u.bytes.data(), p_, u.bytes.size());
            p_ += u.bytes.size();
            return Metadata::makePropertyValue(u);
        }
        }
        // A kind byte without a case above ends here, and element treats the null like a value
        // that is cut short.
        return nullptr;
    }

    SharedPtr<IMetaElement> element(int depth) {
        std::string name;
        uint32_t properties = 0;
        // A property takes at least 6 bytes: 4 for the name length, 1 for a non-empty name and 1
        // for the kind. The depth is tested before anything is read.
        if (depth > kMaxDepth || !text(name) || name.empty() || !count(6, properties))
            return nullptr;
        SharedPtr<IMetaElement> e = Metadata::makeMetaElement(name.c_str());
        for (uint32_t i = 0; i < properties; ++i) {
            std::string propertyName;
            uint8_t kind = 0;
            if (!text(propertyName) || propertyName.empty() || !fixed(kind))
                return nullptr;
            SharedPtr<IPropertyValue> v = value(kind);
            if (!v)
                return nullptr;
            e->setProperty(propertyName.c_str(), std::move(v));
        }
        uint32_t children = 0;
        // An element holds at least three 4-byte counts, for name length, properties and children,
        // hence 12. With 30 bytes left, at most 2 children are believed.
        if (!count(12, children))
            return nullptr;
        for (uint32_t i = 0; i < children; ++i) {
            SharedPtr<IMetaElement> child = element(depth + 1);
            if (!child)
                return nullptr;
            e->append(std::move(child));
        }
        return e;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

} // namespace

Types::Blob encodeLookFile(std::string_view tag, const IMetaElement& root) {
    // Without an output this pass only counts, which lets the reserve below cover header and body
    // in one allocation.
    Writer sizer(nullptr);
    sizer.element(root);
    Types::Blob out;
    out.reserve(kHeaderSize + sizer.size());
    // The tag must be exactly four bytes, since the body size is patched in at the fixed offset 8.
    out.assign(tag.begin(), tag.end());
    Writer writer(&out);
    writer.fixed(kVersion);
    // Holds the place of the body size, which is filled in once the body is written.
    writer.fixed(uint32_t{0});
    writer.element(root);
    // A root named with one letter and holding nothing gives 4 + 1 + 4 + 4 = 13 body bytes, so out
    // has 25 bytes and 13 is stored.
    const auto bodySize = static_cast<uint32_t>(out.size() - kHeaderSize);
    std::memcpy(out.data() + 8, &bodySize, 4);
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(out.begin() + 8, out.begin() + 12);
    return out;
}

Result decodeLookFile(const uint8_t* data, std::size_t size, std::initializer_list<std::string_view> tags,
                      SharedPtr<IMetaElement>& out) {
    // This has to come first: the tag view and the header reader below take 12 bytes without
    // further checks.
    if (!data || size < kHeaderSize)
        return Result(Result::InvalidFormat, "Look file too small: " + std::to_string(size) + " bytes.");
    const std::string_view tag(reinterpret_cast<const char*>(data), 4);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end())
        return Result(Result::InvalidFormat, "Look file has an unexpected kind tag.");
    // The reader spans the 8 bytes after the tag, exactly the two numbers read from it, so neither
    // read can fail.
    Reader header(data + 4, kHeaderSize - 4);
    uint32_t version = 0, bodySize = 0;
    header.fixed(version);
    header.fixed(bodySize);
    if (version != kVersion)
        return Result(Result::InvalidFormat,
                      "Unsupported look file version " + std::to_string(version) + ".");
    // An exact match refuses both a truncated file and one with extra bytes behind the body. The
    // subtraction cannot wrap, as size is at least 12 here.
    if (bodySize != size - kHeaderSize)
        return Result(Result::InvalidFormat, "Look file body is " + std::to_string(size - kHeaderSize) +
                                                 " bytes, its header says " + std::to_string(bodySize) + ".");
    Reader body(data + kHeaderSize, bodySize);
    SharedPtr<IMetaElement> root = body.element(0);
    // The tree can also end before the body does, so leftover bytes count as damage. out is set
    // only after this test.
    if (!root || !body.atEnd())
        return Result(Result::InvalidFormat, "Look file body is damaged.");
    out = std::move(root);
    return Result::ok();
}

} // namespace ZorvImageSdk::Look::detail
