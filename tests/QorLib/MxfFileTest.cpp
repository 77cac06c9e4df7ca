// MXF file owners: opening, creating from a builder, the library's refusals as MXF_ERROR records, and the
// handle closed on every path (shown by the library's static slots, which a leaked handle keeps taken).
#include "Mxf/MxfFile.h"
#include "Mxf/MxfBuilder.h"
#include "Mxf/MxfError.h"

#include "Fixtures.h"
#include "MxfTestSource.h"
#include "TempDir.h"

#include "zorvmxf/zorvmxf.h"
#include "zorvmxf/zorvmxf_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

using namespace QorLib;

namespace {

// An MXF file held in memory behind the reader's and the writer's callbacks.
struct MemoryFile {
    std::string bytes;
    // Null except while writeClip runs. The write callback uses it to report a finished write, so
    // it must not outlast the handle it points to.
    zorvmxf_file_t* writing = nullptr;
    int64_t granted = 0; // room granted to the writer, never shrinking (as for preallocated room)
};

int64_t memoryRead(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                   uint64_t count, void* user) {
    const auto& bytes = static_cast<MemoryFile*>(user)->bytes;
    // An offset from the end is negative or zero and is added to the size. In a file of 100 bytes,
    // offset -16 starts at 84, and a request for 64 bytes then gets the 16 that remain.
    const int64_t at = position.offset + (position.from_end ? static_cast<int64_t>(bytes.size()) : 0);
    // A position before the start, at the end or beyond it reads nothing and gives 0 bytes, not an
    // error.
    if (at < 0 || static_cast<uint64_t>(at) >= bytes.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + bufferOffset, bytes.data() + at, n);
    return static_cast<int64_t>(n);
}

int32_t memoryAttributes(zorvmxf_file_attrib_t* attributes, void* user) {
    // The size is taken at the time of the call through the user pointer, so it follows the bytes
    // as they are now.
    attributes->file_size = static_cast<MemoryFile*>(user)->bytes.size();
    return 0;
}

void put(MemoryFile& file, uint64_t at, const uint8_t* data, uint64_t count) {
    // The file grows to take a write beyond its end, and the gap is filled with zeros. It never
    // shrinks here, so going back to rewrite an earlier part keeps everything behind it.
    if (file.bytes.size() < at + count)
        file.bytes.resize(at + count);
    std::memcpy(file.bytes.data() + at, data, count);
}

int64_t memoryWrite(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                    uint64_t count, void* user, void* token) {
    auto* file = static_cast<MemoryFile*>(user);
    put(*file, static_cast<uint64_t>(position.offset), buffer->data + bufferOffset, count);
    // The bytes are already in place, so the write is reported as done before the callback
    // returns. Until writeClip has set the handle there is nothing to report to.
    if (file->writing)
        zorvmxf_notify_write_done(file->writing, token);
    return static_cast<int64_t>(count);
}

int64_t grantAll(int64_t wanted, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // A smaller wish after a larger one still gets the larger grant: 100 and then 40 gives 100
    // both times. No memory is set aside, since put grows the bytes when they arrive.
    file->granted = std::max(file->granted, wanted);
    return file->granted;
}

void countingUuid(uint8_t out[16], void*) {
    // The counter is shared by every file of the test run, so identifiers keep differing between
    // clips. It is one byte and wraps, so they repeat after 256 calls.
    static uint8_t counter = 0;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(0xC0 + i);
    out[15] = ++counter;
}

zorvmxf_callbacks_t readCallbacks(MemoryFile& file) {
    zorvmxf_callbacks_t c{};
    c.read = memoryRead;
    c.file_attributes = memoryAttributes;
    // The callbacks keep a plain pointer, so the MemoryFile has to outlive the MxfFile opened with
    // them.
    c.user_data = &file;
    return c;
}

// A builder set up for a small ProRes clip without sound, as the clip writer sets one up.
void configure(const MxfBuilder& builder, MemoryFile& file) {
    zorvmxf_builder_t* b = builder.get();
    zorvmxf_callbacks_t c{};
    c.write = memoryWrite;
    c.reserve = grantAll;
    c.uuid = countingUuid;
    c.user_data = &file;
    // Every step goes through checkMxf with a short name, so a refused setting stops the setup and
    // the message tells which one it was.
    checkMxf(zorvmxfb_callbacks(b, c), "callbacks");
    zorvmxf_constraints_t constraints{512, 4096, 4, 0, 1, 1};
    checkMxf(zorvmxfb_constraints_alignments_set(b, &constraints), "constraints");
    checkMxf(zorvmxfb_file_layout(b, 5), "layout");
    zorvmxf_identification_t id{};
    zorvmxf_cstr_ascii_to_utf16("Kestrelbay Tests", &id.company_name);
    zorvmxf_cstr_ascii_to_utf16("MXF owners", &id.product_name);
    zorvmxf_cstr_ascii_to_utf16("1.0", &id.version_string);
    checkMxf(zorvmxfb_identification_set_set(b, &id), "identification");
    checkMxf(zorvmxfb_metadata_variants_set(b, 3, 3), "variants");
    // The picture descriptor below holds the addresses of these three, so they have to stay alive
    // while the library reads it. As locals of this function they last beyond the final
    // configuration call.
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    std::memcpy(processing.subdescriptor_ul, zorvmxf_key_picture_essence_processing_subdescriptor.ul, 16);
    std::memcpy(texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
    std::memcpy(clip.subdescriptor_ul, zorvmxf_key_clip_subdescriptor.ul, 16);
    zorvmxf_picture_essence_descriptor_t picture{};
    picture.sample_rate = {25, 1};
    // Stored, sampled and displayed size are the same, so nothing is cropped, and the aspect ratio
    // of 2 to 1 below is just 64 to 32.
    picture.stored_width = picture.sampled_width = picture.display_width = 64;
    picture.stored_height = picture.sampled_height = picture.display_height = 32;
    picture.aspect_ratio = {2, 1};
    std::memcpy(picture.picture_essence_coding, zorvmxf_key_prores_picture_coding_422_hq.ul, 16);
    picture.component_depth = 10;
    // Halved across and full down is 4:2:2, in line with the ProRes 422 HQ label set above.
    picture.horizontal_subsampling = 2;
    picture.vertical_subsampling = 1;
    picture.image_essence_processing_subdescriptor = &processing;
    picture.texture_processing_subdescriptor = &texture;
    picture.clip_subdescriptor = &clip;
    checkMxf(zorvmxfb_picture_essence_descriptor_set(b, &picture), "picture");
    zorvmxf_timecode_descriptor_t timecode{};
    timecode.rate = {25, 1};
    timecode.rounded_timecode_base = 25;
    checkMxf(zorvmxfb_timecode_descriptor_set(b, &timecode), "timecode");
    zorvmxf_data_essence_descriptor_t data{};
    data.sample_rate = {25, 1};
    std::memcpy(data.subdescriptor.subdescriptor_ul,
                zorvmxf_key_from_item_name_get("Data Stream SubDescriptor")->ul, 16);
    checkMxf(zorvmxfb_data_essence_descriptor_set(b, 0, &data), "data stream");
    checkMxf(zorvmxfb_vbe_data_set(b, 8000000, 0), "bit rate");
    // This comes after all the settings, because it closes the configuration from which files are
    // then created.
    checkMxf(zorvmxfb_essence_configuration_done_trigger(b), "configuration");
}

// Writes `frames` frames through a file created by the owner and finalises it.
void writeClip(MxfFile& out, MemoryFile& file, uint32_t frames) {
    // The handle has to be known before the clip starts, because writes made from then on are
    // reported back through it.
    file.writing = out.get();
    checkMxf(zorvmxf_start_clip(out.get(), 0), "zorvmxf_start_clip");
    std::string package;
    for (uint32_t i = 0; i < frames; ++i) {
        zorvmxf_camera_system_state_t state{};
        // The state is marked as holding no values, so the frame carries metadata without claiming
        // any camera setting. It is put before the sizes are asked for.
        zorvmxf_camera_system_state_invalidate(&state);
        checkMxf(zorvmxf_put_frame_metadata(out.get(), &state), "zorvmxf_put_frame_metadata");
        zorvmxf_cp_sizes_t sizes{};
        checkMxf(zorvmxf_cp_sizes(out.get(), &sizes), "zorvmxf_cp_sizes");
        // The picture grows by 17 bytes per frame, 900, 917, 934 and so on, so the clip has frames
        // of different length and an index that assumed a fixed size would not fit.
        const uint32_t picture = 900 + 17 * i;
        package.assign(sizes.system_length + sizes.video_hdr + picture + sizes.data_length + 3 * 4096, '\0');
        zorvmxf_cp_data_t cp{};
        // The pointer is taken anew for each frame, after the string has been resized, because
        // resizing may move its memory.
        cp.cp.data = reinterpret_cast<uint8_t*>(package.data());
        cp.picture_size = picture;
        cp.index_flags = 0x80;
        checkMxf(zorvmxf_add_cp_structures(out.get(), &cp, 0), "zorvmxf_add_cp_structures");
        uint64_t offset = 0;
        checkMxf(zorvmxf_add_frame(out.get(), &cp, &offset, nullptr), "zorvmxf_add_frame");
        // The library says where the frame belongs but does not write it. The bytes go straight
        // into the file at that offset and do not pass through the write callback.
        put(file, offset, cp.cp.data, cp.total_length);
    }
    uint64_t size = 0;
    // Starting as busy makes the loop run at least once. It repeats while the library is busy, and
    // the guard of 100 tries keeps a stuck library from hanging the test.
    int32_t r = ZORVMXF_ERR_BUSY;
    for (int guard = 0; guard < 100 && r == ZORVMXF_ERR_BUSY; ++guard)
        r = zorvmxf_finalize_clip(out.get(), &size);
    checkMxf(r, "zorvmxf_finalize_clip");
    // The library reports the final length, and anything held beyond it is cut off.
    file.bytes.resize(size);
    // The caller closes the handle later, so it is forgotten here while it is still valid.
    file.writing = nullptr;
}

uint64_t durationOf(const MxfFile& file) {
    uint64_t frames = 0;
    checkMxf(zorvmxf_get_duration(file.get(), &frames), "zorvmxf_get_duration");
    return frames;
}

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // gives an empty string and no error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The library in static memory mode with one slot for a file and one for a builder: a second live handle
// is refused, so a handle an owner forgot to close shows as a refused open or create.
class MxfFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library is set up while the fixture is constructed, where an ASSERT cannot be used,
        // so the result is checked here before any test body runs.
        ASSERT_EQ(library.result(), ZORVMXF_OK);
        // The refusals are provoked on purpose, and the empty callback keeps their log lines out
        // of the test output.
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char*, zorvmxf_log_level) {});
    }

    // Each test gets a new fixture and so its own library set-up, which keeps a slot left taken in
    // one test from failing the next.
    const mxftest::LibraryConfig library{{1 << 20, 16384, 4096, 1, 1, 1200}};
    uint8_t umid[32] = {};
};

