// Streaming parser: a file cut into its header partition and one buffer per content package (the first with
// the body partition in front of it) is fed to a streaming handle; each package the callback receives must
// equal the same frame split by an opened file, or what the library's writer put into it. Packages before the
// header, bare partitions, device buffers and malformed partitions.
#include "FfmpegMxf.h"
#include "MxfAssembler.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace mxftest;

namespace {

const std::string kPartitionPrefix("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);

// What a stream's buffers are: the header partition, each package with whatever partition stands before it,
// and after the last package the footer partition and the random index pack.
struct StreamCut {
    std::string header;
    std::vector<std::string> packages;
    std::vector<std::vector<std::string>> before; // partitions fed on their own before package i
    std::string footer;
    std::string rip;
};

// One frame as the callback or an opened file sees it: the views turned into bytes.
struct SplitFrame {
    std::string picture;
    std::string sound;
    std::string data;
    uint32_t picture_size = 0, samples = 0, stride = 0, picture_end = 0, data_size = 0, total = 0;
};

// Bytes of a view of `package` (a buffer the test holds), by the view's address value when it carries one.
std::string viewBytes(const zorvmxf_media_buffer_t& view, const std::string& package, uint64_t packageAddress,
                      const uint8_t* packageData, uint64_t count) {
    uint64_t at = 0;
    if (view.data && packageData)
        at = static_cast<uint64_t>(view.data - packageData);
    else
        at = view.address - packageAddress;
    if (at > package.size())
        return "<outside>";
    return package.substr(at, count);
}

SplitFrame describe(const zorvmxf_cp_data_t& d, const std::string& package, uint64_t address,
                    const uint8_t* data, uint32_t soundBytes) {
    SplitFrame f;
    f.picture_size = d.picture_size;
    f.samples = d.samples_per_channel;
    f.stride = d.channel_stride;
    f.picture_end = d.picture_end;
    f.data_size = d.data_size;
    f.total = d.total_length;
    // The picture element's payload starts after its key and BER length.
    const std::string element = viewBytes(d.picture, package, address, data, 26);
    const uint32_t ber =
        element.size() > 16 && (uint8_t(element[16]) & 0x80) ? 1 + (uint8_t(element[16]) & 0x7f) : 1;
    f.picture = viewBytes(d.picture, package, address, data, 16 + ber + d.picture_size).substr(16 + ber);
    if (soundBytes)
        f.sound = viewBytes(d.sound, package, address, data, soundBytes);
    if (d.data_size)
        f.data = viewBytes(d.data, package, address, data, d.data_size);
    return f;
}

void expectSame(const SplitFrame& a, const SplitFrame& b, size_t frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(a.picture_size, b.picture_size);
    EXPECT_TRUE(a.picture == b.picture);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_TRUE(a.sound == b.sound);
    EXPECT_EQ(a.data_size, b.data_size);
    EXPECT_TRUE(a.data == b.data);
    EXPECT_EQ(a.picture_end, b.picture_end);
}

// Cuts a whole file the way a sender would send it, using an opened file's package offsets and lengths.
StreamCut cutFile(const std::string& bytes, int32_t openFlags, std::vector<SplitFrame>* frames,
                  uint32_t soundBytes) {
    MemoryFile source{bytes};
    int32_t result = -100;
    FileHandle file = openMemory(source, openFlags, &result);
    if (!file)
        throw std::runtime_error("the file does not open: " + std::to_string(result));
    uint64_t duration = 0;
    zorvmxf_get_duration(file.get(), &duration);
    std::vector<uint64_t> packs;
    for (size_t at = bytes.find(kPartitionPrefix); at != std::string::npos;
         at = bytes.find(kPartitionPrefix, at + 1))
        if (at + 13 < bytes.size() && bytes[at + 13] >= 2 && bytes[at + 13] <= 4) // not the primer pack
            packs.push_back(at);
    const uint64_t ripLength = (uint64_t(uint8_t(bytes[bytes.size() - 4])) << 24) |
                               (uint64_t(uint8_t(bytes[bytes.size() - 3])) << 16) |
                               (uint64_t(uint8_t(bytes[bytes.size() - 2])) << 8) |
                               uint8_t(bytes[bytes.size() - 1]);
    StreamCut cut;
    cut.header = bytes.substr(0, packs.at(1));
    uint64_t end = packs.at(1);
    for (uint64_t n = 0; n < duration; ++n) {
        Frame f = readFrame(file.get(), source, n);
        if (f.code != 0)
            throw std::runtime_error("frame does not split: " + std::to_string(f.code));
        uint64_t offset = 0;
        zorvmxf_get_cp_offset(file.get(), n, &offset);
        // The partition right in front of the package goes with it; earlier ones (index and metadata
        // partitions) are buffers of their own.
        std::vector<uint64_t> between;
        for (uint64_t p : packs)
            if (p >= end && p < offset)
                between.push_back(p);
        const uint64_t start = between.empty() ? offset : between.back();
        cut.before.emplace_back();
        for (size_t k = 0; k + 1 < between.size(); ++k)
            cut.before.back().push_back(bytes.substr(between[k], between[k + 1] - between[k]));
        cut.packages.push_back(bytes.substr(start, offset + f.package.size() - start));
        end = offset + f.package.size();
        frames->push_back(
            describe(f.data, f.package, 0, reinterpret_cast<const uint8_t*>(f.package.data()), soundBytes));
    }
    cut.footer = bytes.substr(packs.back(), bytes.size() - ripLength - packs.back());
    cut.rip = bytes.substr(bytes.size() - ripLength);
    return cut;
}

// Collects what the package callback receives. Buffers are fed from `current`, so views can be turned back
// into bytes inside the callback.
struct Receiver {
    std::vector<SplitFrame> frames;
    const std::string* current = nullptr;
    uint64_t address = 0;
    const uint8_t* data = nullptr;
    uint32_t soundBytes = 0;
    int32_t answer = 0;
    std::string device; // memory of the simulated device: addresses are offsets into it
};

int32_t receive(zorvmxf_cp_data_t* package, void* user) {
    auto* r = static_cast<Receiver*>(user);
    r->frames.push_back(describe(*package, *r->current, r->address, r->data, r->soundBytes));
    return r->answer;
}

int64_t deviceCopyIn(void* destination, zorvmxf_media_buffer_t* buffer, uint64_t offset, uint64_t count,
                     void* context) {
    auto* r = static_cast<Receiver*>(context);
    if (buffer->data || buffer->type != 1 || buffer->address + offset + count > r->device.size())
        return -1;
    std::memcpy(destination, r->device.data() + buffer->address + offset, count);
    return static_cast<int64_t>(count);
}

struct StreamCloser {
    void operator()(zorvmxf_file_t* f) const { zorvmxf_close(f); }
};
using Stream = std::unique_ptr<zorvmxf_file_t, StreamCloser>;

Stream makeStream(Receiver& receiver, int32_t flags, bool device = false) {
    initLibrary();
    zorvmxf_callbacks_t c{};
    c.package = receive;
    c.user_data = &receiver;
    if (device)
        c.copy_in = deviceCopyIn;
    int32_t result = 12345;
    Stream s(zorvmxf_stream_init(flags, &result, c));
    EXPECT_EQ(result, 12345); // left alone on success
    return s;
}

// Feeds one buffer from host memory, or through the simulated device (type 1, address value only).
int32_t feed(zorvmxf_file_t* stream, Receiver& r, const std::string& bytes, bool device = false) {
    r.current = &bytes;
    zorvmxf_media_buffer_t b{};
    if (device) {
        r.address = r.device.size();
        r.data = nullptr;
        r.device += bytes;
        b.address = r.address;
        b.type = 1;
        b.valid = 1;
    } else {
        r.address = 0;
        r.data = reinterpret_cast<const uint8_t*>(bytes.data());
        b.data = const_cast<uint8_t*>(r.data);
    }
    return zorvmxf_stream_feed(stream, &b, static_cast<uint32_t>(bytes.size()));
}

struct FfmpegStream : ::testing::Test {
    static void SetUpTestSuite() {
        if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
            return;
        dir = new kbtest::TempDir();
        bytes = new std::string(kbtest::readFile(makeProResMxf(dir->path(), "stream", 12, 2).file));
    }
    static void TearDownTestSuite() {
        delete bytes;
        delete dir;
    }
    void SetUp() override {
        if (!bytes)
            GTEST_SKIP() << "ffmpeg is not available";
    }
    static kbtest::TempDir* dir;
    static std::string* bytes;
};
kbtest::TempDir* FfmpegStream::dir = nullptr;
std::string* FfmpegStream::bytes = nullptr;

} // namespace

TEST_F(FfmpegStream, EveryPackageReachesTheCallbackAsTheFileSplitsIt) {
    std::vector<SplitFrame> expected;
    const uint32_t soundBytes = 2 * (20 + 1920 * 3); // both mono streams' elements
    const StreamCut cut = cutFile(*bytes, 0x5, &expected, soundBytes);
    ASSERT_EQ(cut.packages.size(), 12u);
    ASSERT_EQ(cut.packages[0].compare(0, 13, kPartitionPrefix), 0); // the body partition travels with frame 0

    Receiver r;
    r.soundBytes = soundBytes;
    Stream s = makeStream(r, ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(s);
    ASSERT_EQ(feed(s.get(), r, cut.header), 0);
    EXPECT_TRUE(r.frames.empty());
    for (const std::string& p : cut.packages)
        ASSERT_EQ(feed(s.get(), r, p), 0);
    ASSERT_EQ(r.frames.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        expectSame(r.frames[i], expected[i], i);
    EXPECT_EQ(r.frames[3].samples, 1920u);
    // The footer partition holds no package; neither does the random index pack.
    EXPECT_EQ(feed(s.get(), r, cut.footer), 0);
    EXPECT_EQ(feed(s.get(), r, cut.rip), 0);
    EXPECT_EQ(r.frames.size(), 12u);
    // The callback's answer is the feed's result.
    r.answer = 7;
    EXPECT_EQ(feed(s.get(), r, cut.packages[5]), 7);
    expectSame(r.frames.back(), expected[5], 5);
}

TEST_F(FfmpegStream, ProResNeedsTheLenientFlag) {
    std::vector<SplitFrame> expected;
    const StreamCut cut = cutFile(*bytes, 0x5, &expected, 0);
    Receiver r;
    Stream s = makeStream(r, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(feed(s.get(), r, cut.header), -13);
}

namespace {

ClipSpec makerSpec() {
    ClipSpec spec;
    spec.frames = 9;
    spec.dataSize = [](int n) { return 300u + 10u * static_cast<uint32_t>(n); };
    return spec;
}

} // namespace

TEST(StreamingParser, MakerPackagesWithDataElementsAndPartitions) {
    struct Case {
        const char* name;
        AssembledClip clip;
        bool data;
        int partitionsBefore; // buffers that hold an index or metadata partition only
    };
    ClipSpec triad = makerSpec();
    triad.dataSize = nullptr;
    const Case cases[] = {
        {"one body partition, data elements", assembleClip(makerSpec()), true, 0},
        {"triads of three frames", assembleTriadClip(triad, 3), false, 4},
    };
    for (const Case& c : cases) {
        for (bool device : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (device ? ", device buffers" : ", host buffers"));
            std::vector<SplitFrame> expected;
            const uint32_t soundBytes = 2 * (20 + 1920 * 3);
            const StreamCut cut = cutFile(c.clip.file, 0x5, &expected, soundBytes);
            ASSERT_EQ(cut.packages.size(), 9u);
            Receiver r;
            r.soundBytes = soundBytes;
            Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, device);
            ASSERT_TRUE(s);
            ASSERT_EQ(feed(s.get(), r, cut.header, device), 0);
            int alone = 0;
            for (size_t i = 0; i < 9; ++i) {
                for (const std::string& partition : cut.before[i]) {
                    ++alone;
                    ASSERT_EQ(feed(s.get(), r, partition, device), 0);
                    ASSERT_EQ(r.frames.size(), i); // nothing delivered for a partition alone
                }
                ASSERT_EQ(feed(s.get(), r, cut.packages[i], device), 0);
            }
            EXPECT_EQ(alone, c.partitionsBefore);
            EXPECT_EQ(feed(s.get(), r, cut.footer, device), 0);
            ASSERT_EQ(r.frames.size(), 9u);
            for (size_t i = 0; i < 9; ++i) {
                expectSame(r.frames[i], expected[i], i);
                EXPECT_EQ(r.frames[i].picture, picturePayload(static_cast<int>(i), 900 + 37 * (i % 5)));
                EXPECT_EQ(r.frames[i].data.size(), c.data ? 20 + 300 + 10 * i : 0);
            }
        }
    }
}

namespace {

// Triads of three frames: packages 3 and 6 come behind an essence partition.
AssembledClip triadClip() {
    ClipSpec spec = makerSpec();
    spec.dataSize = nullptr;
    return assembleTriadClip(spec, 3);
}

} // namespace

TEST(StreamingParser, PackagesBeforeTheHeaderAndBarePartitionsDeliverNothing) {
    const AssembledClip clip = triadClip();
    std::vector<SplitFrame> expected;
    const StreamCut cut = cutFile(clip.file, 0x5, &expected, 0);
    Receiver r;
    Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(s);
    // A package before any header: taken for a stream joined mid-way, answered with 0.
    EXPECT_EQ(feed(s.get(), r, cut.packages[1]), 0);
    ASSERT_EQ(feed(s.get(), r, cut.header), 0);
    EXPECT_TRUE(r.frames.empty());
    // Package 3 comes behind a body partition; the partition alone holds nothing to deliver.
    const std::string& withPartition = cut.packages[3];
    ASSERT_EQ(withPartition.compare(0, 13, kPartitionPrefix), 0);
    // The assembler writes 4-byte BER lengths: the pack is its key, length field and value.
    const size_t packageAt = 20 + ((uint8_t(withPartition[17]) << 16) | (uint8_t(withPartition[18]) << 8) |
                                   uint8_t(withPartition[19]));
    EXPECT_EQ(feed(s.get(), r, withPartition.substr(0, packageAt)), 0);
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(feed(s.get(), r, withPartition.substr(packageAt)), 0);
    ASSERT_EQ(r.frames.size(), 1u);
    expectSame(r.frames[0], expected[3], 3);
    // A stream's package is also split without the feed, the layout learnt from that package.
    Receiver unused;
    Stream fresh = makeStream(unused, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(feed(fresh.get(), unused, cut.header), 0);
    const std::string package = cut.packages[4];
    zorvmxf_cp_data_t direct{};
    direct.cp.data = reinterpret_cast<uint8_t*>(const_cast<char*>(package.data()));
    direct.total_length = static_cast<uint32_t>(package.size());
    ASSERT_EQ(zorvmxf_get_cp_data(fresh.get(), 0, &direct), 0);
    expectSame(describe(direct, package, 0, direct.cp.data, 0), expected[4], 4);
    // A fill item behind the pack that reaches far past the pack's own bytes is skipped with it.
    const std::string fill = klv(ulOf(zorvmxf_key_fill_item), std::string(3000, '\0'));
    EXPECT_EQ(feed(s.get(), r, withPartition.substr(0, packageAt) + fill + withPartition.substr(packageAt)),
              0);
    ASSERT_EQ(r.frames.size(), 2u);
    expectSame(r.frames[1], expected[3], 3);
}

TEST(StreamingParser, MalformedBuffersAndMisuse) {
    const AssembledClip clip = triadClip();
    std::vector<SplitFrame> expected;
    const StreamCut cut = cutFile(clip.file, 0x5, &expected, 0);
    const std::string& withPartition = cut.packages[3];

    Receiver r;
    Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(s);
    // A header partition cut inside its header metadata is no header: the stream is out of sync.
    EXPECT_EQ(feed(s.get(), r, cut.header.substr(0, cut.header.size() / 2)), -9);
    ASSERT_EQ(feed(s.get(), r, cut.header), 0);

    // A partition pack cut short, and one whose header byte count runs past the buffer, are refused instead
    // of being read as a package at a position the buffer does not hold.
    EXPECT_EQ(feed(s.get(), r, withPartition.substr(0, 60)), -9);
    std::string claimsMore = withPartition;
    for (int i = 0; i < 8; ++i)
        claimsMore[20 + 32 + i] = static_cast<char>(i < 4 ? 0 : 0x7f); // header byte count 0x7f7f7f7f
    EXPECT_EQ(feed(s.get(), r, claimsMore), -9);
    EXPECT_TRUE(r.frames.empty());
    // Bytes that are no package are swallowed.
    EXPECT_EQ(feed(s.get(), r, std::string(4000, '\x5a')), 0);
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(feed(s.get(), r, cut.packages[4]), 0);
    EXPECT_EQ(r.frames.size(), 1u);

    // Without a package callback a split package gives -9; without a header there is no layout to learn.
    zorvmxf_callbacks_t none{};
    int32_t result = 0;
    Stream quiet(zorvmxf_stream_init(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, none));
    ASSERT_TRUE(quiet);
    zorvmxf_cp_data_t unsplit{};
    EXPECT_EQ(zorvmxf_stream_init_cp_internals(quiet.get(), &unsplit), -10);
    ASSERT_EQ(feed(quiet.get(), r, cut.header), 0);
    EXPECT_EQ(feed(quiet.get(), r, cut.packages[2]), -9);

    // Null arguments, a handle opened on a file, an allocation callback without its release.
    zorvmxf_media_buffer_t b{};
    EXPECT_EQ(zorvmxf_stream_feed(nullptr, &b, 0), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_stream_feed(s.get(), nullptr, 0), ZORVMXF_ERR_PARAM);
    MemoryFile source{clip.file};
    FileHandle opened = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(opened);
    EXPECT_EQ(feed(opened.get(), r, cut.packages[2]), -14);
    zorvmxf_callbacks_t allocOnly{};
    allocOnly.alloc = [](zorvmxf_media_buffer_t*, uint64_t) -> int64_t { return -1; };
    result = 0;
    EXPECT_EQ(zorvmxf_stream_init(0, &result, allocOnly), nullptr);
    EXPECT_EQ(result, -1);
}

namespace {

// A streaming clip of the library's own writer: header partition, then packages with a body partition
// (header metadata and index) every segment, and a footer without random index pack.
void expectLibraryStreamParsed(uint32_t channels, uint32_t soundRate) {
    mxfwrite::ClipSpec spec;
    spec.streaming = true;
    spec.frames = 60;
    spec.soundStreams = channels;
    spec.soundRate = soundRate;
    mxfwrite::Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    const std::string& b = w.sink.bytes;

    // Buffers as a sender would cut them: every partition starts one; a package joins the partition in front
    // of it unless that is the header partition.
    struct Buffer {
        size_t at;
        bool package;
    };
    std::vector<Buffer> cuts;
    const zorvmxf_match_key_t* systemPack = zorvmxf_key_from_item_name_get("System Metadata Pack");
    ASSERT_TRUE(systemPack);
    for (const mxfwrite::Klv& k : mxfwrite::klvs(b)) {
        const bool partition = mxfwrite::isPartition(k);
        const bool package =
            zorvmxf_check_key(reinterpret_cast<const uint8_t*>(k.key.data()), systemPack) == 0;
        if (partition)
            cuts.push_back({k.at, false});
        else if (package && (cuts.size() == 1 || cuts.back().package))
            cuts.push_back({k.at, true});
        else if (package)
            cuts.back().package = true;
    }
    ASSERT_GE(cuts.size(), 62u);
    // The writing handle is no stream to parse.
    zorvmxf_media_buffer_t none{};
    zorvmxf_cp_data_t unsplit{};
    EXPECT_EQ(zorvmxf_stream_feed(w.file, &none, 0), -14);
    EXPECT_EQ(zorvmxf_parse_init_header(w.file, &none, 0), -14);
    EXPECT_EQ(zorvmxf_stream_init_cp_internals(w.file, &unsplit), -14);

    Receiver r;
    Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
    ASSERT_TRUE(s);
    std::vector<std::string> buffers;
    for (size_t i = 0; i < cuts.size(); ++i)
        buffers.push_back(
            b.substr(cuts[i].at, (i + 1 < cuts.size() ? cuts[i + 1].at : b.size()) - cuts[i].at));
    size_t packages = 0, withPartition = 0;
    for (size_t i = 0; i < buffers.size(); ++i) {
        ASSERT_EQ(feed(s.get(), r, buffers[i]), 0) << "buffer " << i << " at " << cuts[i].at;
        packages += cuts[i].package;
        withPartition += cuts[i].package && buffers[i].compare(0, 13, kPartitionPrefix) == 0;
        ASSERT_EQ(r.frames.size(), packages) << "buffer " << i;
    }
    EXPECT_EQ(packages, 60u);
    EXPECT_GE(withPartition, 3u); // the first package and one per later segment
    for (size_t i = 0; i < r.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(r.frames[i].picture == w.pictures[i]);
        EXPECT_EQ(r.frames[i].samples, w.samples[i]);
        EXPECT_GT(r.frames[i].stride, 20 + w.samples[i] * 3 - 1);
        EXPECT_GT(r.frames[i].data_size, 0u);
    }
}

} // namespace

TEST(StreamingParser, StreamWrittenByTheLibrary) {
    // Two channels of 48 kHz; eight of 192 kHz, whose sound puts the data element more than a scratch buffer
    // behind the picture.
    for (const auto& [channels, rate] : {std::pair{2u, 48000u}, std::pair{8u, 192000u}}) {
        SCOPED_TRACE(std::to_string(channels) + " channels of " + std::to_string(rate) + " Hz");
        ASSERT_NO_FATAL_FAILURE(expectLibraryStreamParsed(channels, rate));
    }
}

TEST(StreamingParser, FirstPackageCutInsideItsTrailingFillIsDelivered) {
    // The stream learns its layout from the first package: one that ends anywhere in the fill behind its data
    // element (in the fill's key, its length or its value), as a recording cut there leaves it, is whole and
    // is delivered; so is the package after it. A fill whose length is broken fails the package.
    mxfwrite::ClipSpec spec;
    spec.streaming = true;
    spec.frames = 2;
    spec.soundStreams = 2;
    mxfwrite::Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    const std::string& b = w.sink.bytes;
    const std::vector<mxfwrite::Klv> items = mxfwrite::klvs(b);
    const zorvmxf_match_key_t* systemPack = zorvmxf_key_from_item_name_get("System Metadata Pack");
    ASSERT_TRUE(systemPack);
    std::vector<size_t> partitions, packages;
    uint64_t dataEnd = 0; // of the first package
    for (const mxfwrite::Klv& k : items) {
        if (mxfwrite::isPartition(k))
            partitions.push_back(k.at);
        else if (zorvmxf_check_key(reinterpret_cast<const uint8_t*>(k.key.data()), systemPack) == 0)
            packages.push_back(k.at);
        else if (packages.size() == 1 && zorvmxf_check_key(reinterpret_cast<const uint8_t*>(k.key.data()),
                                                           &zorvmxf_key_fill_item) != 0)
            dataEnd = k.at + k.total();
    }
    ASSERT_EQ(packages.size(), 2u);
    ASSERT_GE(partitions.size(), 2u);
    // The first package comes with the body partition in front of it; the second on its own.
    const size_t first = partitions[1];
    ASSERT_EQ(w.offsets[1], packages[1]);
    const std::string second = b.substr(packages[1], w.records[1].total_length);
    ASSERT_LT(dataEnd + 17, packages[1]);
    for (uint64_t end = dataEnd; end <= packages[1]; ++end) {
        SCOPED_TRACE(std::to_string(end - dataEnd) + " bytes of the trailing fill");
        Receiver r;
        Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
        ASSERT_TRUE(s);
        ASSERT_EQ(feed(s.get(), r, b.substr(0, partitions[1])), 0);
        ASSERT_EQ(feed(s.get(), r, b.substr(first, end - first)), 0);
        ASSERT_EQ(r.frames.size(), 1u);
        ASSERT_TRUE(r.frames[0].picture == w.pictures[0]);
        ASSERT_GT(r.frames[0].data_size, 0u);
        ASSERT_EQ(feed(s.get(), r, second), 0);
        ASSERT_EQ(r.frames.size(), 2u);
        ASSERT_TRUE(r.frames[1].picture == w.pictures[1]);
    }
    // A whole package whose fill has a malformed first length byte (indefinite, or eight length bytes and
    // more), however many length bytes it claims beyond the package: broken, not cut; the package is not
    // split and not delivered, and the stream goes on.
    ASSERT_EQ(
        b.compare(dataEnd, 16, std::string(reinterpret_cast<const char*>(zorvmxf_key_fill_item.ul), 16)), 0);
    for (unsigned length = 0x80; length <= 0xff; length = length == 0x80 ? 0x88 : length + 1) {
        SCOPED_TRACE("fill length byte " + std::to_string(length));
        std::string broken = b.substr(first, packages[1] - first);
        broken[dataEnd + 16 - first] = static_cast<char>(length);
        Receiver r;
        Stream s = makeStream(r, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT);
        ASSERT_TRUE(s);
        ASSERT_EQ(feed(s.get(), r, b.substr(0, partitions[1])), 0);
        EXPECT_EQ(feed(s.get(), r, broken), 0);
        EXPECT_TRUE(r.frames.empty());
    }
}
