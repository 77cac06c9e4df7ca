// Recovery of unfinished files: clips cut at many points open with result 1, recover exactly their complete
// frames and then read every one of them; applying a stored result; the in-place entry points; primer pack
// labels the key table does not know.
#include "FfmpegMxf.h"
#include "MxfAssembler.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace mxftest;

namespace {

const Bytes kFooterKey = ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13) + "\x04";

// A triad clip as the writer leaves it while writing: the header does not know the duration yet.
AssembledClip triadClip(bool constantSize, int frames, int segmentFrames, uint32_t pictureBase = 30000) {
    ClipSpec spec;
    spec.frames = frames;
    spec.constantSize = constantSize;
    spec.soundStreams = 2;
    spec.unknownDuration = true;
    if (constantSize)
        spec.pictureSize = [pictureBase](int) { return pictureBase; };
    else
        spec.pictureSize = [pictureBase](int n) { return pictureBase + 97u * static_cast<uint32_t>(n % 7); };
    return assembleTriadClip(spec, segmentFrames);
}

// Where the last element that is not fill ends in the package at [offset, offset + length).
uint64_t elementsEnd(const Bytes& file, uint64_t offset, uint64_t length) {
    const Bytes fill = ulOf(zorvmxf_key_fill_item);
    uint64_t end = offset;
    for (uint64_t at = offset; at + 17 <= offset + length;) {
        const auto first = static_cast<unsigned char>(file[at + 16]);
        uint64_t header = 17, size = first;
        if (first & 0x80) {
            header = 17 + (first & 0x7f);
            size = 0;
            for (uint64_t i = 17; i < header; ++i)
                size = size << 8 | static_cast<unsigned char>(file[at + i]);
        }
        if (file.compare(at, 16, fill) != 0)
            end = at + header + size;
        at += header + size;
    }
    return end;
}

// Frames recovered from a clip `file` whose packages lie at `offsets` with `lengths`, cut at `cut`: all its
// complete packages, those whose elements are whole (the fill behind the last one carries nothing).
uint64_t recoveredFrames(const Bytes& file, const std::vector<uint64_t>& offsets,
                         const std::vector<uint64_t>& lengths, uint64_t cut) {
    uint64_t n = 0;
    while (n < offsets.size() && elementsEnd(file, offsets[n], lengths[n]) <= cut)
        ++n;
    return n;
}

struct Recovered {
    MemoryFile source;
    FileHandle file;
    int32_t openResult = -100;
    int32_t result = -100;
    zorvmxf_recovery_info_t info{};
};

std::unique_ptr<Recovered> openAndRecover(const Bytes& bytes, uintptr_t alignment = 1) {
    auto r = std::make_unique<Recovered>();
    r->source.bytes = bytes;
    r->file = openMemory(r->source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &r->openResult,
                         alignment);
    if (r->file)
        r->result = zorvmxf_attempt_recovery(r->file.get(), &r->info);
    return r;
}

// What a recovery must give beside its frame count.
struct RecoveryChecks {
    // Frame n of the recovered clip, whose package f read.
    std::function<void(Recovered& r, uint64_t n, const Frame& f)> frame;
    // The recovered clip as a whole, after its frames.
    std::function<void(Recovered& r)> clip = nullptr;
    bool unfinished = false; // the file opens as unfinished (result 1)
    uintptr_t alignment = 1;
};

// Opens `bytes` for recovery and recovers them: with `expected` 0 the file does not open or its recovery
// fails; otherwise recovery finds exactly `expected` frames, and each of them reads and passes the checks.
void expectRecovered(const Bytes& bytes, uint64_t expected, const RecoveryChecks& checks) {
    auto r = openAndRecover(bytes, checks.alignment);
    if (expected == 0) {
        EXPECT_TRUE(!r->file || r->result < 0);
        return;
    }
    ASSERT_TRUE(r->file) << r->openResult;
    if (checks.unfinished) {
        EXPECT_EQ(r->openResult, 1);
    }
    ASSERT_EQ(r->result, 0);
    ASSERT_EQ(r->info.frame_count, expected);
    for (uint64_t n = 0; n < expected; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const Frame f = readFrame(r->file.get(), r->source, n);
        ASSERT_EQ(f.code, 0);
        ASSERT_NO_FATAL_FAILURE(checks.frame(*r, n, f));
    }
    if (checks.clip)
        checks.clip(*r);
}

} // namespace

TEST(Recovery, TriadClipsCutAnywhereRecoverTheirCompleteFrames) {
    // Cuts inside packages, right after partition packs, inside index and metadata partitions.
    for (bool constantSize : {false, true}) {
        SCOPED_TRACE(constantSize ? "constant size" : "variable size");
        const AssembledClip clip = triadClip(constantSize, 23, 5);
        const size_t footer = clip.file.rfind(kFooterKey);
        ASSERT_NE(footer, std::string::npos);
        std::vector<uint64_t> cuts;
        for (uint64_t c = clip.cpOffsets[0]; c < footer; c += 2011)
            cuts.push_back(c);
        for (size_t at = clip.file.find(ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13), 1);
             at != std::string::npos && at < footer;
             at = clip.file.find(ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13), at + 1)) {
            cuts.push_back(at);       // the partition before it is whole
            cuts.push_back(at + 130); // just behind the pack
            cuts.push_back(at + 700); // inside the pack's partition
        }
        cuts.push_back(footer);
        for (uint64_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const uint64_t expected = recoveredFrames(clip.file, clip.cpOffsets, clip.cpLengths, cut);
            // Every recovered frame reads back with its own picture and sound; the clip ends behind them.
            auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
                const uint32_t size = constantSize ? 30000 : 30000 + 97u * static_cast<uint32_t>(n % 7);
                ASSERT_EQ(pictureOf(r.file.get(), f, n), picturePayload(static_cast<int>(n), size));
                EXPECT_EQ(soundChannelOf(r.file.get(), f, n, 1, 1920 * 3),
                          soundPayload(static_cast<int>(n), 1, 1920 * 3));
            };
            auto whole = [&](Recovered& r) {
                EXPECT_EQ(Bytes(reinterpret_cast<const char*>(r.info.umid), 32), clip.umid);
                uint64_t duration = 0;
                ASSERT_EQ(zorvmxf_get_duration(r.file.get(), &duration), 0);
                EXPECT_EQ(duration, expected);
                EXPECT_NE(readFrame(r.file.get(), r.source, expected).code, 0);
            };
            expectRecovered(clip.file.substr(0, cut), expected,
                            {.frame = frame, .clip = whole, .unfinished = true});
        }
    }
}

