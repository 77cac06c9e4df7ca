// Cast rules of property_get over every stored kind, and its two error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;

namespace {

template <class T> std::optional<T> cast(const SharedPtr<IPropertyValue>& value) {
    auto e = makeMetaElement("e");
    e->setProperty("p", value);
    T out{};
    if (!property_get<T>(*e, "p", out))
        return std::nullopt;
    return out;
}

template <class T> std::optional<int64_t> asInt(const SharedPtr<IPropertyValue>& value) {
    auto v = cast<T>(value);
    return v ? std::optional<int64_t>(static_cast<int64_t>(*v)) : std::nullopt;
}

constexpr auto no = std::nullopt;
using I = std::optional<int64_t>;

struct IntegerRow {
    const char* label;
    SharedPtr<IPropertyValue> value;
    std::optional<bool> toBool;
    I toU8, toU16, toI32, toU32, toI64;
    std::optional<float> toFloat;
};

} // namespace

TEST(PropertyCastTest, ScalarKindsFollowTheWidthAndSignRules) {
    const int64_t u64max = -1; // how an unsigned 64-bit maximum reads as signed 64-bit
    const IntegerRow rows[] = {
        {"bool true", makePropertyValue(true), true, 1, 1, 1, 1, 1, no},
        {"bool false", makePropertyValue(false), false, 0, 0, 0, 0, 0, no},
        {"i8 -1", makePropertyValue(int8_t(-1)), true, no, no, -1, no, -1, -1.f},
        {"i8 127", makePropertyValue(int8_t(127)), true, 127, 127, 127, 127, 127, 127.f},
        {"u8 255", makePropertyValue(uint8_t(255)), true, 255, 255, 255, 255, 255, 255.f},
        {"i16 32767", makePropertyValue(int16_t(32767)), true, no, 32767, 32767, 32767, 32767, 32767.f},
        {"i16 -32768", makePropertyValue(int16_t(-32768)), true, no, no, -32768, no, -32768, -32768.f},
        {"u16 65535", makePropertyValue(uint16_t(65535)), true, no, 65535, 65535, 65535, 65535, 65535.f},
        {"i32 0", makePropertyValue(int32_t(0)), false, 0, 0, 0, 0, 0, 0.f},
        {"i32 40000", makePropertyValue(int32_t(40000)), true, no, no, 40000, 40000, 40000, 40000.f},
        {"i32 -16777216", makePropertyValue(int32_t(-16777216)), true, no, no, -16777216, no, -16777216,
         -16777216.f},
        {"i32 16777217", makePropertyValue(int32_t(16777217)), true, no, no, 16777217, 16777217, 16777217,
         no},
        {"u32 16777216", makePropertyValue(uint32_t(16777216)), true, no, no, 16777216, 16777216, 16777216,
         16777216.f},
        {"u32 max", makePropertyValue(std::numeric_limits<uint32_t>::max()), true, no, no, -1, 4294967295,
         4294967295, no},
        {"i64 2^31-1", makePropertyValue(int64_t(2147483647)), true, no, no, 2147483647, 2147483647,
         2147483647, no},
        {"i64 2^31", makePropertyValue(int64_t(2147483648)), true, no, no, no, no, 2147483648, no},
        {"i64 -3", makePropertyValue(int64_t(-3)), true, no, no, -3, no, -3, -3.f},
        {"u64 2^32-1", makePropertyValue(uint64_t(4294967295u)), true, no, no, -1, 4294967295, 4294967295,
         no},
        {"u64 2^32", makePropertyValue(uint64_t(4294967296u)), true, no, no, no, no, 4294967296, no},
        {"u64 max", makePropertyValue(std::numeric_limits<uint64_t>::max()), true, no, no, no, no, u64max,
         no},
        {"float 1.5", makePropertyValue(1.5f), no, no, no, no, no, no, 1.5f},
    };
    for (const IntegerRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(cast<bool>(row.value), row.toBool);
        EXPECT_EQ(asInt<uint8_t>(row.value), row.toU8);
        EXPECT_EQ(asInt<uint16_t>(row.value), row.toU16);
        EXPECT_EQ(asInt<int32_t>(row.value), row.toI32);
        EXPECT_EQ(asInt<uint32_t>(row.value), row.toU32);
        EXPECT_EQ(asInt<int64_t>(row.value), row.toI64);
        EXPECT_EQ(cast<float>(row.value), row.toFloat);
    }
}

