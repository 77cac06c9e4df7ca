// The clip sub-descriptor's colour processing with 3D LUTs and colour correction tables, whose sets carry
// BER item lengths, read from assembled files.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mxftest;

namespace {

using Items = std::vector<std::pair<const char*, Bytes>>;

// Checks how the reader parses colour processing by building a whole clip in memory, opening it
// and comparing the parsed structure or the error code. A test describes its additions in a Tree;
// openTree passes them through clipTree into the assembler's header hook, lets an optional tamper
// function edit the finished bytes, then opens them. Sets refer to each other by uid number, so a
// test breaks a link by naming a number that no set has. The parsed data is borrowed from the open
// file, so the returned Opened must stay alive while it is read.
Bytes beFloat(float f) {
    uint32_t bits;
    // Copies the bit pattern, not the value: 1.0f becomes 3F 80 00 00 in the file.
    std::memcpy(&bits, &f, 4);
    return be(bits, 4);
}

// A batch of three floats: count 3, element size 4, then 12 bytes of values, 20 bytes in all.
Bytes cdl(float a, float b, float c) {
    return be(3, 4) + be(4, 4) + beFloat(a) + beFloat(b) + beFloat(c);
}

// The order matters, because tests edit the list by position: index 4 is the data, index 7 the
// target encoding, and the identifier is last. The mesh point count stays 17 whatever the length
// of the data passed in. The identifier needs its explicit length of 4, since it contains zero
// bytes.
Items lutItems(uint32_t scaling, const Bytes& data) {
    return {{"3D LUT Scaling Factor", be(scaling, 4)},
            {"3D LUT Normalization Gain", beFloat(0.5f)},
            {"3D LUT Normalization Offset", beFloat(0.25f)},
            {"3D LUT Mesh Points Per Channel", be(17, 2)},
            {"3D LUT Data", data},
            {"3D LUT Data Layout", Bytes(16, '\x0c')},
            {"3D LUT Source Color Encoding", uid(75)},
            {"3D LUT Target Color Encoding", uid(76)},
            {"3D LUT Identifier", Bytes("\0L\0x", 4)}};
}

// What a test changes in the tree: the colour processing items beyond the required ones, and extra sets.
struct Tree {
    Items processing;
    // May be empty; otherwise it runs after the fixed sets and adds those the processing items
    // refer to.
    std::function<void(HeaderBuilder&)> sets;
};

// Writes the fixed part of the tree: 70 refers to 71 and 72, 71 to 73 and 74, and 72 to 75.
// Numbers from 80 up are left to the tests.
void clipTree(HeaderBuilder& h, Items& picture, const Tree& tree) {
    h.set("Clip SubDescriptor", uid(70),
          {{"Image Sensor Characteristics", uid(71)}, {"Clip Color Processing", uid(72)}});
    h.set("Sensor Characteristics", uid(71),
          {{"Sensor Name", Bytes("\0S", 2)},
           {"Sensor Pixel Pitch", beFloat(5.5f)},
           {"Overall Sensor Dimensions", uid(73)},
           {"Sensor Acquisition Rectangle", uid(74)}});
    h.set("Sensor Dimensions", uid(73),
          {{"Sensor Width", beFloat(36.0f)}, {"Sensor Height", beFloat(24.0f)}});
    h.set("Rectangle", uid(74),
          {{"Rectangle Top Offset", be(0, 2)},
           {"Rectangle Left Offset", be(0, 2)},
           {"Rectangle Width", be(4000, 2)},
           {"Rectangle Height", be(2000, 2)}});
    Items processing = {{"White Balance Applied", be(1, 1)}, {"Scene Color Encoding", uid(75)},
                        {"Color Look Applied", be(1, 1)},    {"Look Modified", be(0, 1)},
                        {"CDL Slope", cdl(1, 1, 1)},         {"CDL Offset", cdl(0, 0, 0)},
                        {"CDL Power", cdl(1, 1, 1)},         {"CDL Saturation", beFloat(1.0f)}};
    processing.insert(processing.end(), tree.processing.begin(), tree.processing.end());
    h.set("Color Processing", uid(72), processing);
    h.set("Color Encoding", uid(75),
          {{"Color Encoding Primaries And White Point", Bytes(16, '\x0a')},
           {"Color Encoding Transfer Function", Bytes(16, '\x0b')}});
    // No fixed set refers to this one; it is the target encoding of lutItems. Its bytes differ
    // from those of 75, so a test can tell a target from a source.
    h.set("Color Encoding", uid(76),
          {{"Color Encoding Primaries And White Point", Bytes(16, '\x1a')},
           {"Color Encoding Transfer Function", Bytes(16, '\x1b')}});
    if (tree.sets)
        tree.sets(h);
    // Links the tree to the picture descriptor, through which openTree later reaches it.
    picture.push_back({"Sub-descriptors", batch({uid(70)})});
}

// The member order matters: file is destroyed before source, so the bytes still exist while the
// file closes. A result of -100 means the open stored no code.
struct Opened {
    MemoryFile source;
    FileHandle file;
    int32_t result = -100;
    const zorvmxf_color_processing_t* processing = nullptr;
};

std::unique_ptr<Opened> openTree(const Tree& tree, const std::function<void(Bytes&)>& tamper = {}) {
    initLibrary();
    ClipSpec spec;
    spec.frames = 2;
    // Capturing tree by reference works because the assembler runs the hook before this function
    // returns.
    spec.extraHeader = [&](HeaderBuilder& h, Items& picture) { clipTree(h, picture, tree); };
    auto o = std::make_unique<Opened>();
    o->source.bytes = assembleClip(spec).file;
    if (tamper)
        tamper(o->source.bytes);
    o->file = openMemory(o->source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &o->result);
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    // processing stays null when the open or the getter fails, or when the picture has no clip
    // sub-descriptor.
    if (o->file && zorvmxf_picture_essence_descriptor_get(o->file.get(), &d) == 0 && d->clip_subdescriptor)
        o->processing = &d->clip_subdescriptor->color_processing;
    return o;
}

// Takes the stored length, so zero bytes inside the block do not end the string.
std::string bytesOf(const zorvmxf_data_block_t& b) {
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

Bytes tableData(char c, size_t n) {
    return Bytes(n, c);
}

} // namespace

TEST(ClipSubdescriptor, LutsAndCorrectionTablesWithBerLengths) {
    const Bytes bigLut = tableData('\x55', 17 * 17 * 17 * 6); // longer than a 2-byte length could carry
    Tree tree;
    // A map has one entry per filter, each an index into that direction's tables: the forward map
    // 1, 0, 1 picks table 91, then 90, then 91, and the inverse map uses its single table three
    // times.
    tree.processing = {{"3D LUTs", batch({uid(80), uid(81)})},
                       {"Forward Color Correction Tables", batch({uid(90), uid(91)})},
                       {"Forward Color Correction Map", batch({be(1, 1), be(0, 1), be(1, 1)}, 1)},
                       {"Inverse Color Correction Tables", batch({uid(92)})},
                       {"Inverse Color Correction Map", batch({be(0, 1), be(0, 1), be(0, 1)}, 1)}};
    tree.sets = [&](HeaderBuilder& h) {
        h.berSet("3D LUT", uid(80), lutItems(1023, bigLut));
        Items second = lutItems(4095, tableData('\x66', 12));
        second.pop_back(); // no identifier
        h.berSet("3D LUT", uid(81), second);
        h.berSet("Color Correction Table", uid(90), {{"Color Correction Table Data", tableData('\x01', 36)}});
        h.berSet("Color Correction Table", uid(91), {{"Color Correction Table Data", tableData('\x02', 36)}});
        h.berSet("Color Correction Table", uid(92), {{"Color Correction Table Data", tableData('\x03', 40)}});
    };
    auto o = openTree(tree);
    ASSERT_TRUE(o->file) << o->result;
    ASSERT_NE(o->processing, nullptr);
    const auto& cp = *o->processing;
    // An assertion, not an expectation, because the lines below index the array.
    ASSERT_EQ(cp.lut3d_count, 2u);
    EXPECT_EQ(cp.lut_3ds[0].scaling_factor, 1023u);
    EXPECT_FLOAT_EQ(cp.lut_3ds[0].normalization_gain, 0.5f);
    EXPECT_FLOAT_EQ(cp.lut_3ds[0].normalization_offset, 0.25f);
    EXPECT_EQ(cp.lut_3ds[0].mesh_points_per_channel, 17);
    EXPECT_EQ(bytesOf(cp.lut_3ds[0].lut_3d_data), bigLut);
    EXPECT_EQ(cp.lut_3ds[0].data_layout[0], 0x0c);
    // Source and target resolve to different sets: 0x0a comes from set 75, and 0x1b below from set
    // 76.
    EXPECT_EQ(cp.lut_3ds[0].source_color_encoding.primaries_and_white_point[0], 0x0a);
    EXPECT_EQ(cp.lut_3ds[0].target_color_encoding.transfer_function[0], 0x1b);
    EXPECT_EQ(cp.lut_3ds[0].identifier_present, 1);
    EXPECT_EQ(cp.lut_3ds[0].identifier.length, 4u);
    EXPECT_EQ(cp.lut_3ds[1].scaling_factor, 4095u);
    EXPECT_EQ(cp.lut_3ds[1].identifier_present, 0);
    EXPECT_EQ(bytesOf(cp.lut_3ds[1].lut_3d_data), tableData('\x66', 12));

    // Follows the map length of 3, not the number of tables, which is 2 forward and 1 inverse.
    EXPECT_EQ(cp.nd_filter_count, 3u);
    ASSERT_EQ(cp.forward_tbcc.count, 2u);
    EXPECT_EQ(bytesOf(cp.forward_tbcc.data[0]), tableData('\x01', 36));
    EXPECT_EQ(bytesOf(cp.forward_tbcc.data[1]), tableData('\x02', 36));
    EXPECT_EQ(cp.forward_tbcc.map[0], 1);
    EXPECT_EQ(cp.forward_tbcc.map[1], 0);
    EXPECT_EQ(cp.forward_tbcc.map[2], 1);
    ASSERT_EQ(cp.inverse_tbcc.count, 1u);
    EXPECT_EQ(bytesOf(cp.inverse_tbcc.data[0]), tableData('\x03', 40));
}

// These items carry no map, just one table reference per filter. The reader is expected to store
// each distinct set once and derive the map: 90, 91, 90 gives two tables and the map 0, 1, 0,
// while 92 three times gives one table.
TEST(ClipSubdescriptor, DeprecatedCorrectionItemSharesRepeatedSets) {
    Tree tree;
    tree.processing = {{"Forward Color Correction", batch({uid(90), uid(91), uid(90)})},
                       {"Inverse Color Correction", batch({uid(92), uid(92), uid(92)})}};
    tree.sets = [](HeaderBuilder& h) {
        h.berSet("Color Correction Table", uid(90), {{"Color Correction Table Data", tableData('\x01', 8)}});
        h.berSet("Color Correction Table", uid(91), {{"Color Correction Table Data", tableData('\x02', 8)}});
        h.berSet("Color Correction Table", uid(92), {{"Color Correction Table Data", tableData('\x03', 8)}});
    };
    auto o = openTree(tree);
    ASSERT_TRUE(o->file) << o->result;
    const auto& cp = *o->processing;
    EXPECT_EQ(cp.nd_filter_count, 3u);
    ASSERT_EQ(cp.forward_tbcc.count, 2u);
    EXPECT_EQ(cp.forward_tbcc.map[0], 0);
    EXPECT_EQ(cp.forward_tbcc.map[1], 1);
    EXPECT_EQ(cp.forward_tbcc.map[2], 0);
    EXPECT_EQ(bytesOf(cp.forward_tbcc.data[1]), tableData('\x02', 8));
    ASSERT_EQ(cp.inverse_tbcc.count, 1u);
    EXPECT_EQ(cp.inverse_tbcc.map[2], 0);
}

TEST(ClipSubdescriptor, DamagedLutAndTableSetsFailTheOpen) {
    struct Case {
        const char* what;
        Tree tree;
        int32_t expected;
    };
    Items noData = lutItems(1, tableData('\x01', 4));
    // Index 4 is the data item; the other items stay, so its absence is the one defect.
    noData.erase(noData.begin() + 4);
    std::vector<Case> cases;
    cases.push_back(
        {"lut without data",
         {{{"3D LUTs", batch({uid(80)})}}, [=](HeaderBuilder& h) { h.berSet("3D LUT", uid(80), noData); }},
         -6});
    cases.push_back({"lut reference to no set", {{{"3D LUTs", batch({uid(88)})}}, {}}, -6});
    // Set 80 does not exist here either, so -9 instead of -6 shows that the element size is
    // refused before the reference is looked up.
    cases.push_back({"lut batch of 8-byte elements", {{{"3D LUTs", batch({uid(80)}, 8)}}, {}}, -9});
    cases.push_back({"lut target encoding missing",
                     {{{"3D LUTs", batch({uid(80)})}},
                      [](HeaderBuilder& h) {
                          Items items = lutItems(1, tableData('\x01', 4));
                          // Index 7 is the target encoding; 99 names no set, while the source
                          // encoding still resolves.
                          items[7].second = uid(99);
                          h.berSet("3D LUT", uid(80), items);
                      }},
                     -6});
    // Both directions use the existing table 90 with valid indexes, which leaves the map lengths,
    // 2 against 1, as the only conflict.
    cases.push_back({"forward and inverse counts differ",
                     {{{"Forward Color Correction Tables", batch({uid(90)})},
                       {"Forward Color Correction Map", batch({be(0, 1), be(0, 1)}, 1)},
                       {"Inverse Color Correction Tables", batch({uid(90)})},
                       {"Inverse Color Correction Map", batch({be(0, 1)}, 1)}},
                      [](HeaderBuilder& h) {
                          h.berSet("Color Correction Table", uid(90),
                                   {{"Color Correction Table Data", tableData('\x01', 8)}});
                      }},
                     -9});
    // Set 90 exists but is empty, so the reference resolves and the missing item causes the
    // failure.
    cases.push_back(
        {"deprecated table without data",
         {{{"Forward Color Correction", batch({uid(90)})}, {"Inverse Color Correction", batch({uid(90)})}},
          [](HeaderBuilder& h) { h.berSet("Color Correction Table", uid(90), {}); }},
         -6});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = openTree(c.tree);
        EXPECT_FALSE(o->file);
        EXPECT_EQ(o->result, c.expected);
    }
}