TEST(Recovery, RecoveredTriadFileReadsAsLayoutFiveWithIoAlignment) {
    // An unfinished variable-size triad file without any readable index opens as layout 4; its partitions
    // never hold essence and index together, so recovery reads it as triads. Reads in 4 KiB units change
    // nothing.
    const AssembledClip clip = triadClip(false, 23, 5);
    const size_t footer = clip.file.rfind(kFooterKey);
    const uint64_t cut = clip.cpOffsets[17] + clip.cpLengths[17] / 2;
    MemoryFile source{clip.file.substr(0, std::min<size_t>(cut, footer))};
    int32_t result = -100;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, 4096);
    ASSERT_TRUE(file) << result;
    ASSERT_EQ(result, 1);
    zorvmxf_recovery_info_t info{};
    ASSERT_EQ(zorvmxf_attempt_recovery(file.get(), &info), 0);
    EXPECT_EQ(info.frame_count, 17u); // every complete package
    int32_t layout = 0;
    ASSERT_EQ(zorvmxf_get_file_layout(file.get(), &layout), 0);
    EXPECT_EQ(layout, 5);
    for (uint64_t n = 0; n < 17; ++n) {
        Frame f = readFrame(file.get(), source, n);
        ASSERT_EQ(f.code, 0) << n;
        EXPECT_EQ(pictureOf(file.get(), f, n), picturePayload(static_cast<int>(n), 30000 + 97u * (n % 7)))
            << n;
    }
}

TEST(Recovery, SingleBodyPartitionWithoutIndexIsCheckedPackageByPackage) {
    // Index only in the footer: cut before it, every package of the one body partition is checked.
    for (bool constantSize : {false, true}) {
        ClipSpec spec;
        spec.frames = 12;
        spec.constantSize = constantSize;
        spec.soundStreams = 1;
        spec.unknownDuration = true;
        spec.pictureSize = [constantSize](int n) { return constantSize ? 20000u : 20000u + 301u * (n % 4); };
        const AssembledClip clip = assembleClip(spec);
        const uint64_t cut = clip.cpOffsets[9] + 100;
        auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
            EXPECT_EQ(pictureOf(r.file.get(), f, n),
                      picturePayload(static_cast<int>(n), spec.pictureSize(static_cast<int>(n))));
        };
        expectRecovered(clip.file.substr(0, cut), 9, {.frame = frame}); // every complete package
    }
}

TEST(Recovery, FileSizeIsNeeded) {
    // Constant-size packages open without the file's size; recovery cannot place its probes without it.
    const AssembledClip clip = triadClip(true, 12, 5);
    MemoryFile source{clip.file.substr(0, clip.cpOffsets[8])};
    initLibrary();
    zorvmxf_callbacks_t callbacks = callbacksFor(source);
    callbacks.file_attributes = nullptr;
    int32_t result = -100;
    FileHandle file(zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, callbacks));
    ASSERT_TRUE(file) << result;
    ASSERT_EQ(result, 1);
    EXPECT_EQ(zorvmxf_attempt_recovery(file.get(), nullptr), ZORVMXF_ERR_PARAM);
    uint64_t duration = 7;
    EXPECT_EQ(zorvmxf_get_duration(file.get(), &duration), -11);
}

TEST(Recovery, StoredResultAppliesOnlyToItsOwnClip) {
    const AssembledClip clip = triadClip(false, 12, 5);
    const Bytes cut = clip.file.substr(0, clip.cpOffsets[11]);
    auto first = openAndRecover(cut);
    ASSERT_EQ(first->result, 0);
    ASSERT_EQ(first->info.frame_count, 11u);

    MemoryFile source{cut};
    int32_t result = -100;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file);
    zorvmxf_recovery_info_t other = first->info;
    other.umid[20] ^= 1;
    EXPECT_EQ(zorvmxf_apply_recovery(file.get(), &other), ZORVMXF_ERR_PARAM);
    uint64_t duration = 0;
    EXPECT_EQ(zorvmxf_get_duration(file.get(), &duration), -11);
    EXPECT_EQ(zorvmxf_apply_recovery(file.get(), nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_apply_recovery(file.get(), &first->info), 0);
    ASSERT_EQ(zorvmxf_get_duration(file.get(), &duration), 0);
    EXPECT_EQ(duration, 11u);
}

TEST(Recovery, FinishedFileNeedsNone) {
    ClipSpec spec;
    spec.frames = 6;
    auto r = openAndRecover(assembleClip(spec).file);
    ASSERT_TRUE(r->file);
    EXPECT_EQ(r->openResult, 0);
    EXPECT_EQ(r->result, 0);
    EXPECT_EQ(r->info.frame_count, 6u);
    EXPECT_EQ(zorvmxf_attempt_recovery(nullptr, nullptr), ZORVMXF_ERR_PARAM);
}

