// Partition packs, the random index pack and synchronisation on opening, with assembled files.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

using namespace mxftest;

namespace {

// Opens the bytes from memory and hands back only the result code, which can be 0, negative or
// positive. The start value -100 equals no code that the tests compare for exactly, so an open
// that leaves the result unwritten fails those comparisons.
int32_t openResult(const Bytes& bytes, int32_t flags = ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT,
                   uintptr_t alignment = 1) {
    // Declared before the handle so that it is destroyed after it; the file reads from this source
    // for as long as it is open.
    MemoryFile source{bytes};
    int32_t result = -100;
    FileHandle file = openMemory(source, flags, &result, alignment);
    // A missing handle must come with a negative code. Tests that expect 0 or 1 therefore also
    // prove that a handle was returned.
    if (!file) {
        EXPECT_LT(result, 0);
    }
    return result;
}

// One random index pack entry: 4 bytes of stream ID, then 8 bytes of partition offset, 12 bytes
// together. The pack lengths computed in the tests below rely on that size.
Bytes entry(uint32_t sid, uint64_t offset) {
    return be(sid, 4) + be(offset, 8);
}

} // namespace

// Builds one clip per label list and compares the open result. The first two cases share their
// flags and differ only in the picture container, so its absence is what turns 0 into -13. The
// last case starts with the two accepted labels and repeats the sound label up to six, which gives
// -9 instead.
TEST(PartitionPack, EssenceContainerChoices) {
    initLibrary();
    struct Case {
        std::vector<const char*> labels;
        int32_t flags;
        int32_t code;
    } cases[] = {
        {{"ZORVCORE Frame-Wrapped VBE Essence Container", "SMPTE AES Audio Stream (Frame Wrapped) Track"},
         ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT,
         0},
        {{"SMPTE AES Audio Stream (Frame Wrapped) Track"},
         ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT,
         -13},
        {{"ProRes Essence Container"}, ZORVMXF_OPEN_RECOVERY_ALLOWED, -13},
        {{"ZORVCORE Frame-Wrapped VBE Essence Container", "SMPTE AES Audio Stream (Frame Wrapped) Track",
          "SMPTE AES Audio Stream (Frame Wrapped) Track", "SMPTE AES Audio Stream (Frame Wrapped) Track",
          "SMPTE AES Audio Stream (Frame Wrapped) Track", "SMPTE AES Audio Stream (Frame Wrapped) Track"},
         ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT,
         -9},
    };
    for (const Case& c : cases) {
        // A fresh spec for each case, because the labels are appended below and would otherwise
        // pile up from case to case.
        ClipSpec spec;
        spec.frames = 3;
        for (const char* l : c.labels)
            spec.containers.push_back(ulOf(l));
        // The label count is printed with the first label because the first and last cases begin
        // with the same one.
        EXPECT_EQ(openResult(assembleClip(spec).file, c.flags), c.code)
            << c.labels.size() << " " << c.labels[0];
    }
}

