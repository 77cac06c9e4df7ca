// The picture essence descriptor and its processing and texture sub-descriptors, read from assembled files.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mxftest;

namespace {

// Members are destroyed in reverse order, so the file handle is released before the bytes it was
// opened on. Keep source declared ahead of file.
struct Opened {
    MemoryFile source;
    FileHandle file;
    // A start value that no test here expects, so an open that leaves the result unwritten shows
    // up in the failure message.
    int32_t result = -100;
};

// Assembles the clip in memory and opens it without judging the outcome: after a refused open,
// file is empty and result holds the code. Tests that need the clip must therefore assert on file
// before using it.
std::unique_ptr<Opened> openSpec(const ClipSpec& spec) {
    initLibrary();
    auto o = std::make_unique<Opened>();
    o->source.bytes = assembleClip(spec).file;
    // The handle is opened on the source inside the heap object, whose address stays the same when
    // the pointer is returned; a local Opened returned by value would not promise that.
    o->file = openMemory(o->source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &o->result);
    return o;
}

// Puts the float's bit pattern into the item, not its numeric value: 1.5f gives 0x3FC00000, where
// a plain conversion to an integer would give 1. The copy through memcpy avoids reading a float
// through an integer pointer, which the language does not allow.
Bytes beFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return be(bits, 4);
}

// Gives nine items, or ten with the sampled Y offset. A maximum sample value is left out of both
// variants, and the sub-descriptor test relies on that to see its present flag at 0.
std::vector<std::pair<const char*, Bytes>> zorvcoreItems(bool withSampledYOffset) {
    std::vector<std::pair<const char*, Bytes>> items = {
        {"Image Processing Model", Bytes(16, '\x01')},
        {"Colorimetric Data Set Identifier", Bytes(16, '\x02')},
        {"Base Image Stored Width", be(4096, 4)},
        {"Base Image Stored Height", be(2160, 4)},
        {"Base Image Sampled Width", be(4000, 4)},
        {"Base Image Sampled Height", be(2100, 4)},
        {"Base Image Sampled X Offset", be(48, 4)},
        {"ZORVCORE Unit Calibration Data", Bytes("calibration", 11)},
        {"ZORVCORE Black Level Offset", be(256, 4)},
    };
    // This is the only difference between the variants, so when the open fails with false and
    // succeeds with true, the cause is this one item.
    if (withSampledYOffset)
        items.push_back({"Base Image Sampled Y Offset", be(30, 4)});
    return items;
}

} // namespace

// Sets only the stored size and expects the sampled and display sizes to follow it. Width and
// height differ (320 and 200), so a mix-up of the two would show.
TEST(PictureDescriptor, DefaultsChainFromStoredSize) {
    ClipSpec spec;
    spec.frames = 2;
    spec.width = 320;
    spec.height = 200;
    auto o = openSpec(spec);
    ASSERT_TRUE(o->file) << o->result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(o->file.get(), &d), 0);
    EXPECT_EQ(d->sampled_width, 320u);
    EXPECT_EQ(d->display_height, 200u);
    EXPECT_EQ(d->display_x_offset, 0);
    EXPECT_EQ(d->picture_type, 2u);
    EXPECT_EQ(d->component_depth, 12u);
    // The processing structure exists even though the clip carries no processing sub-descriptor;
    // the scanning direction test dereferences it on that ground. The texture structure, by
    // contrast, stays null.
    ASSERT_NE(d->image_essence_processing_subdescriptor, nullptr);
    EXPECT_EQ(d->texture_processing_subdescriptor, nullptr);
}

// For directions 0 to 3, flip follows bit 1 and flop bit 0: direction 2 gives flip 1 and flop 0.
// Direction 7 has both bits set and must still give neither, so the value may not simply be
// masked.
TEST(PictureDescriptor, ScanningDirectionSetsFlipAndFlop) {
    struct Case {
        uint8_t direction, flip, flop;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {7, 0, 0}};
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.frames = 2;
        spec.extraHeader = [&](HeaderBuilder&, std::vector<std::pair<const char*, Bytes>>& picture) {
            picture.push_back({"ScanningDirection", be(c.direction, 1)});
        };
        auto o = openSpec(spec);
        ASSERT_TRUE(o->file) << o->result;
        zorvmxf_picture_essence_descriptor_t* d = nullptr;
        ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(o->file.get(), &d), 0);
        const auto* p = d->image_essence_processing_subdescriptor;
        // Presence tells that the item was in the file, not that its value meant something: it is
        // 1 for directions 0 and 7 too.
        EXPECT_EQ(p->flip_present, 1);
        EXPECT_EQ(p->flip, c.flip) << int(c.direction);
        EXPECT_EQ(p->flop, c.flop) << int(c.direction);
    }
}