TEST(Recovery, TruncationKeepsTheRecoveredCount) {
    const AssembledClip clip = triadClip(false, 12, 5);
    auto r = openAndRecover(clip.file.substr(0, clip.cpOffsets[11]));
    ASSERT_EQ(r->result, 0);
    ASSERT_EQ(r->info.frame_count, 11u);
    EXPECT_EQ(zorvmxf_recovery_truncate_clip(r->file.get(), 12), ZORVMXF_ERR_RANGE); // more than recovered
    EXPECT_EQ(zorvmxf_recovery_truncate_clip(r->file.get(), 10), ZORVMXF_ERR_RANGE); // fewer: not supported
    EXPECT_EQ(zorvmxf_recovery_truncate_clip(r->file.get(), 11), 0);
    // The handle still reads what was recovered; finishing in place needs a write callback.
    EXPECT_EQ(readFrame(r->file.get(), r->source, 10).code, 0);
    uint64_t size = 0;
    EXPECT_EQ(zorvmxf_recover_finalize_clip(r->file.get(), &size), -10);

    MemoryFile unfinished{clip.file.substr(0, clip.cpOffsets[11])};
    int32_t result = -100;
    FileHandle other = openMemory(unfinished, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(other);
    EXPECT_EQ(zorvmxf_recovery_truncate_clip(other.get(), 1), -10); // not recovered yet
    EXPECT_EQ(zorvmxf_recover_finalize_clip(other.get(), &size), -10);
}

TEST(Recovery, UnknownPrimerPackLabels) {
    const Bytes unknownA = Bytes("\x06\x0e\x2b\x34\x01\x01\x01\x0e\x0f\x7f\x01\x02\x03\x04\x05\x06", 16);
    const Bytes unknownB = Bytes("\x06\x0e\x2b\x34\x01\x01\x01\x0e\x0f\x7f\x01\x02\x03\x04\x05\x07", 16);
    const Bytes lut = ulOf("ZORV Look 3D LUT Data");
    ClipSpec spec;
    spec.frames = 3;
    // Labels registered in this order: an unknown one, the first LUT label (the end of what is looked at),
    // another unknown one.
    spec.extraHeader = [&](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
        h.tagFor(unknownA);
        h.tagFor(lut);
        h.tagFor(unknownB);
    };
    MemoryFile source{assembleClip(spec).file};
    int32_t result = -100;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    uint8_t uls[4][16] = {};
    uint32_t count = 9;
    ASSERT_EQ(zorvmxf_unknown_primer_pack_entries(file.get(), uls, 4, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(uls[0]), 16), unknownA);
    EXPECT_EQ(zorvmxf_unknown_primer_pack_entries(file.get(), uls, 0, &count), -12);
    EXPECT_EQ(zorvmxf_unknown_primer_pack_entries(file.get(), uls, 4, nullptr), ZORVMXF_ERR_PARAM);
}

// FFmpeg's system items name the clip's file source package (a UMID whose last byte gives the package type),
// not the material package: a cut FFmpeg clip recovers every complete frame, each picture as FFmpeg wrote it.
// A package behind the last good one whose UMID names another clip is not the clip's.
TEST(Recovery, FfmpegClipsCutAnywhereRecoverTheirCompleteFrames) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not available";
    kbtest::TempDir dir;
    const FfmpegMxf mxf = makeProResMxf(dir.path(), "cut", 12, 1);
    const Bytes whole = kbtest::readFile(mxf.file);
    const Bytes systemKey = ulOf("System Metadata Pack").substr(0, 15);
    std::vector<uint64_t> ends; // of each package: the next one's start, the last one's at the footer
    for (size_t at = whole.find(systemKey, whole.find(systemKey) + 1); at != std::string::npos;
         at = whole.find(systemKey, at + 1))
        ends.push_back(at);
    const size_t footer = whole.rfind(kFooterKey);
    ASSERT_NE(footer, std::string::npos);
    ends.push_back(footer);
    ASSERT_EQ(ends.size(), 12u);
    const uint64_t first = whole.find(systemKey);
    auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
        ASSERT_TRUE(pictureOf(r.file.get(), f, n) == mxf.videoPackets[n]);
    };
    const RecoveryChecks checks{.frame = frame, .unfinished = true};
    for (const uint64_t cut : {first + 1, ends[3] + 700, ends[6], footer + 30, whole.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto complete = std::count_if(ends.begin(), ends.end(), [&](uint64_t e) { return e <= cut; });
        expectRecovered(whole.substr(0, cut), static_cast<uint64_t>(complete), checks);
    }

    // The seventh package of another clip behind the sixth: its UMID names neither of the clip's packages.
    Bytes stale = whole.substr(ends[5], ends[6] - ends[5]);
    const size_t set = stale.find(ulOf("Package Metadata Set").substr(0, 15));
    ASSERT_NE(set, std::string::npos);
    stale[set + 20 + 3 + 24] = static_cast<char>(stale[set + 20 + 3 + 24] ^ 0x5a); // in the material number
    SCOPED_TRACE("another clip's package behind the sixth");
    expectRecovered(whole.substr(0, ends[5]) + stale, 6, checks);
    expectRecovered(whole.substr(0, ends[6]), 7, checks);
}

// A whole clip followed by a copy of its header partition (a copy tool that wrote the start of the file
// again) has no random index pack at its end: it is recovered, and the recovery keeps every frame and
// stops at the header partition, which is no package of the clip. In a short clip the footer's index
// segment lies close behind the first body partition and the copied header partition pack a little
// further on; neither makes the file a triad file whose essence starts at that header partition.
TEST(Recovery, ClipFollowedByACopyOfItsHeaderPartitionKeepsEveryFrame) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not available";
    kbtest::TempDir dir;
    const Bytes bodyPack = ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13) + "\x03";
    for (const int frames : {1, 2, 12}) {
        for (const int sound : {0, 2}) {
            SCOPED_TRACE(std::to_string(frames) + " frames, " + std::to_string(sound) + " sound streams");
            const FfmpegMxf mxf = makeProResMxf(dir.path(), "whole", frames, sound);
            const Bytes whole = kbtest::readFile(mxf.file);
            const size_t body = whole.find(bodyPack);
            ASSERT_NE(body, std::string::npos);
            const RecoveryChecks checks{.frame =
                                            [&](Recovered& r, uint64_t n, const Frame& f) {
                                                ASSERT_TRUE(pictureOf(r.file.get(), f, n) ==
                                                            mxf.videoPackets[n]);
                                            },
                                        .unfinished = true};
            expectRecovered(whole + whole.substr(0, body), static_cast<uint64_t>(frames), checks);
            expectRecovered(whole + Bytes(body, '\0'), static_cast<uint64_t>(frames), checks);
        }
    }
}

