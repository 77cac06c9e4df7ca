// ClipSourceDecorator, MetadataOverriderDecorator and MultiReader: forwarding and the composed
// frame read.
#include "Input/MetadataOverriderDecorator.h"
#include "Input/MultiReader.h"
#include "Input/Overrides.h"
#include "MemoryClipSource.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::MemoryClipSource;

namespace {

// Shared ownership lets a test hand the source to a reader and still look at its `calls`, `frames`
// and `images` afterwards, on the very object that was read.
std::shared_ptr<MemoryClipSource> makeSource(std::int64_t frames, std::string path) {
    auto source = std::make_shared<MemoryClipSource>(MemoryClipSource::make(frames, 0, 2));
    source->sourcePath = std::move(path);
    return source;
}

TEST(MultiReaderTest, NothingReplacedBehavesLikeTheSource) {
    auto main = makeSource(4, "main.clip");
    MultiReader reader(main);
    EXPECT_EQ(reader.frameCount(), 4u);
    EXPECT_EQ(reader.audioTrackCount(), 2);
    EXPECT_EQ(reader.path(), "main.clip");
    // The buffers are sized through the reader before the read. `audio` holds views of `t0` and
    // `t1`, so neither vector may be resized or destroyed until the frame is read.
    std::vector<std::uint8_t> image(reader.imageDataSize(1));
    std::vector<std::uint8_t> t0(reader.audioDataSize(1, 0)), t1(reader.audioDataSize(1, 1));
    std::vector<span<std::uint8_t>> audio{t0, t1};
    DynamicMetadata out;
    reader.frameData(1, image, audio, out);
    // The exact list matters: with no part replaced, the frame is fetched by one `frameData` call,
    // not by separate picture, sound and metadata calls.
    EXPECT_EQ(main->calls, std::vector<std::string>{"frameData 1"});
    EXPECT_EQ(image, main->images[1]);
    EXPECT_EQ(t1, main->audio[1][1]);
}

TEST(MultiReaderTest, ReplacedPartsAreReadInPictureSoundMetadataOrder) {
    auto main = makeSource(4, "main.clip");
    auto metadata = makeSource(4, "meta.clip");
    // A frame number set by hand tells this source's metadata apart from that of `main`, so the
    // check of `out` shows which one was asked.
    metadata->frames[2].frameNo = 77;
    auto pictures = makeSource(9, "pictures");
    MultiReader reader(main);
    reader.setMetadataSource(metadata);
    std::vector<std::uint8_t> image(16), t0(4), t1(5);
    std::vector<span<std::uint8_t>> audio{t0, t1};
    DynamicMetadata out;
    reader.frameData(2, image, audio, out);
    // Replacing one part splits the read: `main` is asked for picture and sound singly, and its
    // own metadata for the frame is not fetched.
    EXPECT_EQ(main->calls, (std::vector<std::string>{"imageData 2", "audioData 2"}));
    EXPECT_EQ(metadata->calls, std::vector<std::string>{"dynamicMetadata 2"});
    EXPECT_EQ(out.frameNo, 77);
    EXPECT_EQ(reader.path(), "main.clip");

    reader.setImageSource(pictures);
    EXPECT_EQ(reader.frameCount(), 9u); // the picture part decides the length
    EXPECT_EQ(reader.audioTrackCount(), 2);
}

TEST(MetadataOverriderDecoratorTest, OverridesStaticMetadataAndForwardsTheRest) {
    auto source = makeSource(3, "clip.mov");
    // The source needs a take of its own, so that the override has a value to replace and the last
    // check a value to find unchanged.
    source->metadata.descriptiveMetadataSets.slateInfo.emplace().take = "1";
    MetadataOverriderDecorator<> decorator(source);

    // Without overrides set, the decorator hands the source's metadata on as it is.
    StaticMetadata unchanged;
    decorator.staticMetadata(unchanged);
    EXPECT_EQ(unchanged, source->metadata);

    decorator.overrider().setOverrides(*overridesFromJson(R"({"take": "2"})"));
    StaticMetadata overridden;
    decorator.staticMetadata(overridden);
    EXPECT_EQ(overridden.descriptiveMetadataSets.slateInfo->take, "2");
    // The override is applied to the caller's copy. The source keeps take "1", so other users of
    // the same source don't see the change.
    EXPECT_EQ(source->metadata.descriptiveMetadataSets.slateInfo->take, "1");

    EXPECT_EQ(decorator.dynamicMetadata(), source->frames);
    EXPECT_EQ(decorator.frameCount(), 3u);
    EXPECT_EQ(decorator.imageEssenceType(), source->imageEssenceType());
    EXPECT_EQ(decorator.audioEssenceType(), AudioEssenceType::Pcm);
    EXPECT_EQ(decorator.audioDataSize(0, 1), 5u);
    EXPECT_EQ(decorator.path(), "clip.mov");
    // Reached through the secondary faces too.
    IImageSource& image = decorator;
    EXPECT_EQ(image.imageDataSize(0), 16u);
}

} // namespace
