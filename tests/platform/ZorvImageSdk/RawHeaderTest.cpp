// Raw frame-file header: little-endian field access by offset and the SDK's translation into an element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Metadata/Structural/RawHeader.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;
using ZorvRawMeta::ZorvFileHeaderV3;
namespace P = Structural::Properties;

namespace {

ZorvFileHeaderV3 validHeader() {
    ZorvFileHeaderV3 h;
    h.setU32(0x04, 0x78563412);
    h.setU32(0x08, 4096);
    h.setU32(0x0C, 3);
    h.setU32(0x14, 4448);
    h.setU32(0x18, 3096);
    return h;
}

} // namespace

TEST(RawHeaderTest, FieldsAreLittleEndianAtTheirOffsetsAndNewRecordsAreUnset) {
    ZorvFileHeaderV3 h;
    EXPECT_TRUE(h.isUnset(0, ZorvFileHeaderV3::size));
    EXPECT_TRUE(std::isnan(h.f32(0x60)));
    h.setU32(0x4D, 0x11223344); // odd offset
    EXPECT_EQ(h.bytes[0x4D], 0x44);
    EXPECT_EQ(h.bytes[0x50], 0x11);
    EXPECT_EQ(h.u32(0x4D), 0x11223344u);
    EXPECT_EQ(h.u16(0x4D), 0x3344u);
    h.setU16(0x458, 0xFC77);
    EXPECT_EQ(h.i16(0x458), -905);
    h.setF32(0x60, -2.5f);
    EXPECT_EQ(h.f32(0x60), -2.5f);
    EXPECT_FALSE(h.isUnset(0x4C, 4));
    // The last field of the record reads; anything past it is refused, never read.
    EXPECT_EQ(h.u32(4092), 0xFFFFFFFFu);
    EXPECT_THROW(h.u32(4093), std::out_of_range);
    EXPECT_THROW(h.field(4096, 1), std::out_of_range);
    EXPECT_THROW(h.field(~std::size_t{0}, 2), std::out_of_range);

    h.setU32(0x890, 2);
    h.setU16(0x890 + 40, 1920);
    const auto rect = ZorvRawMeta::FramelineRect::at(h, 0x890);
    EXPECT_EQ(rect.usage(), 2u);
    EXPECT_EQ(rect.width(), 1920u);
    EXPECT_EQ(rect.left(), 0xFFFFu);
    EXPECT_THROW(ZorvRawMeta::FramelineRect::at(h, 4096 - 47), std::out_of_range);
}

TEST(RawHeaderTest, TranslationGivesARawDescriptorElement) {
    ZorvFileHeaderV3 h = validHeader();
    h.setU32(0x74, 800);
    h.setU32(0xC8, 2); // vertical only
    h.setU32(0x1AC, 86400);
    h.setU32(0x88, 3);
    h.setU32(0x90, 3);
    h.setU32(0x140, 0x01020003);
    SharedPtr<IMetaElement> e;
    ASSERT_TRUE(Structural::translateZorvRawPictureTrack(h, e));
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->name(), "zorvRawPictureTrackDescriptor");
    EXPECT_EQ(property_get<uint32_t>(e, P::storedWidth()), 4448u);
    EXPECT_EQ(property_get<uint32_t>(e, P::displayHeight()), 3096u); // unset rectangle: the whole image
    EXPECT_EQ(property_get<uint32_t>(e, P::clipStartFrameNumber()), 86400u);
    EXPECT_EQ(property_get<uint32_t>(e, P::exposureIndex()), 800u);
    EXPECT_EQ(property_get<uint8_t>(e, P::flip()), 1u);
    EXPECT_EQ(property_get<uint8_t>(e, P::flop()), 0u);
    EXPECT_EQ(property_get<uint32_t>(e, P::maxSampleValue()), 8191u);
    EXPECT_EQ(property_get<std::string>(e, P::pictureEssenceCoding()), "zorvraw_uncompressed_13bit");
    EXPECT_EQ(property_get<std::string>(e, P::colorimetricDataSet()), "s2_z");
    EXPECT_EQ(property_get<std::string>(e, P::imageProcessingModel()), "ImageProcessingGen3");
    EXPECT_TRUE(e->subElement(Structural::Elements::textureGen2()));
    EXPECT_TRUE(e->subElement(Structural::Elements::colorSpace()));

    // Defaults: 12-bit RGGB, second generation with a first-generation texture, no exposure index.
    SharedPtr<IMetaElement> plain;
    ASSERT_TRUE(Structural::translateZorvRawPictureTrack(validHeader(), plain));
    EXPECT_EQ(property_get<std::string>(plain, P::colorFilterArrayLayout()), "rggb");
    EXPECT_EQ(property_get<std::string>(plain, P::imageProcessingModel()), "ImageProcessingGen2");
    EXPECT_TRUE(plain->subElement(Structural::Elements::textureGen1()));
    EXPECT_FALSE(plain->property(P::exposureIndex()));
    EXPECT_FALSE(plain->property(P::flip()));
}

TEST(RawHeaderTest, UntranslatableHeadersFailAndLeaveTheOutputAlone) {
    const struct {
        const char* what;
        std::function<void(ZorvFileHeaderV3&)> damage;
    } cases[] = {
        {"byte order", [](ZorvFileHeaderV3& h) { h.setU32(0x04, 0x12345678); }},
        {"header size", [](ZorvFileHeaderV3& h) { h.setU32(0x08, 4097); }},
        {"version", [](ZorvFileHeaderV3& h) { h.setU32(0x0C, 2); }},
        {"no width", [](ZorvFileHeaderV3& h) { h.setU32(0x14, 0xFFFFFFFF); }},
        {"zero height", [](ZorvFileHeaderV3& h) { h.setU32(0x18, 0); }},
        {"display past the image",
         [](ZorvFileHeaderV3& h) {
             h.setU32(0x78, 1);
             h.setU32(0x7C, 0);
             h.setU32(0x80, 4448);
             h.setU32(0x84, 100);
         }},
        {"display corner wraps",
         [](ZorvFileHeaderV3& h) {
             h.setU32(0x78, 0xFFFFFF00);
             h.setU32(0x7C, 0);
             h.setU32(0x80, 0x200);
             h.setU32(0x84, 100);
         }},
        {"coding", [](ZorvFileHeaderV3& h) { h.setU32(0x88, 4); }},
        {"layout", [](ZorvFileHeaderV3& h) { h.setU32(0x8C, 0); }},
        {"generation", [](ZorvFileHeaderV3& h) { h.setU32(0x90, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvFileHeaderV3 h = validHeader();
        c.damage(h);
        SharedPtr<IMetaElement> out = makeMetaElement("untouched");
        const Result result = Structural::translateZorvRawPictureTrack(h, out);
        EXPECT_FALSE(result);
        EXPECT_STRNE(result.msg(), "");
        EXPECT_STREQ(out->name(), "untouched");
    }
}