// Packages without a UMID (bmx's OP-1a: no system item, or one whose package metadata set is empty) recover
// by their structure: the walk from their partition's start takes every package whose picture and sound
// elements are whole. In a clip whose packages carry no UMID, a package that carries one is another clip's;
// in a clip whose packages carry one, a package whose UMID names another clip is refused.
TEST(Recovery, PackagesWithoutUmidRecoverAndPackagesOfOtherClipsAreRefused) {
    struct Case {
        const char* name;
        SystemItem system;
        int sound;
    };
    const Case cases[] = {
        {"no system item", SystemItem::None, 2},
        {"no system item, picture only", SystemItem::None, 0},
        {"empty package metadata set", SystemItem::EmptySet, 1},
        {"package UMID", SystemItem::Umid, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.frames = 12;
        spec.systemItem = c.system;
        spec.soundStreams = c.sound;
        spec.unknownDuration = true;
        spec.pictureSize = [](int n) { return 900u + 37u * static_cast<uint32_t>(n % 5); };
        const AssembledClip clip = assembleClip(spec);
        const size_t footer = clip.file.rfind(kFooterKey);
        ASSERT_NE(footer, std::string::npos);
        auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
            ASSERT_EQ(pictureOf(r.file.get(), f, n),
                      picturePayload(static_cast<int>(n), spec.pictureSize(static_cast<int>(n))));
            for (uint32_t ch = 0; ch < static_cast<uint32_t>(c.sound); ++ch)
                ASSERT_EQ(soundChannelOf(r.file.get(), f, n, ch, 1920 * 3),
                          soundPayload(static_cast<int>(n), static_cast<int>(ch), 1920 * 3))
                    << "channel " << ch;
        };
        // The frame checks, which compare a package's continuity count and UMID where it carries them, count
        // every recovered frame.
        auto counted = [](Recovered& r) {
            uint64_t count = 0;
            zorvmxf_count_frames(r.file.get(), &count); // its result is why the count ended
            EXPECT_EQ(count, r.info.frame_count);
        };
        const RecoveryChecks checks{.frame = frame, .clip = counted};
        const uint64_t cuts[] = {clip.cpOffsets[0] + 5, clip.cpOffsets[4] + clip.cpLengths[4] / 2,
                                 clip.cpOffsets[7], footer, footer + 30};
        for (const uint64_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            expectRecovered(clip.file.substr(0, cut),
                            recoveredFrames(clip.file, clip.cpOffsets, clip.cpLengths, cut), checks);
        }
        if (c.system == SystemItem::None)
            continue; // nothing in such a package names a clip
        // The seventh package of another clip behind the sixth: one naming another clip's UMID, or one that
        // carries a UMID where the clip's packages carry none.
        Bytes stale = clip.file.substr(clip.cpOffsets[6], clip.cpLengths[6]);
        if (c.system == SystemItem::Umid) {
            const size_t umid = stale.find(clip.umid);
            ASSERT_NE(umid, std::string::npos);
            stale[umid + 24] = static_cast<char>(stale[umid + 24] ^ 0x5a);
        } else {
            ClipSpec other = spec;
            other.systemItem = SystemItem::Umid;
            const AssembledClip named = assembleClip(other);
            stale = named.file.substr(named.cpOffsets[6], named.cpLengths[6]);
        }
        SCOPED_TRACE("another clip's package behind the sixth");
        expectRecovered(clip.file.substr(0, clip.cpOffsets[6]) + stale, 6, checks);
    }
}

namespace {

struct WrittenCase {
    uint32_t layout;
    mxfwrite::Essence essence;
    uint32_t sound;
    zorvmxf_rational rate = {25, 1};
    uintptr_t alignment = 1;
    uint32_t soundRate = 48000;
};

// Positions and lengths of the packages of a finished file, as its reader gives them.
bool packagesOf(const Bytes& bytes, std::vector<uint64_t>& offsets, std::vector<uint64_t>& lengths) {
    MemoryFile source{bytes};
    int32_t result = -100;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    uint64_t duration = 0;
    if (!file || result != 0 || zorvmxf_get_duration(file.get(), &duration) != 0)
        return false;
    for (uint64_t n = 0; n < duration; ++n) {
        uint64_t offset = 0;
        uint32_t length = 0;
        if (zorvmxf_get_cp_offset(file.get(), n, &offset) != 0 ||
            zorvmxf_get_cp_length(file.get(), n, &length) != 0)
            return false;
        offsets.push_back(offset);
        lengths.push_back(length);
    }
    return true;
}

// Writes w's clip and finalises it: `unfinished` gets what is on disk before finalisation (layouts 1 to 4
// rewrite the header then), w.sink.bytes the finished file of `size` bytes (writes are whole I/O units; the
// file ends where finalisation says), offsets and lengths where the finished file puts every package.
void writeAndFinalise(mxfwrite::Writer& w, Bytes& unfinished, uint64_t& size, std::vector<uint64_t>& offsets,
                      std::vector<uint64_t>& lengths) {
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    for (uint32_t i = 0; i < w.spec.frames; ++i)
        ASSERT_EQ(w.addFrame(i), 0);
    unfinished = w.sink.bytes;
    ASSERT_EQ(w.finalise(&size), 0);
    w.sink.bytes.resize(size);
    ASSERT_TRUE(packagesOf(w.sink.bytes, offsets, lengths));
}

// The finished file of `size` bytes with what was on disk before finalisation in place of what finalisation
// rewrote (the header of layouts 1 to 4): any cut of it is what a recording stopped there leaves.
Bytes writtenBeforeFinalisation(const Bytes& unfinished, uint64_t size, const Bytes& finished) {
    return unfinished.substr(0, size) + finished.substr(std::min<size_t>(unfinished.size(), size));
}

} // namespace

