// Truncated and bit-flipped camera MXF clips through the source: refused or recovered with a library
// error, never a crash, a read outside a buffer, a hang or a huge allocation.
#include "ClipReading.h"
#include "Input/MxfSource.h"
#include "Metadata/Converter/DescriptiveMxfConverter.h"
#include "Metadata/Converter/DynamicMxfConverter.h"
#include "MxfClips.h"
#include "Result.h"
#include "TempDir.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>

#include <random>

using namespace QorLib;
using namespace QorLib::Input;

namespace {

// Opens the clip, recovers it when it asks for that, and reads everything a caller can ask for. Only
// library errors may come out.
void exercise(const std::string& path) {
    // A clip that does not open or recover ends here quietly. Exceptions of other types are not
    // caught, so they fail the test.
    try {
        MxfSource source(path);
        if (source.needsRecovery())
            source.performRecovery();
        (void)source.unknownMxfLabels();
        StaticMetadata meta;
        // Caught separately, so that unreadable static metadata does not keep the frames from
        // being tried.
        try {
            source.staticMetadata(meta);
        } catch (const ErrorValue&) {
        }
        // A damaged clip may claim a huge frame count; the cap bounds the work per clip, and the
        // intact clip has only 4 frames.
        const std::uint64_t frames = std::min<std::uint64_t>(source.frameCount(), 16);
        for (std::uint64_t f = 0; f < frames; ++f) {
            // One try per frame: a broken frame does not hide the ones after it.
            try {
                DynamicMetadata out;
                std::vector<std::uint8_t> image = kbtest::readFrame(source, f, out);
                source.dynamicMetadata(f, out);
                source.imageData(f, image);
            } catch (const ErrorValue&) {
            }
        }
    } catch (const ErrorValue&) {
    }
}

class MxfSourceFuzzTest : public ::testing::Test {
protected:
    // Declared first, so the library is initialised before SetUp writes the clip and stays so
    // until the other members are gone.
    MxfInitializer guard;
    kbtest::TempDir dir;
    std::string clip;

    void SetUp() override {
        StaticMetadata sets{};
        sets.descriptiveMetadataSets.cameraDevice =
            Camera::CameraDevice{"C", "1", std::nullopt, std::nullopt, std::nullopt};
        sets.descriptiveMetadataSets.slateInfo = Clip::SlateInfo{};
        const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(sets);
        auto spec = kbtest::mxf::cameraSpec(mxfwrite::Essence::ProRes);
        spec.frames = 4;
        spec.soundStreams = 2;
        spec.ptp = true;
        DynamicMetadata frame{};
        // Creates the optional sets, among them the sensorState and filter that the next lines
        // dereference.
        addEmptyCaptureSets(frame);
        frame.sensorState->exposureTime = "1/48";
        frame.filter->linkedAncDeviceID = std::vector<std::int64_t>{1, 2};
        frame.filter->dynAncDataValue = std::vector<double>{0.5, 1.5};
        spec.states = {DynamicMxfConverter::toCameraSystemState(frame)};
        // A plain pointer into list, which has to outlive the writeClip call below.
        spec.descriptive = list.get();
        clip = kbtest::mxf::writeClip(spec, dir / "clip.mxf")->sink.bytes;
    }
};

TEST_F(MxfSourceFuzzTest, TruncatedAtManyOffsets) {
    const auto path = dir / "cut.mxf";
    // The step grows with the length: every length up to 40 is tried, then 42, and around 400 the
    // step is 11. Cuts are dense at the start of the file and the number of rounds stays small.
    for (std::size_t length = 0; length < clip.size(); length += 1 + length / 40) {
        kbtest::mxf::writeBytes(path, clip.substr(0, length));
        exercise(path.string());
    }
}

TEST_F(MxfSourceFuzzTest, BitFlipsAndGarbageBytes) {
    const auto path = dir / "flipped.mxf";
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(20261217);
    for (int round = 0; round < 800; ++round) {
        std::string bytes = clip;
        // Between 1 and 4 changes, by round. Each starts from a fresh copy of the clip, so damage
        // does not build up.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) {
            const std::size_t pos = random() % bytes.size();
            // Every third round flips single bits; the others overwrite whole bytes, about half of
            // them with 0xff and the rest with a random value.
            if (round % 3 == 0)
                bytes[pos] = static_cast<char>(bytes[pos] ^ (1u << (random() % 8)));
            else
                bytes[pos] = static_cast<char>(random() % 2 ? 0xff : random());
        }
        kbtest::mxf::writeBytes(path, bytes);
        exercise(path.string());
    }
}

} // namespace