TEST(PropertyCastTest, CompoundKindsConvertOnlyToThemselves) {
    const Types::UUID id = Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d");
    const struct {
        const char* label;
        SharedPtr<IPropertyValue> value;
        PropertyKind kind;
    } rows[] = {
        {"text", makePropertyValue("12"), PropertyKind::String},
        {"rational", makePropertyValue(Types::Rational{4, 3}), PropertyKind::Rational},
        {"blob", makePropertyValue(Types::Blob{1, 2}), PropertyKind::Blob},
        {"blob array", makePropertyValue(Types::BlobArray{{1}, {}}), PropertyKind::BlobArray},
        {"float array", makePropertyValue(Types::FloatArray{0.5f}), PropertyKind::FloatArray},
        {"u16 array", makePropertyValue(Types::UInt16Array{7, 8}), PropertyKind::UInt16Array},
        {"uuid", makePropertyValue(id), PropertyKind::UUID},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.value->kind(), row.kind);
        EXPECT_FALSE(cast<bool>(row.value));
        EXPECT_FALSE(cast<uint8_t>(row.value));
        EXPECT_FALSE(cast<uint32_t>(row.value));
        EXPECT_FALSE(cast<int64_t>(row.value));
        EXPECT_FALSE(cast<float>(row.value));
        EXPECT_EQ(cast<std::string>(row.value).has_value(), row.kind == PropertyKind::String);
        EXPECT_EQ(cast<Types::Rational>(row.value).has_value(), row.kind == PropertyKind::Rational);
        EXPECT_EQ(cast<Types::Blob>(row.value).has_value(), row.kind == PropertyKind::Blob);
        EXPECT_EQ(cast<Types::BlobArray>(row.value).has_value(), row.kind == PropertyKind::BlobArray);
        EXPECT_EQ(cast<Types::FloatArray>(row.value).has_value(), row.kind == PropertyKind::FloatArray);
        EXPECT_EQ(cast<Types::UInt16Array>(row.value).has_value(), row.kind == PropertyKind::UInt16Array);
        EXPECT_EQ(cast<Types::UUID>(row.value).has_value(), row.kind == PropertyKind::UUID);
    }
    EXPECT_EQ(*cast<std::string>(makePropertyValue("12")), "12");
    EXPECT_EQ(*cast<Types::Rational>(makePropertyValue(Types::Rational{4, 3})), (Types::Rational{4, 3}));
    EXPECT_EQ(*cast<Types::BlobArray>(makePropertyValue(Types::BlobArray{{1}, {}})),
              (Types::BlobArray{{1}, {}}));
    EXPECT_EQ(*cast<Types::UUID>(makePropertyValue(id)), id);
    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_EQ(*cast<std::string>(makePropertyValue(withNul, 3)), std::string(withNul, 3));
}

TEST(PropertyCastTest, MandatoryReadThrowsResultWithTheElementAndPropertyNames) {
    auto e = makeMetaElement("zorvRawPictureTrackDescriptor");
    property_set(e, "storedWidth", std::string("wide"));
    property_set(e, "flip", true);

    try {
        property_get<uint32_t, Result>(e, "storedHeight");
        FAIL() << "no throw";
    } catch (const Result& r) {
        EXPECT_STREQ(
            r.msg(),
            "Element 'zorvRawPictureTrackDescriptor' doesn't have 'storedHeight' property value set.");
    }
    const struct {
        const char* expectedType;
        std::function<void()> read;
    } rows[] = {
        {"j", [&] { property_get<uint32_t, Result>(e, "storedWidth"); }},
        {"f", [&] { property_get<float, Result>(e, "storedWidth"); }},
        {"h", [&] { property_get<uint8_t, Result>(e, "storedWidth"); }},
        {"t", [&] { property_get<uint16_t, Result>(e, "storedWidth"); }},
        {"f", [&] { property_get<float, Result>(e, "flip"); }},
    };
    for (const auto& row : rows) {
        try {
            row.read();
            ADD_FAILURE() << "no throw for " << row.expectedType;
        } catch (const Result& r) {
            const std::string property =
                std::string(r.msg()).find("flip") != std::string::npos ? "flip" : "storedWidth";
            EXPECT_EQ(std::string(r.msg()), "Element's 'zorvRawPictureTrackDescriptor' property '" +
                                                property + "' cannot be casted to '" + row.expectedType +
                                                "'.");
        }
    }
    EXPECT_EQ(property_get<uint8_t>(e, "flip"), 1);

    // The optional read never throws and leaves its output alone on failure.
    uint32_t kept = 42;
    EXPECT_FALSE(property_get<uint32_t>(e, "storedWidth", kept));
    EXPECT_FALSE(property_get<uint32_t>(e, "storedHeight", kept));
    EXPECT_EQ(kept, 42u);
}
