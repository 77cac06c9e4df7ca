// Finished files with a damaged content package, as a bad block on a card leaves them: the package zeroed
// whole or in part, or one byte of one of its items flipped. The file still opens, its layout is learnt from
// a package that is whole (also when the first one is damaged), zorvmxf_check_cp says of every package
// whether its items are whole where the index places it, as the test's own walk of the bytes finds, and every
// other frame reads back as it was written.
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace mxftest;
using mxfwrite::isPartition;
using mxfwrite::Klv;
using mxfwrite::klvs;
using mxfwrite::readKlv;

namespace {

using Bytes = std::string;

struct DamageCase {
    const char* coding;
    mxfwrite::Essence essence;
    uint32_t sound;
    bool ntsc; // 29.97 frames a second: the sound's sample count changes from frame to frame
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.coding << " with " << c.sound << " sound channels at " << (c.ntsc ? "29.97" : "25");
}

std::string damageCaseName(const ::testing::TestParamInfo<DamageCase>& info) {
    return std::string(info.param.coding) + std::to_string(info.param.sound) +
           (info.param.ntsc ? "ntsc" : "");
}

bool isFill(const Klv& k) { // of either version
    return k.key.compare(0, 7, Bytes("\x06\x0e\x2b\x34\x01\x01\x01", 7)) == 0 &&
           k.key.compare(8, 8, Bytes("\x03\x01\x02\x10\x01\x00\x00\x00", 8)) == 0;
}

// A package of the written file: where it starts and ends (at the next package or partition pack), and the
// keys of its items that are not fill, in their order.
struct Package {
    uint64_t start = 0, end = 0;
    std::vector<Bytes> keys;
};

std::vector<Package> packagesOf(const Bytes& bytes, const std::vector<uint64_t>& starts) {
    std::vector<Package> packages;
    for (const uint64_t start : starts) {
        Package p;
        p.start = start;
        p.end = start;
        for (const Klv& k : klvs(bytes, start)) {
            if (isPartition(k) || (k.at != start && k.key == klvs(bytes, start).front().key))
                break;
            p.end = k.at + k.total();
            if (!isFill(k))
                p.keys.push_back(k.key);
        }
        packages.push_back(p);
    }
    return packages;
}

// The test's own walk: whether the package's items are whole in `bytes` between its start and its end, the
// items of the undamaged package in their order with only fill between them. What follows the last of them
// carries nothing.
bool wholeIn(const Bytes& bytes, const Package& p) {
    uint64_t at = p.start;
    for (std::size_t matched = 0; matched < p.keys.size();) {
        Klv k;
        if (!readKlv(bytes, at, &k) || k.at + k.total() > p.end)
            return false;
        if (!isFill(k)) {
            if (k.key != p.keys[matched])
                return false;
            ++matched;
        }
        at += k.total();
    }
    return true;
}

// The damage a bad block does to one package: all of it or its second half zeroed, or in one of its items the
// first byte of the key, the first byte of a long length or the middle byte of the value flipped.
std::vector<std::pair<std::string, Bytes>> damagesOf(const Bytes& bytes, const Package& p) {
    std::vector<std::pair<std::string, Bytes>> damaged;
    auto zeroed = [&](uint64_t from) {
        Bytes b = bytes;
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(from),
                  b.begin() + static_cast<std::ptrdiff_t>(p.end), '\0');
        return b;
    };
    damaged.emplace_back("zeroed", zeroed(p.start));
    damaged.emplace_back("second half zeroed", zeroed((p.start + p.end) / 2));
    int item = 0;
    for (const Klv& k : klvs(bytes, p.start, p.end)) {
        const std::string name = "item " + std::to_string(item++);
        auto flipped = [&](uint64_t at, char bits) {
            Bytes b = bytes;
            b[at] = static_cast<char>(b[at] ^ bits);
            return b;
        };
        damaged.emplace_back(name + " key", flipped(k.at, 0x01));
        if (k.header > 17)
            damaged.emplace_back(name + " length", flipped(k.at + 17, static_cast<char>(0x80)));
        if (k.length > 0)
            damaged.emplace_back(name + " value", flipped(k.value() + k.length / 2, 0x10));
    }
    return damaged;
}