TEST_F(MxfFileTest, CreatedClipReadsBackThroughOpen) {
    zorvmxf_fill_umid_smpte_header(umid);
    // Declared outside the block, so the bytes outlive the writing handle and can be opened again
    // afterwards.
    MemoryFile written;
    {
        MxfBuilder builder;
        configure(builder, written);
        MxfFile out = MxfFile::create(builder, umid);
        builder.reset(); // the file lives on without its builder
        writeClip(out, written, 4);
    }
    // There is one file slot, so the second and third round can open only if the handle of the
    // round before was closed.
    for (int round = 0; round < 3; ++round) {
        const MxfFile in =
            MxfFile::open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, readCallbacks(written));
        EXPECT_FALSE(in.recoveryNeeded());
        EXPECT_EQ(durationOf(in), 4u);
    }
}

TEST_F(MxfFileTest, RefusalsBecomeMxfErrorsAndLeaveNoHandleOpen) {
    MemoryFile garbage{std::string(4096, 'x')};
    // This builder is never configured, which is what makes the create call fail. It still takes
    // the one builder slot.
    MxfBuilder unconfigured;
    const struct {
        const char* call;
        std::function<void()> run;
    } cases[] = {
        {"zorvmxf_open", [&] { (void)MxfFile::open(ZORVMXF_OPEN_LENIENT, readCallbacks(garbage)); }},
        {"zorvmxf_file_create", [&] { (void)MxfFile::create(unconfigured, umid); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::MXF_ERROR);
            const std::string message = e.msg();
            // Searching backwards from position 0 can match only at the start, so the message has
            // to begin with the name of the library call that failed.
            EXPECT_EQ(message.rfind(std::string(c.call) + " failed: ", 0), 0u) << message;
            // A known code is described by the library's own text, so this fallback must not show
            // up.
            EXPECT_EQ(message.find("Unknown error code"), std::string::npos) << message;
        }
    }
    // The file slot is free again: nothing stayed open after the refusals.
    MemoryFile written;
    zorvmxf_fill_umid_smpte_header(umid);
    // The one builder slot has to be given back before the next builder can be made.
    unconfigured.reset();
    MxfBuilder builder;
    configure(builder, written);
    // The temporary owner is enough, since success alone shows that the slot was free.
    EXPECT_TRUE(MxfFile::create(builder, umid));
}

