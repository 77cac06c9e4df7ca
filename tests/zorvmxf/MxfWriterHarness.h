// Remaining writer helpers of the frame metadata tests: a memory "file" behind the write, reserve and UUID
// callbacks, an identification set and a UMID. New writer tests use WriterHarness.h.
#pragma once

#include "MxfTestSource.h"
#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mxftest {

// What the library hands to the callbacks, kept in memory.
struct WriterSink {
    std::string bytes;
    struct Write {
        uint64_t offset;
        uint64_t length;
        void* token;
    };
    std::vector<Write> writes;
    // Notifications: synchronous (inside the write callback, as the clip writer does) unless deferred; deferred
    // tokens wait in `pending` for the test.
    zorvmxf_file_t* file = nullptr;
    bool deferNotify = false;
    std::vector<void*> pending;
    // Reserve callback: every wanted end is recorded; the answer is the wanted end, capped at `limit`, or
    // `forcedAnswer` when set.
    bool withReserve = false;
    int64_t limit = INT64_MAX;
    int64_t forcedAnswer = 0;
    bool forceAnswer = false;
    std::vector<int64_t> reserveCalls;
    uint32_t uuidCounter = 0;
    int failWriteNumber = -1; // 0-based number of the write that reports a short count

    // Writes a content package the caller built at the offset the library returned.
    void put(uint64_t offset, const uint8_t* data, uint64_t length)
    {
        if (bytes.size() < offset + length)
            bytes.resize(offset + length, '\0');
        std::memcpy(bytes.data() + offset, data, length);
    }
    const uint8_t* at(uint64_t offset) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + offset; }
};

inline int64_t sinkWrite(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                         uint64_t count, void* user, void* token)
{
    auto* sink = static_cast<WriterSink*>(user);
    const int number = static_cast<int>(sink->writes.size());
    sink->writes.push_back({static_cast<uint64_t>(position.offset), count, token});
    if (number == sink->failWriteNumber)
        return static_cast<int64_t>(count) - 1;
    sink->put(static_cast<uint64_t>(position.offset), buffer->data + bufferOffset, count);
    if (token != nullptr) {
        if (sink->deferNotify)
            sink->pending.push_back(token);
        else if (sink->file != nullptr)
            zorvmxf_notify_write_done(sink->file, token);
    }
    return static_cast<int64_t>(count);
}

inline int64_t sinkReserve(int64_t wanted, void* user)
{
    auto* sink = static_cast<WriterSink*>(user);
    sink->reserveCalls.push_back(wanted);
    if (sink->forceAnswer)
        return sink->forcedAnswer;
    return std::min(wanted, sink->limit);
}

inline void sinkUuid(uint8_t out[16], void* user)
{
    auto* sink = static_cast<WriterSink*>(user);
    ++sink->uuidCounter;
    std::memset(out, 0, 16);
    out[0] = 0x5A;
    out[12] = static_cast<uint8_t>(sink->uuidCounter >> 24);
    out[13] = static_cast<uint8_t>(sink->uuidCounter >> 16);
    out[14] = static_cast<uint8_t>(sink->uuidCounter >> 8);
    out[15] = static_cast<uint8_t>(sink->uuidCounter);
}

inline zorvmxf_callbacks_t sinkCallbacks(WriterSink& sink)
{
    zorvmxf_callbacks_t c{};
    c.write = sinkWrite;
    if (sink.withReserve)
        c.reserve = sinkReserve;
    c.uuid = sinkUuid;
    c.user_data = &sink;
    c.io_alignment = 1;
    return c;
}

inline void fillIdentification(zorvmxf_identification_t& id)
{
    id = zorvmxf_identification_t{};
    zorvmxf_cstr_ascii_to_utf16("Kestrelbay", &id.company_name);
    zorvmxf_cstr_ascii_to_utf16("filewriter test", &id.product_name);
    zorvmxf_cstr_ascii_to_utf16("1.0", &id.version_string);
    id.product_version_present = 1;
    id.product_version[0] = 1;
    id.product_uid[0] = 0x11;
}

// A UMID with the SMPTE header and a material number made from `seed`.
inline std::vector<uint8_t> testUmid(uint8_t seed = 0x40)
{
    std::vector<uint8_t> umid(32, 0);
    const uint8_t header[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x43, 0x13};
    std::memcpy(umid.data(), header, 13);
    for (uint32_t i = 16; i < 32; ++i)
        umid[i] = static_cast<uint8_t>(seed + i);
    return umid;
}

struct BuilderDestroyer {
    void operator()(zorvmxf_builder_t* builder) const { zorvmxf_builder_destroy(builder); }
};
using BuilderPtr = std::unique_ptr<zorvmxf_builder_t, BuilderDestroyer>;

} // namespace mxftest