class DamagedPackages : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPackages, EveryPackageIsJudgedByItsOwnItemsAndTheOthersRead) {
    const DamageCase c = GetParam();
    mxfwrite::ClipSpec spec;
    spec.essence = c.essence;
    spec.soundStreams = c.sound;
    spec.frames = 7; // at 29.97 more than one cycle of the sample sequence
    spec.rate = c.ntsc ? zorvmxf_rational{30000, 1001} : zorvmxf_rational{25, 1};
    spec.width = 16;
    spec.height = 8;
    spec.cbeSize = 256;
    mxfwrite::Writer w(spec);
    ASSERT_EQ(w.writeAll(), 0);
    const Bytes written = w.sink.bytes;
    const std::vector<Package> packages = packagesOf(written, w.offsets);
    ASSERT_EQ(packages.size(), spec.frames);
    for (const Package& p : packages)
        ASSERT_TRUE(wholeIn(written, p));

    ErrorLog errors;
    std::size_t cases = 0, kept = 0;
    for (std::size_t damagedFrame = 0; damagedFrame < packages.size(); ++damagedFrame) {
        for (const auto& [damage, bytes] : damagesOf(written, packages[damagedFrame])) {
            SCOPED_TRACE("frame " + std::to_string(damagedFrame) + ": " + damage);
            ++cases;
            MemoryFile source;
            source.bytes = bytes;
            int32_t opened = -100;
            FileHandle file =
                openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &opened);
            ASSERT_TRUE(file);
            ASSERT_EQ(opened, 0); // a finished file, whatever became of one package
            for (uint64_t frame = 0; frame < packages.size(); ++frame) {
                SCOPED_TRACE("checking frame " + std::to_string(frame));
                const bool whole = wholeIn(bytes, packages[frame]);
                ASSERT_EQ(zorvmxf_check_cp(file.get(), frame),
                          whole ? ZORVMXF_OK : ZORVMXF_ERR_CP_INCOMPLETE);
                if (!whole)
                    continue;
                kept += frame == damagedFrame;
                const Frame f = readFrame(file.get(), source, frame);
                ASSERT_EQ(f.code, 0);
                if (frame == damagedFrame)
                    continue; // whole, but what a flipped value byte changed is not the writer's any more
                ASSERT_TRUE(pictureOf(file.get(), f, frame) == w.pictures[frame]);
                uint32_t samples = 0; // as the sample sequence gives them
                ASSERT_EQ(spec.soundStreams ? zorvmxf_get_audio_samples(file.get(), frame, &samples) : 0, 0);
                ASSERT_EQ(samples, w.samples[frame]);
                for (uint32_t s = 0; s < spec.soundStreams; ++s) {
                    ASSERT_EQ(f.data.samples_per_channel, w.samples[frame]);
                    ASSERT_TRUE(soundChannelOf(file.get(), f, frame, s, 3 * w.samples[frame]) ==
                                w.sounds[frame][s])
                        << "stream " << s;
                }
            }
            ASSERT_TRUE(errors.lines.empty()) << errors.lines.front();
        }
    }
    // Both kinds were met: damage that takes the package, and damage its items survive whole.
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, cases);
}

INSTANTIATE_TEST_SUITE_P(PictureCodingsSoundAndRates, DamagedPackages,
                         ::testing::Values(DamageCase{"raw", mxfwrite::Essence::ZorvrawConstant, 0, false},
                                           DamageCase{"raw", mxfwrite::Essence::ZorvrawConstant, 2, true},
                                           DamageCase{"raw", mxfwrite::Essence::ZorvrawConstant, 8, false},
                                           DamageCase{"core", mxfwrite::Essence::ZorvcoreCbe, 0, true},
                                           DamageCase{"core", mxfwrite::Essence::ZorvcoreCbe, 2, false},
                                           DamageCase{"core", mxfwrite::Essence::ZorvcoreCbe, 8, true},
                                           DamageCase{"prores", mxfwrite::Essence::ProRes, 0, false},
                                           DamageCase{"prores", mxfwrite::Essence::ProRes, 2, true},
                                           DamageCase{"prores", mxfwrite::Essence::ProRes, 8, false},
                                           DamageCase{"prores", mxfwrite::Essence::ProRes, 8, true}),
                         damageCaseName);

} // namespace