TEST(Recovery, ClipsOfOurWriterCutAnywhereRecoverTheirCompleteFrames) {
    const WrittenCase cases[] = {
        {5, mxfwrite::Essence::ZorvcoreVbe, 1},
        {5, mxfwrite::Essence::ProRes, 2},
        {5, mxfwrite::Essence::ZorvcoreCbe, 1},
        {3, mxfwrite::Essence::ProRes, 0},
        {2, mxfwrite::Essence::ZorvcoreCbe, 1},
        {4, mxfwrite::Essence::ZorvcoreVbe, 1},
        {1, mxfwrite::Essence::ZorvcoreCbe, 2},
        {5, mxfwrite::Essence::ProRes, 2, {30000, 1001}, 4096},
        // The items behind the picture fill more than one read of the walk: seven channels of 8 KiB and the
        // data element behind them; eight channels of 96 kHz sound; eight of 192 kHz, more than the scratch
        // buffer holds.
        {5, mxfwrite::Essence::ProRes, 7},
        {5, mxfwrite::Essence::ZorvcoreCbe, 8, {25, 1}, 1, 96000},
        {5, mxfwrite::Essence::ZorvcoreVbe, 8, {24, 1}, 4096, 192000},
    };
    for (const WrittenCase& c : cases) {
        const std::string what = "layout " + std::to_string(c.layout) + " essence " +
                                 std::to_string(static_cast<int>(c.essence)) + " sound " +
                                 std::to_string(c.sound) + " at " + std::to_string(c.soundRate);
        SCOPED_TRACE(what);
        mxfwrite::ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.soundStreams = c.sound;
        spec.soundRate = c.soundRate;
        spec.partitionDuration = 1; // segments of 24 frames
        spec.frames = 61;
        spec.rate = c.rate;
        spec.ioAlignment = c.alignment;
        mxfwrite::Writer w(spec);
        Bytes unfinished;
        uint64_t size = 0;
        std::vector<uint64_t> offsets, lengths;
        ASSERT_NO_FATAL_FAILURE(writeAndFinalise(w, unfinished, size, offsets, lengths));
        const Bytes whole = writtenBeforeFinalisation(unfinished, size, w.sink.bytes);
        ASSERT_EQ(offsets.size(), spec.frames);
        const size_t footer = whole.rfind(kFooterKey);
        ASSERT_NE(footer, std::string::npos);
        const Bytes packPrefix = ulOf(zorvmxf_key_generic_partition_pack).substr(0, 13);

        // Cuts inside packages, behind partition packs, inside index and metadata partitions.
        std::vector<uint64_t> cuts;
        for (uint64_t cut = offsets[0]; cut < footer;
             cut += std::max<uint64_t>(1, (footer - offsets[0]) / 97))
            cuts.push_back(cut);
        for (size_t at = whole.find(packPrefix, 1); at != std::string::npos && at <= footer;
             at = whole.find(packPrefix, at + 1))
            for (uint64_t delta : {0, 1, 200, 700, 5000})
                cuts.push_back(at + delta);
        for (uint64_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const uint64_t expected = recoveredFrames(whole, offsets, lengths, cut);
            auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
                if (offsets[n] + lengths[n] > cut) {
                    const uint64_t lastLength = elementsEnd(whole, offsets[n], lengths[n]) - offsets[n];
                    // Its elements whole, its fill cut: it reads with its elements, no further.
                    ASSERT_EQ(f.package.size(), lastLength);
                } else {
                    ASSERT_EQ(f.package.size(), lengths[n]);
                }
                ASSERT_TRUE(pictureOf(r.file.get(), f, n) == w.pictures[n]);
                for (uint32_t s = 0; s < c.sound; ++s) {
                    uint64_t offset = 0, length = 0;
                    ASSERT_EQ(zorvmxf_get_audio_frame_span(r.file.get(), n, s, &offset, &length), 0);
                    ASSERT_TRUE(whole.compare(offset, w.sounds[n][s].size(), w.sounds[n][s]) == 0);
                }
            };
            expectRecovered(whole.substr(0, cut), expected,
                            {.frame = frame, .unfinished = true, .alignment = c.alignment});
        }
    }
}

namespace {

// A clip's first bytes, read straight from the whole clip's buffer: every cut of the sweep below is recovered
// from memory without a copy of its bytes.
struct CutClip {
    const Bytes* bytes;
    uint64_t size;
};

int64_t cutClipRead(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                    uint64_t count, void* user) {
    const auto* clip = static_cast<const CutClip*>(user);
    int64_t at = position.offset;
    if (position.from_end)
        at += static_cast<int64_t>(clip->size);
    if (at < 0 || static_cast<uint64_t>(at) >= clip->size)
        return 0;
    const uint64_t n = std::min<uint64_t>(count, clip->size - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + bufferOffset, clip->bytes->data() + at, n);
    return static_cast<int64_t>(n);
}

int32_t cutClipSize(zorvmxf_file_attrib_t* attributes, void* user) {
    attributes->file_size = static_cast<const CutClip*>(user)->size;
    return 0;
}

// Where the elements of each content package of a written clip end, from the test's own walk of its KLVs
// from the first system metadata pack on: a package opens with that pack and runs to the next one or to a
// partition pack; its elements end where its last item that is not fill ends.
std::vector<uint64_t> packageElementEnds(const Bytes& bytes) {
    const Bytes systemPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x03\x01\x04\x01\x01\x00", 16);
    const Bytes partitionPack("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);
    auto isFill = [&](uint64_t at) { // of either version
        return bytes.compare(at, 7, Bytes("\x06\x0e\x2b\x34\x01\x01\x01", 7)) == 0 &&
               bytes.compare(at + 8, 8, Bytes("\x03\x01\x02\x10\x01\x00\x00\x00", 8)) == 0;
    };
    std::vector<uint64_t> ends;
    bool inPackage = false;
    for (uint64_t at = bytes.find(systemPack); at != std::string::npos && at + 17 <= bytes.size();) {
        const auto first = static_cast<unsigned char>(bytes[at + 16]);
        uint64_t header = 17, length = first;
        if (first & 0x80) {
            header = 17 + (first & 0x7f);
            length = 0;
            for (uint64_t i = 17; i < header; ++i)
                length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        if (bytes.compare(at, 16, systemPack) == 0) {
            ends.push_back(at + header + length);
            inPackage = true;
        } else if (bytes.compare(at, 13, partitionPack) == 0) {
            inPackage = false;
        } else if (inPackage && !isFill(at)) {
            ends.back() = at + header + length;
        }
        at += header + length;
    }
    return ends;
}

} // namespace

struct FillSweepCase {
    const char* coding;
    mxfwrite::Essence essence;
    uint32_t sound;
};

void PrintTo(const FillSweepCase& c, std::ostream* out) {
    *out << c.coding << " with " << c.sound << " sound channels";
}

std::string fillSweepName(const ::testing::TestParamInfo<FillSweepCase>& info) {
    return std::string(info.param.coding) + std::to_string(info.param.sound);
}

class RecoveryFillSweep : public ::testing::TestWithParam<FillSweepCase> {};

// A recording cut at any byte from the start of its first package to the end of its second keeps every
// package whose picture, sound and data elements are whole: the fill behind the last element carries
// nothing, and a cut in its key, its length or its value takes no frame, whatever the picture coding. The
// count is checked against the test's own walk of the clip's items; the last frame kept reads back with its
// picture, within the cut file; a recovery that succeeds reports no error. The clip is small so that every
// cut can be recovered: pictures of a few hundred bytes, items on the KAG grid, 60 frames a second and sound
// of 8 kHz, whose elements are short. Most of the bytes swept are the data element and the fills behind the
// elements.
TEST_P(RecoveryFillSweep, EveryPackageWhoseElementsAreWholeIsKept) {
    const FillSweepCase c = GetParam();
    mxfwrite::ClipSpec spec;
    spec.essence = c.essence;
    spec.soundStreams = c.sound;
    spec.soundRate = 8000;
    spec.frames = 3;
    spec.rate = {60, 1};
    spec.alignmentSize = spec.kag;
    spec.width = 16;
    spec.height = 8;
    spec.cbeSize = 256;
    mxfwrite::Writer w(spec);
    ASSERT_EQ(w.configure(), 0);
    ASSERT_EQ(w.start(), 0);
    for (uint32_t i = 0; i < spec.frames; ++i)
        ASSERT_EQ(w.addFrame(i), 0);
    // What is on the card while the recording runs: no footer, no index of its last segment.
    const Bytes written = w.sink.bytes;
    const std::vector<uint64_t> ends = packageElementEnds(written);
    ASSERT_EQ(ends.size(), spec.frames);
    ASSERT_EQ(w.offsets.size(), spec.frames);
    for (uint32_t n = 0; n + 1 < spec.frames; ++n)
        ASSERT_GT(w.offsets[n + 1], ends[n] + 17) << "package " << n << " has no trailing fill";

    ErrorLog errors;
    for (uint64_t cut = w.offsets[0]; cut <= w.offsets[2]; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + ", " + std::to_string(cut - w.offsets[0]) +
                     " bytes behind the first package's start");
        uint64_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut)
            ++whole;
        CutClip clip{&written, cut};
        zorvmxf_callbacks_t callbacks{};
        callbacks.read = cutClipRead;
        callbacks.file_attributes = cutClipSize;
        callbacks.user_data = &clip;
        callbacks.io_alignment = 1;
        errors.lines.clear();
        int32_t opened = -100;
        FileHandle file(
            zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &opened, callbacks));
        zorvmxf_recovery_info_t info{};
        const int32_t recovered = file ? zorvmxf_attempt_recovery(file.get(), &info) : opened;
        ASSERT_EQ(recovered == 0 ? info.frame_count : 0, whole) << "recovery " << recovered;
        if (whole == 0)
            continue;
        ASSERT_EQ(opened, 1);
        ASSERT_TRUE(errors.lines.empty()) << errors.lines.front();
        const uint64_t last = whole - 1;
        uint64_t offset = 0;
        uint32_t length = 0;
        ASSERT_EQ(zorvmxf_get_cp_offset(file.get(), last, &offset), 0);
        ASSERT_EQ(zorvmxf_get_cp_length(file.get(), last, &length), 0);
        ASSERT_EQ(offset, w.offsets[last]);
        ASSERT_GE(offset + length, ends[last]);
        ASSERT_LE(offset + length, cut);
        Frame f;
        f.package = written.substr(offset, length);
        f.data.cp.data = reinterpret_cast<uint8_t*>(f.package.data());
        f.data.total_length = length;
        ASSERT_EQ(zorvmxf_get_cp_data(file.get(), last, &f.data), 0);
        ASSERT_TRUE(pictureOf(file.get(), f, last) == w.pictures[last]);
    }
}

