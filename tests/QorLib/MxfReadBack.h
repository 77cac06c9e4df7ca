// Test helper: an MXF file read back from disk with the library's reader, for checks of what was written.
#pragma once

#include "TempDir.h"

#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace QorLib::Testing {

// Loads a whole file into memory and lets the MXF library parse it through callbacks that serve
// those bytes. The constructor opens the file at once and keeps the result code for the test to
// judge. The accessors ask the library where a frame's picture or sound lies and cut that span out
// of the loaded bytes, recording a failed call as a non-fatal test failure. Copying is ruled out
// because the library is given this object's address.
class MxfReadBack {
public:
    // The library must be initialised (an MxfInitializer alive) while the object is used.
    explicit MxfReadBack(const std::filesystem::path& path) : m_bytes(kbtest::readFile(path)) {
        zorvmxf_callbacks_t callbacks{};
        callbacks.read = &MxfReadBack::read;
        callbacks.file_attributes = &MxfReadBack::attributes;
        // The callbacks find the loaded bytes through this pointer. m_bytes is filled in the
        // initialiser list, so it is ready should the library read during the open.
        callbacks.user_data = this;
        // ProRes essence is read only in the lenient mode.
        m_file = zorvmxf_open(ZORVMXF_OPEN_LENIENT, &m_result, callbacks);
    }
    // The destructor body runs before the members go, so the bytes are still there while the file
    // is closed.
    ~MxfReadBack() { zorvmxf_close(m_file); }
    MxfReadBack(const MxfReadBack&) = delete;
    MxfReadBack& operator=(const MxfReadBack&) = delete;

    // 0 for a complete file; ZORVMXF_RECOVERY_NEEDED for one that was never finalised.
    std::int32_t openResult() const { return m_result; }
    zorvmxf_file_t* file() const { return m_file; }
    const std::string& bytes() const { return m_bytes; }

    std::uint64_t duration() const {
        std::uint64_t frames = 0;
        EXPECT_EQ(zorvmxf_get_duration(m_file, &frames), 0);
        return frames;
    }
    std::string picture(std::uint64_t frame) const {
        // Both start at zero, so a lookup that sets neither yields an empty string.
        std::uint64_t offset = 0, length = 0;
        EXPECT_EQ(zorvmxf_get_video_frame_span(m_file, frame, &offset, &length), 0);
        return slice(offset, length);
    }
    std::string sound(std::uint64_t frame, std::uint32_t channel) const {
        std::uint64_t offset = 0, length = 0;
        EXPECT_EQ(zorvmxf_get_audio_frame_span(m_file, frame, channel, &offset, &length), 0);
        return slice(offset, length);
    }
    const zorvmxf_picture_essence_descriptor_t& pictureDescriptor() const {
        zorvmxf_picture_essence_descriptor_t* descriptor = nullptr;
        EXPECT_EQ(zorvmxf_picture_essence_descriptor_get(m_file, &descriptor), 0);
        return *descriptor;
    }
    std::uint32_t soundStreams() const {
        std::uint32_t count = 0;
        EXPECT_EQ(zorvmxf_number_of_audio_streams_get(m_file, &count), 0);
        return count;
    }
    zorvmxf_identification_list_t identifications() const {
        zorvmxf_identification_list_t list{};
        EXPECT_EQ(zorvmxf_identification_list_get(m_file, nullptr, &list), 0);
        return list;
    }

private:
    std::string slice(std::uint64_t offset, std::uint64_t length) const {
        // substr throws for an offset beyond the end, so that case returns empty instead. A length
        // that runs over is cut: with 10 bytes loaded, offset 8 and length 5 give 2 bytes.
        if (offset > m_bytes.size())
            return {};
        return m_bytes.substr(offset, length);
    }
    static std::int64_t read(zorvmxf_media_buffer_t* buffer, std::uint64_t bufferOffset,
                             zorvmxf_fileoffset_t position, std::uint64_t count, void* user) {
        const auto* self = static_cast<const MxfReadBack*>(user);
        const auto size = static_cast<std::int64_t>(self->m_bytes.size());
        // An offset from the end is added to the size: with 1000 bytes, -100 from the end reads at
        // 900.
        const std::int64_t at = position.from_end ? size + position.offset : position.offset;
        // A position outside the data counts as nothing read, not as an error.
        if (at < 0 || at >= size)
            return 0;
        // A read near the end is shortened: with 1000 bytes, 64 asked for at 990 give 10. The
        // check above keeps the difference positive, so the cast cannot wrap.
        const auto n = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size - at));
        std::memcpy(buffer->data + bufferOffset, self->m_bytes.data() + at, n);
        return static_cast<std::int64_t>(n);
    }
    static std::int32_t attributes(zorvmxf_file_attrib_t* attributes, void* user) {
        attributes->file_size = static_cast<const MxfReadBack*>(user)->m_bytes.size();
        return 0;
    }

    std::string m_bytes;
    std::int32_t m_result = 0;
    zorvmxf_file_t* m_file = nullptr;
};

} // namespace QorLib::Testing