TEST(ClipSubdescriptor, BerLengthsPastTheSetEndNeverReadOutside) {
    // The LUT data item claims far more bytes than its set holds.
    Tree tree;
    tree.processing = {{"3D LUTs", batch({uid(80)})}};
    // The run of 16 equal bytes serves as a marker by which the tamper step finds the item in the
    // file.
    tree.sets = [](HeaderBuilder& h) { h.berSet("3D LUT", uid(80), lutItems(1, tableData('\x7e', 16))); };
    // 17 is one more than the item's 16 bytes, so it takes in the first byte behind them;
    // 0x7fffff, 8388607 bytes, reaches far past the set.
    for (uint32_t claimed : {17u, 0x7fffffu}) {
        auto o = openTree(tree, [&](Bytes& file) {
            const size_t at = file.find(tableData('\x7e', 16));
            // A failed assertion leaves just this lambda; the file then opens unchanged and the
            // expectation below fails as well.
            ASSERT_NE(at, Bytes::npos);
            // The last three bytes of the item's length stand directly before its value.
            // Overwriting them in place keeps the file size, so every other offset and length
            // still holds.
            file.replace(at - 3, 3, be(claimed, 3));
        });
        EXPECT_FALSE(o->file);
        // Asks for any error code, since the two lengths may be refused by different checks.
        EXPECT_LT(o->result, 0);
    }
}