INSTANTIATE_TEST_SUITE_P(PictureCodingsAndSoundChannels, RecoveryFillSweep,
                         ::testing::Values(FillSweepCase{"raw", mxfwrite::Essence::ZorvrawConstant, 2},
                                           FillSweepCase{"raw", mxfwrite::Essence::ZorvrawConstant, 8},
                                           FillSweepCase{"core", mxfwrite::Essence::ZorvcoreCbe, 2},
                                           FillSweepCase{"core", mxfwrite::Essence::ZorvcoreCbe, 8},
                                           FillSweepCase{"prores", mxfwrite::Essence::ProRes, 2},
                                           FillSweepCase{"prores", mxfwrite::Essence::ProRes, 8}),
                         fillSweepName);

TEST(Recovery, PackagesLargerThanTheSearchWindowRecoverToo) {
    // Raw pictures of 2048 x 1080 at 12 bits (3.3 MB) with eight sound channels: every package is longer than
    // the 2 MiB the search reads at a time.
    mxfwrite::ClipSpec spec = mxfwrite::rawSpec();
    spec.width = 2048;
    spec.height = 1080;
    spec.soundStreams = 8;
    spec.frames = 6;
    mxfwrite::Writer w(spec);
    Bytes unfinished;
    uint64_t size = 0;
    std::vector<uint64_t> offsets, lengths;
    ASSERT_NO_FATAL_FAILURE(writeAndFinalise(w, unfinished, size, offsets, lengths));
    ASSERT_GT(lengths[0], 2u << 20);
    const Bytes whole = writtenBeforeFinalisation(unfinished, size, w.sink.bytes);
    const uint64_t cuts[] = {offsets[2] + lengths[2] / 2, offsets[3] + lengths[3] - 1,
                             offsets[5] + lengths[5], whole.size() - 1};
    for (const uint64_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
            ASSERT_TRUE(pictureOf(r.file.get(), f, n) == w.pictures[n]);
            uint64_t offset = 0, length = 0;
            ASSERT_EQ(zorvmxf_get_audio_frame_span(r.file.get(), n, 7, &offset, &length), 0);
            ASSERT_TRUE(whole.compare(offset, w.sounds[n][7].size(), w.sounds[n][7]) == 0);
        };
        expectRecovered(whole.substr(0, cut), recoveredFrames(whole, offsets, lengths, cut),
                        {.frame = frame});
    }
}