TEST_F(MxfFileTest, OneCloseWhateverThePathOfTheOwner) {
    MemoryFile written;
    zorvmxf_fill_umid_smpte_header(umid);
    MxfBuilder builder;
    configure(builder, written);

    // One configured builder serves every create in this test, so a refusal in between is due to
    // the file slot and not to the builder.
    MxfFile first = MxfFile::create(builder, umid);
    MxfFile moved(std::move(first));
    EXPECT_FALSE(first);
    // The refusal shows that the move kept the handle open and did not close it along with the
    // emptied source.
    EXPECT_THROW((void)MxfFile::create(builder, umid), ErrorValue) << "the one file slot is taken";
    MxfFile assigned;
    assigned = std::move(moved);
    // Assigning an owner to itself must keep its handle. Closing the old handle first and then
    // taking the new one would lose it here.
    assigned = std::move(assigned);
    EXPECT_TRUE(assigned);
    // If this did not really close the handle, the create that follows would be refused.
    assigned.close();
    EXPECT_FALSE(assigned);

    // A handle given away is the caller's to close.
    MxfFile owner = MxfFile::create(builder, umid);
    zorvmxf_file_t* raw = owner.release();
    EXPECT_FALSE(owner);
    // Releasing empties the owner without closing anything, so the slot stays taken until the raw
    // handle is closed by hand.
    EXPECT_THROW((void)MxfFile::create(builder, umid), ErrorValue);
    zorvmxf_close(raw);

    // Unwinding closes it too.
    try {
        // The owner is destroyed while the exception leaves the block, before the handler is
        // entered, so the last create finds the slot free.
        MxfFile during = MxfFile::create(builder, umid);
        throw std::runtime_error("failure while writing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(MxfFile::create(builder, umid));
}

TEST(MxfFileOpen, ReadsAClipFfmpegWrote) {
    // The tool is optional on a test machine, so its absence skips the test and does not fail it.
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not found";
    const mxftest::LibraryConfig library({1 << 20, 16384, 4096, 0, 1, 1200});
    ASSERT_EQ(library.result(), ZORVMXF_OK);
    kbtest::TempDir dir;
    const auto mov = dir.path() / "clip.mov";
    const auto mxf = dir.path() / "clip.mxf";
    // Six generated frames are encoded as ProRes first. The second run copies that stream into MXF
    // without encoding it again, so the container is the only thing that changes.
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=25",
                                  "-frames:v", "6", "-c:v", "prores_ks", "-profile:v", "3", mov.string()}),
              0);
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-i", mov.string(), "-c:v", "copy", "-r",
                                  "25", "-f", "mxf", mxf.string()}),
              0);
    MemoryFile file{readAll(mxf)};
    const MxfFile in =
        MxfFile::open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, readCallbacks(file));
    // The count has to equal the six frames asked for above, found in a file that this library did
    // not write.
    EXPECT_EQ(durationOf(in), 6u);
}

} // namespace