TEST(PictureDescriptor, ZorvcoreProcessingAndTextureSubdescriptors) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture) {
        h.set("ZORVCORE Picture Essence Processing SubDescriptor", uid(60), zorvcoreItems(true));
        h.set("Texture Gen1 Processing SubDescriptor", uid(61),
              {{"Texture Applied", be(5, 1)},
               {"Temporal Processing Applied", be(0, 1)},
               {"Burst Noise Reduction Applied", be(1, 1)},
               {"Texture Noise Reduction Mode", be(2, 1)},
               {"Texture Image Sharpness", beFloat(0.5f)},
               {"Texture Image Detail", beFloat(1.5f)}});
        // Direction 3 alone would set both flip and flop, so the zeros expected below prove
        // clearing and not mere absence.
        picture.push_back({"ScanningDirection", be(3, 1)});
        // The two sets are tied to the picture descriptor through their uids in this list.
        picture.push_back({"Sub-descriptors", batch({uid(60), uid(61)})});
    };
    auto o = openSpec(spec);
    ASSERT_TRUE(o->file) << o->result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(o->file.get(), &d), 0);
    const auto* p = d->image_essence_processing_subdescriptor;
    EXPECT_EQ(p->base_image_stored_width, 4096u);
    EXPECT_EQ(p->base_image_sampled_y_offset, 30u);
    EXPECT_EQ(p->base_image_sampled_y_offset_present, 1);
    EXPECT_EQ(p->black_level_offset, 256u);
    // Unlike the sampled Y offset, this item may be missing without failing the open.
    EXPECT_EQ(p->max_sample_value_present, 0);
    // Stops the test on a wrong length, because the comparison below reads 11 bytes.
    ASSERT_EQ(p->unit_calibration_data.length, 11u);
    EXPECT_EQ(std::memcmp(p->unit_calibration_data.data, "calibration", 11), 0);
    // The sub-descriptor has no flip or flop: what the scanning direction set is cleared.
    EXPECT_EQ(p->flip_present, 0);
    EXPECT_EQ(p->flop_present, 0);
    ASSERT_NE(d->texture_processing_subdescriptor, nullptr);
    const auto* t = d->texture_processing_subdescriptor;
    // The item was written as 5 and must read as 1: the flag is normalised, not copied.
    EXPECT_EQ(t->texture_applied, 1);
    EXPECT_EQ(t->burst_noise_reduction_applied, 1);
    EXPECT_EQ(t->gen1.noise_reduction_mode, 2);
    EXPECT_FLOAT_EQ(t->gen1.image_detail, 1.5f);
    EXPECT_EQ(t->gen1.noise_reduction_strength_present, 0);
}

// A required item missing from a sub-descriptor refuses the whole file with -6, even though
// openSpec opens leniently and allows recovery.
TEST(PictureDescriptor, MissingRequiredProcessingItemFailsTheOpen) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture) {
        h.set("ZORVCORE Picture Essence Processing SubDescriptor", uid(60), zorvcoreItems(false));
        picture.push_back({"Sub-descriptors", batch({uid(60)})});
    };
    auto o = openSpec(spec);
    EXPECT_FALSE(o->file);
    EXPECT_EQ(o->result, -6);
}

TEST(PictureDescriptor, TextureGen2WithoutDataAndUnknownSubdescriptor) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture) {
        h.set("Texture Gen2 Processing SubDescriptor", uid(62),
              {{"Texture Applied", be(1, 1)},
               {"Temporal Processing Applied", be(1, 1)},
               {"Burst Noise Reduction Applied", be(0, 1)}});
        // An identification set is no sub-descriptor: the dispatch stops there without failing.
        picture.push_back({"Sub-descriptors", batch({uid(62), uid(2), uid(99)})});
    };
    auto o = openSpec(spec);
    ASSERT_TRUE(o->file) << o->result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(o->file.get(), &d), 0);
    ASSERT_NE(d->texture_processing_subdescriptor, nullptr);
    EXPECT_EQ(d->texture_processing_subdescriptor->gen2.texture_data.length, 0u);
    // Missing texture data reads as length 0 with a non-null pointer, so callers must tell it by
    // the length and not by a null check.
    EXPECT_NE(d->texture_processing_subdescriptor->gen2.texture_data.data, nullptr);
}

// The array header claims 1000000 elements of 16 bytes, 16000000 bytes in all, while a single uid
// follows it. The count has to be checked against the item's own size before it is used.
TEST(PictureDescriptor, SubdescriptorArrayLongerThanItsItemIsRefused) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder&, std::vector<std::pair<const char*, Bytes>>& picture) {
        picture.push_back({"Sub-descriptors", be(1000000, 4) + be(16, 4) + uid(60)});
    };
    auto o = openSpec(spec);
    EXPECT_FALSE(o->file);
    EXPECT_EQ(o->result, -9);
}