// Other writers' sound cut while it was written: streams of different channel counts (elements of different
// sizes), with a fill behind each element or none (elements that move with the 29.97 sample count), in one
// body partition or in segments whose index places every element as if it had the first one's size
// (FFmpeg's). A cut at any byte of the first three packages keeps every package whose elements are whole, and
// every stream of every frame kept reads from its own element, in its span and in the split package alike:
// also where the first package's elements stand one stride apart and the next ones' at another, which a
// stride learnt from that package alone misplaced. The packages are small (a few samples, a short picture)
// so that every cut is recovered. A recovery that keeps frames logs no errors.
TEST(Recovery, MixedSoundCutAtAnyByteReadsEveryStreamFromItsOwnElement) {
    // A metadata buffer below the size the allocator maps afresh for every open, which would take most of the
    // sweep: the clips' headers are a few sets.
    const LibraryConfig library({(1u << 17) - 64, 16384, 4096, 0, 0, 0});
    for (const std::vector<uint32_t>& channels :
         {std::vector<uint32_t>{2, 1, 1}, std::vector<uint32_t>{1, 2, 1}, std::vector<uint32_t>{1, 1, 2}})
        for (const bool ntsc : {false, true})
            for (const uint32_t kag : {0u, 64u})
                for (const bool triad : {false, true}) {
                    SCOPED_TRACE(std::to_string(channels[0]) + std::to_string(channels[1]) +
                                 std::to_string(channels[2]) + (ntsc ? " 29.97" : " 25") + " kag " +
                                 std::to_string(kag) + (triad ? " segments with FFmpeg's deltas" : ""));
                    ClipSpec spec = mixedSound(channels, kag, ntsc);
                    spec.frames = 6;
                    spec.unknownDuration = true;
                    spec.pictureSize = [](int n) { return 40u + 3u * static_cast<uint32_t>(n); };
                    spec.samples = [ntsc](int n) { return ntsc && (n % 5) % 2 == 0 ? 5u : 4u; };
                    if (triad)
                        spec.deltaArray = placedAsIfAllWereTheFirst(spec);
                    const AssembledClip clip = triad ? assembleTriadClip(spec, 2) : assembleClip(spec);
                    const size_t footer = clip.file.rfind(kFooterKey);
                    ASSERT_NE(footer, std::string::npos);
                    auto frame = [&](Recovered& r, uint64_t n, const Frame& f) {
                        const int k = static_cast<int>(n);
                        ASSERT_EQ(pictureOf(r.file.get(), f, n), picturePayload(k, spec.pictureSize(k)));
                        for (uint32_t s = 0; s < channels.size(); ++s) {
                            const Bytes payload =
                                soundPayload(k, static_cast<int>(s), spec.samples(k) * 3 * channels[s]);
                            uint64_t offset = 0, length = 0;
                            ASSERT_EQ(zorvmxf_get_audio_frame_span(r.file.get(), n, s, &offset, &length), 0)
                                << "stream " << s;
                            ASSERT_TRUE(r.source.bytes.compare(offset, length, payload) == 0)
                                << "stream " << s;
                            ASSERT_EQ(soundChannelOf(r.file.get(), f, n, s, static_cast<uint32_t>(length)),
                                      payload)
                                << "stream " << s;
                        }
                    };
                    // Every cut up to the fourth package's start (behind the first index segment of a clip in
                    // segments), and the whole essence.
                    std::vector<uint64_t> cuts;
                    for (uint64_t cut = clip.cpOffsets[0]; cut <= clip.cpOffsets[3]; ++cut)
                        cuts.push_back(cut);
                    cuts.push_back(footer);
                    for (const uint64_t cut : cuts) {
                        SCOPED_TRACE("cut at " + std::to_string(cut));
                        const uint64_t expected =
                            recoveredFrames(clip.file, clip.cpOffsets, clip.cpLengths, cut);
                        ErrorLog errors;
                        ASSERT_NO_FATAL_FAILURE(expectRecovered(clip.file.substr(0, cut), expected,
                                                                {.frame = frame, .unfinished = true}));
                        if (expected != 0) {
                            ASSERT_TRUE(errors.lines.empty()) << errors.lines.front();
                        }
                        if (HasFailure())
                            return;
                    }
                }
}

TEST(Recovery, ClipEndingAfterACompletePackageKeepsItsLastFrame) {
    // Whatever the essence, the last package that is in the file whole is a frame of the recording.
    const WrittenCase cases[] = {
        {5, mxfwrite::Essence::ZorvcoreVbe, 1},
        {2, mxfwrite::Essence::ZorvcoreCbe, 1},
        {5, mxfwrite::Essence::ZorvcoreCbe, 1},
        {5, mxfwrite::Essence::ProRes, 1},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + " essence " +
                     std::to_string(static_cast<int>(c.essence)));
        mxfwrite::ClipSpec spec;
        spec.layout = c.layout;
        spec.essence = c.essence;
        spec.soundStreams = c.sound;
        spec.partitionDuration = 1;
        spec.frames = 40;
        mxfwrite::Writer w(spec);
        Bytes written;
        uint64_t size = 0;
        std::vector<uint64_t> offsets, lengths;
        ASSERT_NO_FATAL_FAILURE(writeAndFinalise(w, written, size, offsets, lengths));
        // Cut exactly behind package 30 (inside the second segment).
        auto r = openAndRecover(written.substr(0, offsets[30] + lengths[30]));
        ASSERT_TRUE(r->file) << r->openResult;
        ASSERT_EQ(r->result, 0);
        const uint64_t expected = 31;
        EXPECT_EQ(r->info.frame_count, expected);
        // The last package keeps its own length.
        uint32_t length = 0;
        ASSERT_EQ(zorvmxf_get_cp_length(r->file.get(), expected - 1, &length), 0);
        EXPECT_EQ(length, lengths[expected - 1]);
        EXPECT_NE(readFrame(r->file.get(), r->source, expected).code, 0);
    }
}

namespace {

// A memory file the library also writes to (in-place finalisation); buffers are handed back at once.
struct WritableFile : MemoryFile {
    zorvmxf_file_t* handle = nullptr;
};

int64_t writableWrite(zorvmxf_media_buffer_t* buffer, uint64_t bufferOffset, zorvmxf_fileoffset_t position,
                      uint64_t count, void* user, void* token) {
    auto* f = static_cast<WritableFile*>(user);
    const uint64_t at = static_cast<uint64_t>(position.offset);
    if (f->bytes.size() < at + count)
        f->bytes.resize(at + count, '\0');
    std::memcpy(f->bytes.data() + at, buffer->data + bufferOffset, count);
    if (f->handle)
        zorvmxf_notify_write_done(f->handle, token);
    return static_cast<int64_t>(count);
}

void uuidCounter(uint8_t out[16], void*) {
    static uint32_t n = 0;
    ++n;
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(0x70 + i);
    std::memcpy(out + 12, &n, 4);
}

} // namespace