// Strips the random index pack from a good clip and appends hand-made ones, so that each refusal
// comes from the pack alone.
TEST(PartitionPack, RandomIndexPackIsCheckedAgainstTheTable) {
    initLibrary();
    ClipSpec spec;
    spec.frames = 3;
    const AssembledClip clip = assembleClip(spec);
    // The untouched clip has to open first; otherwise the failures expected below would prove
    // nothing about the pack.
    ASSERT_EQ(openResult(clip.file), 0);
    // New packs are appended behind these bytes, so partition offsets found in them stay valid in
    // every assembled file.
    const Bytes body = withoutRandomIndexPack(clip.file);
    // The footer is the last partition pack in the file.
    const uint64_t footer = body.rfind(Bytes("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14));
    // The 14th key byte is the partition kind, 4 for a footer and 3 for a body. The pattern stops
    // before the status byte and so matches a pack of any status.
    ASSERT_NE(footer, Bytes::npos);
    // Three entries need 3 * 12 + 4 = 40 bytes. The stated length 45 leaves 41 for entries, which
    // 12 does not divide. The length 4 + 12 * 90000 does divide evenly, so that case gets past the
    // whole-entry rule and tests the table's capacity.
    const uint64_t firstBody =
        body.find(Bytes("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x03", 14));
    // Header and footer only: no body partition to read.
    EXPECT_EQ(openResult(body + randomIndexPack(entry(0, 0) + entry(0, footer)), ZORVMXF_OPEN_LENIENT), -9);
    // A length that is not a whole number of entries.
    EXPECT_EQ(openResult(body + randomIndexPack(entry(0, 0) + entry(1, firstBody) + entry(0, footer), 45),
                         ZORVMXF_OPEN_LENIENT),
              -9);
    // More body partitions than the partition table holds.
    EXPECT_EQ(openResult(body + randomIndexPack(entry(0, 0) + entry(1, firstBody) + entry(0, footer),
                                                4 + 12 * 90000),
                         ZORVMXF_OPEN_LENIENT),
              -9);
    // No random index pack: refused unless recovery is allowed; then the one body partition is read and its
    // index, found behind it, locates the frames, but the file still says it needs recovery.
    EXPECT_LT(openResult(body, ZORVMXF_OPEN_LENIENT), 0);
    // The result 1 is not a failure: a handle comes back with it. Only the recovery flag differs
    // from the refused call above.
    EXPECT_EQ(openResult(body, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT), 1);
    // Cut inside the packages: recovery is needed.
    EXPECT_EQ(
        openResult(body.substr(0, firstBody + 400), ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT), 1);
}

// One spec is reused and only its run-in changes, so the differing results come from the run-in
// length.
TEST(PartitionPack, RunInIsFoundWithinTheFirstRead) {
    initLibrary();
    ClipSpec spec;
    spec.frames = 2;
    // The largest run-in accepted here, 13 bytes more than 64 KiB; a single byte more gives -5.
    spec.runIn = 65549;
    EXPECT_EQ(openResult(assembleClip(spec).file), 0);
    spec.runIn = 65550;
    EXPECT_EQ(openResult(assembleClip(spec).file), -5);
    // 1000 is no multiple of the alignment 512 passed below (512 + 488), so the header partition
    // starts off that alignment.
    spec.runIn = 1000;
    EXPECT_EQ(openResult(assembleClip(spec).file, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, 512),
              0);
}

// Checks only that each name is found, not which key it yields. The list is kept by hand, so a
// name newly used by the reader has to be added here as well.
TEST(PartitionPack, AllDisplayNamesTheReaderUsesAreInTheKeyTable) {
    // The reader looks key records up by display name; a name missing from the table would silently
    // turn an item into "absent".
    const char* names[] = {"ZORVRAW Picture Essence Container",
                           "ZORVRAW HDE Picture Essence Container",
                           "ZORVRAW Frame-Wrapped Packed Essence Container",
                           "ZORVRAW Frame-Wrapped HDE-Encoded Essence Container",
                           "ZORVCORE Frame-Wrapped CBE Essence Container",
                           "ZORVCORE Frame-Wrapped VBE Essence Container",
                           "MXF-GC Frame-wrapped MPEG-ES VideoStream-0 SID",
                           "ProRes Essence Container",
                           "ZORVRAW Picture Essence Descriptor",
                           "ZORVRAW Picture Essence Frame Wrapping",
                           "Picture Descriptor",
                           "ZORVRAW Picture Element",
                           "ZORVCORE Picture Element",
                           "MPEG Video Descriptor",
                           "MPEG Frame Wrapping",
                           "CDCI Descriptor",
                           "ProRes Picture Element",
                           "SMPTE AES Audio Stream (Frame Wrapped) Track",
                           "AES3 Audio Frame Wrapping",
                           "AES3 Sound Essence Descriptor",
                           "Supplemental Data Essence Container",
                           "Supplemental Data Essence Descriptor",
                           "Aux Data Essence Container",
                           "Supplemental Data Element",
                           "SMPTE Generic Essence Multiple Data Mappings Track",
                           "Generic System Item",
                           "System Metadata Pack",
                           "Package Metadata Set",
                           "Content Storage Structural Metadata Set",
                           "Material Package",
                           "Structural Metadata: Source Package Descriptor",
                           "Multiple Descriptor",
                           "File Descriptors",
                           "Structural Metadata Timecode Component",
                           "Essence Container Structural Metadata Set",
                           "Edit Unit Byte Count",
                           "IndexSID",
                           "BodySID",
                           "Slice Count",
                           "Delta Entry Array",
                           "Index Duration",
                           "Index Entry Array",
                           "XML Document",
                           "ZORV Color Processing Metadata Local Set",
                           "Sub-descriptors",
                           "ScanningDirection",
                           "ZORVRAW Bayer Pattern Descriptor",
                           "CFA Order Blue, Green, Green, Red",
                           "CFA Order None",
                           "Data Stream SubDescriptor",
                           "Data Stream Device SubDescriptor",
                           "Linked Data Stream ID",
                           "Data Stream Scheme URI",
                           "Data Stream Sample Rate",
                           "Channel Status Mode",
                           "Fixed Channel Status Data",
                           "Package UID",
                           "Source Package Descriptor",
                           "Drop Frame Flag",
                           "Rounded Timecode Base"};
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every missing name.
    for (const char* name : names)
        EXPECT_NE(zorvmxf_key_from_item_name_get(name), nullptr) << name;
}