namespace {

// An array of three floats: count 3, element size 4, then 12 bytes of values, 20 bytes in all. The
// malformed cases below break exactly this balance.
Bytes cdl(float a, float b, float c) {
    return be(3, 4) + be(4, 4) + beFloat(a) + beFloat(b) + beFloat(c);
}

// Builds a tree linked by uids: the picture names 70, which names 71 and 72; 71 names 73 and 74,
// and 72 names 75. The slope comes in as raw bytes so that a caller can pass a broken array while
// the rest of the tree stays valid.
void clipTree(HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture, const Bytes& slope) {
    h.set("Clip SubDescriptor", uid(70),
          {{"Image Checksum Type", be(2, 1)},
           {"Image Sensor Characteristics", uid(71)},
           {"Clip Color Processing", uid(72)}});
    // The name needs its explicit length: it starts with a zero byte, where a plain C string would
    // end.
    h.set("Sensor Characteristics", uid(71),
          {{"Sensor Name", Bytes("\0S\0X", 4)},
           {"Sensor Pixel Pitch", beFloat(5.5f)},
           {"Overall Sensor Dimensions", uid(73)},
           {"Sensor Acquisition Rectangle", uid(74)}});
    h.set("Sensor Dimensions", uid(73),
          {{"Sensor Width", beFloat(36.0f)}, {"Sensor Height", beFloat(24.0f)}});
    h.set("Rectangle", uid(74),
          {{"Rectangle Top Offset", be(4, 2)},
           {"Rectangle Left Offset", be(8, 2)},
           {"Rectangle Width", be(4000, 2)},
           {"Rectangle Height", be(2000, 2)}});
    // Look file name, 3D LUTs and ND filters are left out on purpose; the tree test expects them
    // absent or counted as 0.
    h.set("Color Processing", uid(72),
          {{"White Balance Applied", be(1, 1)},
           {"Scene Color Encoding", uid(75)},
           {"Color Look Applied", be(0, 1)},
           {"Look Modified", be(1, 1)},
           {"CDL Slope", slope},
           {"CDL Offset", cdl(0, 0, 0)},
           {"CDL Power", cdl(1, 1, 1)},
           {"CDL Saturation", beFloat(0.9f)},
           {"Look Note", Bytes("\0h\0i", 4)}});
    // The two labels are filled with different bytes, so reading one in place of the other would
    // be noticed.
    h.set("Color Encoding", uid(75),
          {{"Color Encoding Primaries And White Point", Bytes(16, '\x0a')},
           {"Color Encoding Transfer Function", Bytes(16, '\x0b')}});
    picture.push_back({"Sub-descriptors", batch({uid(70)})});
}

} // namespace

TEST(PictureDescriptor, ClipSubdescriptorTree) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture) {
        clipTree(h, picture, cdl(1.1f, 1.2f, 1.3f));
    };
    auto o = openSpec(spec);
    ASSERT_TRUE(o->file) << o->result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(o->file.get(), &d), 0);
    ASSERT_NE(d->clip_subdescriptor, nullptr);
    const auto& clip = *d->clip_subdescriptor;
    EXPECT_EQ(clip.image_checksum_type, 2);
    // Counts bytes, not characters: two characters of two bytes each.
    EXPECT_EQ(clip.sensor_characteristics.sensor_name.length, 4u);
    EXPECT_FLOAT_EQ(clip.sensor_characteristics.pixel_pitch, 5.5f);
    EXPECT_FLOAT_EQ(clip.sensor_characteristics.dimensions.height, 24.0f);
    EXPECT_EQ(clip.sensor_characteristics.acquisition_rectangle.width, 4000);
    EXPECT_EQ(clip.sensor_characteristics.sensor_user_pixel_mask_active, 0);
    const auto& cp = clip.color_processing;
    EXPECT_EQ(cp.white_balance_applied, 1);
    EXPECT_EQ(cp.look_modified, 1);
    // The last of three different values, which also shows that the array keeps its order.
    EXPECT_FLOAT_EQ(cp.cdl_slope[2], 1.3f);
    EXPECT_FLOAT_EQ(cp.cdl_saturation, 0.9f);
    EXPECT_EQ(cp.scene_color_encoding.transfer_function[0], 0x0b);
    EXPECT_EQ(cp.look_note_present, 1);
    EXPECT_EQ(cp.look_file_name_present, 0);
    EXPECT_EQ(cp.lut3d_count, 0u);
    EXPECT_EQ(cp.nd_filter_count, 0u);
}

// The first slope has a correct header but 4 surplus bytes, 24 instead of 20. The second claims 4
// elements, 16 bytes, with only 12 behind the header. Both excess and shortage must give -9.
TEST(PictureDescriptor, MalformedCdlFailsTheOpen) {
    const Bytes cases[] = {cdl(1, 1, 1) + be(0, 4),
                           be(4, 4) + be(4, 4) + beFloat(1) + beFloat(1) + beFloat(1)};
    for (const Bytes& slope : cases) {
        ClipSpec spec;
        spec.frames = 2;
        spec.extraHeader = [&](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>& picture) {
            clipTree(h, picture, slope);
        };
        auto o = openSpec(spec);
        EXPECT_FALSE(o->file);
        EXPECT_EQ(o->result, -9);
    }
}