TEST(Recovery, TriadClipsOfOurWriterAreFinishedInPlace) {
    // Cut, recovered and finished in place: the file then opens as a finished clip with the recovered frames.
    // Cut behind the last package kept, or inside the fill behind its last element (its key, its length, its
    // value): a constant-size package gets its whole edit unit back, so that its partition holds as many
    // packages as the index says.
    const WrittenCase cases[] = {
        {5, mxfwrite::Essence::ZorvcoreVbe, 1},
        {5, mxfwrite::Essence::ZorvcoreCbe, 1},
        {5, mxfwrite::Essence::ProRes, 2, {30000, 1001}, 4096},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.essence));
        mxfwrite::ClipSpec spec;
        spec.layout = 5;
        spec.essence = c.essence;
        spec.soundStreams = c.sound;
        spec.rate = c.rate;
        spec.ioAlignment = c.alignment;
        spec.partitionDuration = 1;
        spec.frames = 61;
        mxfwrite::Writer w(spec);
        Bytes written;
        uint64_t finished = 0;
        std::vector<uint64_t> offsets, lengths;
        ASSERT_NO_FATAL_FAILURE(writeAndFinalise(w, written, finished, offsets, lengths));
        // Frames kept, and where the cut lies in the fill behind the last one (-1: behind that package).
        std::vector<std::pair<uint64_t, int64_t>> keptAndCut;
        for (uint64_t frames : {uint64_t{1}, uint64_t{24}, uint64_t{30}, uint64_t{48}, uint64_t{55}})
            for (int64_t intoFill : {-1, 1, 18, 100})
                keptAndCut.emplace_back(frames, intoFill);
        for (const auto& [frames, intoFill] : keptAndCut) {
            SCOPED_TRACE("frames " + std::to_string(frames) + ", cut " + std::to_string(intoFill) +
                         " bytes into the trailing fill");
            const uint64_t elements = elementsEnd(written, offsets[frames - 1], lengths[frames - 1]);
            ASSERT_LT(elements + 100, offsets[frames - 1] + lengths[frames - 1]);
            WritableFile target;
            target.bytes = written.substr(0, intoFill < 0 ? offsets[frames - 1] + lengths[frames - 1] + 100
                                                          : elements + static_cast<uint64_t>(intoFill));
            initLibrary();
            zorvmxf_callbacks_t callbacks = callbacksFor(target, c.alignment);
            callbacks.write = writableWrite;
            callbacks.uuid = uuidCounter;
            int32_t result = -100;
            FileHandle file(
                zorvmxf_open(ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result, callbacks));
            ASSERT_TRUE(file) << result;
            target.handle = file.get();
            zorvmxf_recovery_info_t info{};
            const uint64_t kept = frames;
            if (kept == 0) {
                EXPECT_EQ(zorvmxf_attempt_recovery(file.get(), &info), -15);
                continue;
            }
            ASSERT_EQ(zorvmxf_attempt_recovery(file.get(), &info), 0);
            ASSERT_EQ(info.frame_count, kept);
            ASSERT_EQ(zorvmxf_recovery_truncate_clip(file.get(), kept), 0);
            uint64_t size = 0;
            ASSERT_EQ(zorvmxf_recover_finalize_clip(file.get(), &size), 0);
            target.handle = nullptr;
            file.reset();
            target.bytes.resize(size);
            // The header partition names itself and the footer.
            const size_t footer = target.bytes.rfind(kFooterKey);
            ASSERT_NE(footer, std::string::npos);
            EXPECT_EQ(target.bytes[13], 2);
            EXPECT_EQ(mxfwrite::be(target.bytes, 20 + 8, 8), 0u);
            EXPECT_EQ(mxfwrite::be(target.bytes, 20 + 24, 8), footer);

            FileHandle done = openMemory(target, ZORVMXF_OPEN_LENIENT, &result, c.alignment);
            ASSERT_TRUE(done) << result;
            EXPECT_EQ(result, 0);
            uint64_t duration = 0;
            ASSERT_EQ(zorvmxf_get_duration(done.get(), &duration), 0);
            ASSERT_EQ(duration, kept);
            for (uint64_t n = 0; n < kept; ++n) {
                Frame f = readFrame(done.get(), target, n);
                ASSERT_EQ(f.code, 0) << "frame " << n;
                ASSERT_TRUE(pictureOf(done.get(), f, n) == w.pictures[n]) << "frame " << n;
            }
        }
    }
}

TEST(Recovery, DamagedUnfinishedFilesNeverCrashTheRecovery) {
    // Bytes flipped across header metadata, packages, index and metadata partitions of a cut clip: recovery
    // answers with a count or a code, and whatever it recovered reads within the file's bytes.
    std::vector<Bytes> cuts;
    for (bool constantSize : {false, true}) {
        const AssembledClip clip = triadClip(constantSize, 16, 5, 3000);
        cuts.push_back(clip.file.substr(0, clip.cpOffsets[13] + 500));
    }
    {
        mxfwrite::ClipSpec spec;
        spec.essence = mxfwrite::Essence::ZorvcoreVbe;
        spec.soundStreams = 1;
        spec.partitionDuration = 1;
        spec.frames = 30;
        mxfwrite::Writer w(spec);
        ASSERT_EQ(w.configure(), 0);
        ASSERT_EQ(w.start(), 0);
        for (uint32_t i = 0; i < spec.frames; ++i)
            ASSERT_EQ(w.addFrame(i), 0);
        cuts.push_back(w.sink.bytes.substr(0, w.sink.bytes.size() - 3000));
    }
    for (const Bytes& cut : cuts) {
        for (size_t at = 0; at < cut.size(); at += 173 + cut.size() / 1000) {
            Bytes damaged = cut;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            auto r = openAndRecover(damaged);
            if (!r->file || r->result != 0)
                continue;
            EXPECT_LE(r->info.frame_count, 30u) << at;
            for (uint64_t n = 0; n <= r->info.frame_count; ++n) {
                Frame f = readFrame(r->file.get(), r->source, n);
                if (f.code == 0) {
                    EXPECT_LE(uint64_t{f.data.picture_end}, f.package.size()) << at;
                }
            }
        }
    }
}

TEST(Recovery, IndexDurationBeyondItsSegmentIsRefused) {
    // A collected segment whose Index Duration claims more entries than the segment holds would size the
    // rebuilt index from that claim.
    const AssembledClip clip = triadClip(false, 16, 5);
    Bytes cut = clip.file.substr(0, clip.cpOffsets[7] + 100); // the first segment's index partition is whole
    const size_t segment = cut.find(ulOf(zorvmxf_key_index_table).substr(0, 13), clip.cpOffsets[0]);
    ASSERT_NE(segment, std::string::npos);
    const size_t item = cut.find(Bytes("\x3f\x0d\x00\x08", 4), segment);
    ASSERT_NE(item, std::string::npos);
    cut.replace(item + 4, 8, Bytes("\x00\x00\x00\x00\xff\xff\xff\x00", 8));
    auto r = openAndRecover(cut);
    ASSERT_TRUE(r->file) << r->openResult;
    EXPECT_EQ(r->result, -9);
}
