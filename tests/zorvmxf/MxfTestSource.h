// Test helpers: an MXF file held in memory and handed to the library through its read callbacks, and the
// library's process-wide configuration: the one the tests run with, and a scope for a test needing another.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include "LibraryFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mxftest {

struct MemoryFile {
    std::string bytes;
    bool knowSize = true;
    int readCalls = 0;
};

inline int64_t memoryRead(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset,
                          zorvmxf_fileoffset_t position, uint64_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    ++file->readCalls;
    int64_t at = position.offset;
    if (position.from_end)
        at += static_cast<int64_t>(file->bytes.size());
    if (at < 0 || static_cast<uint64_t>(at) >= file->bytes.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(count, file->bytes.size() - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + bufferOffset, file->bytes.data() + at, n);
    return static_cast<int64_t>(n);
}

inline int32_t memoryAttributes(zorvmxf_file_attrib_t* attributes, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    if (!file->knowSize)
        return -1;
    attributes->file_size = file->bytes.size();
    return 0;
}

inline zorvmxf_callbacks_t callbacksFor(MemoryFile& file, uintptr_t alignment = 1) {
    zorvmxf_callbacks_t c{};
    c.read = memoryRead;
    c.file_attributes = memoryAttributes;
    c.user_data = &file;
    c.io_alignment = alignment;
    return c;
}

// The configuration the tests run with: dynamic mode with small buffers.
constexpr zorvmxf_config_t kLibraryConfig{1u << 20, 16384, 4096, 0, 0, 0};

// Number of LibraryConfig scopes alive.
inline int& libraryConfigScopes() {
    static int scopes = 0;
    return scopes;
}

// The library in kLibraryConfig, unless a test set its own with a LibraryConfig; its messages are silenced
// once per program. The configuration is set on every call, since it is process-wide: run as one process
// (by hand, under a debugger, with --gtest_shuffle) an earlier test may have left another one behind.
inline void initLibrary() {
    static const bool logged = [] {
        // MXF_TEST_LOG=<level> shows the library's messages up to that level while debugging a test.
        if (const char* level = std::getenv("MXF_TEST_LOG"))
            zorvmxf_log_init(static_cast<zorvmxf_log_level>(std::atoi(level)),
                             [](const char* m, zorvmxf_log_level) { std::fprintf(stderr, "%s\n", m); });
        else
            zorvmxf_log_init(0, [](const char*, zorvmxf_log_level) {});
        return true;
    }();
    (void)logged;
    if (libraryConfigScopes() == 0 && zorvmxf_static_mode() == 0)
        zorvmxf_init(&kLibraryConfig);
}

// The library's process-wide configuration (buffer sizes, static memory mode) of one test: it holds while
// the scope lives, and the one before comes back when the scope goes, also when the test stopped early, so
// no test of the program runs with what another left behind. Declare it before any handle: leaving static
// mode releases every slot handle still open.
class LibraryConfig {
public:
    // Only puts back the configuration at its end: for a test whose subject is zorvmxf_init itself.
    LibraryConfig() : saved_(current()) { ++libraryConfigScopes(); }
    // Sets `config` as well; result() is what zorvmxf_init answered.
    explicit LibraryConfig(const zorvmxf_config_t& config) : LibraryConfig() {
        result_ = zorvmxf_init(&config);
    }
    ~LibraryConfig() {
        zorvmxf_exit();
        zorvmxf_init(&saved_);
        --libraryConfigScopes();
    }
    LibraryConfig(const LibraryConfig&) = delete;
    LibraryConfig& operator=(const LibraryConfig&) = delete;

    int32_t result() const { return result_; }

private:
    // The public interface cannot read the sizes back; the library keeps them in its static state.
    static zorvmxf_config_t current() {
        const zorvmxf_static_state_t& s = zorvmxf_static_state;
        return {s.static_metadata_buffer_size,
                s.scratch_buffer_size,
                s.header_byte_count,
                s.static_mode,
                s.clip_count,
                s.frame_count};
    }

    zorvmxf_config_t saved_;
    int32_t result_ = ZORVMXF_OK;
};

// The library's error messages while it lives, the test programs' silent handler again afterwards.
class ErrorLog {
public:
    ErrorLog() {
        initLibrary();
        current() = &lines;
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char* message, zorvmxf_log_level) {
            if (current())
                current()->emplace_back(message ? message : "");
        });
    }
    ~ErrorLog() {
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char*, zorvmxf_log_level) {});
        current() = nullptr;
    }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    bool any(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::vector<std::string> lines;

private:
    static std::vector<std::string>*& current() {
        static std::vector<std::string>* lines = nullptr;
        return lines;
    }
};

struct FileCloser {
    void operator()(zorvmxf_file_t* file) const { zorvmxf_close(file); }
};
using FileHandle = std::unique_ptr<zorvmxf_file_t, FileCloser>;

inline FileHandle openMemory(MemoryFile& file, int32_t flags, int32_t* result, uintptr_t alignment = 1) {
    initLibrary();
    return FileHandle(zorvmxf_open(flags, result, callbacksFor(file, alignment)));
}

// Reads frame `frame` of an open file the way the clip layer does: offset, length, bytes, split.
struct Frame {
    int32_t code = 0;
    std::string package;
    zorvmxf_cp_data_t data{};
};

inline Frame readFrame(zorvmxf_file_t* file, const MemoryFile& source, uint64_t frame) {
    Frame f;
    uint64_t offset = 0;
    uint32_t length = 0;
    if ((f.code = zorvmxf_get_cp_offset(file, frame, &offset)) != 0)
        return f;
    if ((f.code = zorvmxf_get_cp_length(file, frame, &length)) != 0)
        return f;
    if (offset > source.bytes.size())
        offset = source.bytes.size();
    f.package = source.bytes.substr(offset, length);
    f.data.cp.data = reinterpret_cast<uint8_t*>(f.package.data());
    f.data.total_length = static_cast<uint32_t>(f.package.size());
    f.code = zorvmxf_get_cp_data(file, frame, &f.data);
    return f;
}

// The picture payload of a split frame, taken where the library says it starts.
inline std::string pictureOf(zorvmxf_file_t* file, const Frame& f, uint64_t frame) {
    uint64_t relative = 0;
    if (zorvmxf_get_video_relative_offset(file, frame, &relative) != 0 || relative > f.package.size())
        return {};
    return f.package.substr(relative, f.data.picture_size);
}

// The first `bytes` of sound channel `channel` in frame f; empty when the package does not hold them.
inline std::string soundChannelOf(zorvmxf_file_t* file, const Frame& f, uint64_t frame, uint32_t channel,
                                  uint32_t bytes) {
    uint64_t relative = 0;
    if (zorvmxf_get_audio_relative_offset(file, frame, channel, &relative) != 0 ||
        relative + bytes > f.package.size())
        return {};
    return f.package.substr(relative, bytes);
}

} // namespace mxftest
