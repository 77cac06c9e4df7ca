// Transform registry: look-ups by (platform, transform), replacement, errors and serialised creation.
#include <gtest/gtest.h>

#include "Transform/TransformRegistry.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Transform/FakeTransformInstance.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace QorLib::Sdk;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::IMetaElement;
using ZorvImageSdk::Transform::ITransformInstance;
using ZorvImageSdk::Types::UUID;

namespace {

// Creators are registered under pairs of platform and transform, and the tests check which creator
// answers, what it receives and whether two can run at once. Each creator makes a TaggedInstance,
// and tagOf() reads the number back to tell which one was used. The first three tests have a
// registry of their own; the last one uses the registry shared by the whole process, whose entries
// outlast the test.
const UUID cpu = UUID::fromString("0a000000-0000-4000-8000-000000000001");
const UUID gpu = UUID::fromString("0a000000-0000-4000-8000-000000000002");
const UUID hde = UUID::fromString("49988590-1452-11eb-adc1-0242ac120001");
const UUID proRes = UUID::fromString("d7241a79-3843-4301-a24f-51545c682672");

// An instance that remembers which creator made it.
class TaggedInstance : public ZorvImageSdk::Transform::FakeTransformInstance {
public:
    explicit TaggedInstance(int tag) : tag(tag) {}
    const int tag;
};

// The tag is captured by value because the creator lives on in the registry after this function
// has returned. The configuration is ignored.
TransformCreator taggedCreator(int tag) {
    return [tag](const SharedPtr<const IMetaElement>&) {
        return SharedPtr<ITransformInstance>(ZorvImageSdk::makeShared<TaggedInstance>(tag));
    };
}

// A null instance gives 0, so creators need tags other than 0 to be told apart from a missing one.
// The cast is unchecked and holds only for instances made as TaggedInstance.
int tagOf(const SharedPtr<ITransformInstance>& instance) {
    return instance ? static_cast<const TaggedInstance&>(*instance).tag : 0;
}

} // namespace

TEST(TransformRegistryTest, AnswersOnlyForRegisteredPairsAndLaterCreatorsReplace) {
    TransformRegistry registry;
    for (const auto& [platform, transform] :
         {std::pair{cpu, hde}, {cpu, proRes}, {gpu, hde}, {gpu, proRes}}) {
        EXPECT_FALSE(registry.isSupported(platform, transform));
        // An unknown pair is answered with a null instance and not with an exception.
        EXPECT_FALSE(registry.getInstance(platform, transform, {}));
    }

    registry.registerCreator(cpu, hde, taggedCreator(1));
    registry.registerCreator(cpu, proRes, taggedCreator(2));
    registry.registerCreator(gpu, hde, taggedCreator(3));
    EXPECT_TRUE(registry.isSupported(cpu, hde));
    EXPECT_TRUE(registry.isSupported(cpu, proRes));
    EXPECT_TRUE(registry.isSupported(gpu, hde));
    EXPECT_FALSE(registry.isSupported(gpu, proRes));
    EXPECT_EQ(tagOf(registry.getInstance(cpu, hde, {})), 1);
    EXPECT_EQ(tagOf(registry.getInstance(cpu, proRes, {})), 2);
    EXPECT_EQ(tagOf(registry.getInstance(gpu, hde, {})), 3);
    EXPECT_FALSE(registry.getInstance(gpu, proRes, {}));
    // The key is ordered: the same transform under another platform is a different entry.
    EXPECT_FALSE(registry.isSupported(hde, cpu));

    // Registering the same pair again replaces tag 1 with 4 and leaves the entry of the other
    // platform at 3.
    registry.registerCreator(cpu, hde, taggedCreator(4));
    EXPECT_EQ(tagOf(registry.getInstance(cpu, hde, {})), 4);
    EXPECT_EQ(tagOf(registry.getInstance(gpu, hde, {})), 3);
}

TEST(TransformRegistryTest, CreatorGetsTheConfigurationAndItsErrorsPassThrough) {
    TransformRegistry registry;
    SharedPtr<const IMetaElement> seen;
    registry.registerCreator(cpu, hde, [&seen](const SharedPtr<const IMetaElement>& config) {
        // The configuration is recorded before the null check, so the second call has to overwrite
        // the null left by the first.
        seen = config;
        if (!config)
            throw std::runtime_error("no configuration");
        return SharedPtr<ITransformInstance>(ZorvImageSdk::makeShared<TaggedInstance>(7));
    });

    EXPECT_THROW(registry.getInstance(cpu, hde, {}), std::runtime_error);
    // The lock was released on the way out: the registry still answers.
    EXPECT_TRUE(registry.isSupported(cpu, hde));

    const SharedPtr<const IMetaElement> config = ZorvImageSdk::Metadata::makeMetaElement("HDE");
    EXPECT_EQ(tagOf(registry.getInstance(cpu, hde, config)), 7);
    EXPECT_EQ(seen, config);
}

TEST(TransformRegistryTest, InstancesAreCreatedOneAfterTheOther) {
    TransformRegistry registry;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    registry.registerCreator(cpu, hde, [&](const SharedPtr<const IMetaElement>&) {
        // fetch_add returns the count before the increment, so anything but 0 means another
        // creator is still inside. The sleep keeps each call open for 20 ms, which gives the
        // second thread time to collide if creation were not serialised.
        if (running.fetch_add(1) != 0)
            ++overlaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running.fetch_sub(1);
        return SharedPtr<ITransformInstance>(ZorvImageSdk::makeShared<TaggedInstance>(1));
    });

    std::atomic<int> made{0};
    auto create = [&] {
        for (int i = 0; i < 3; ++i)
            made += tagOf(registry.getInstance(cpu, hde, {}));
    };
    std::thread first(create);
    std::thread second(create);
    first.join();
    second.join();
    // Two threads with three calls each add the tag 1 six times; a null instance would add 0 and
    // lower the sum. Both joins have to come first, or the counters could still change.
    EXPECT_EQ(made, 6);
    EXPECT_EQ(overlaps, 0);
}

TEST(TransformRegistryTest, RegistrarFillsTheProcessRegistry) {
    // The process's registry keeps what it was given for as long as the process lives: a run of the
    // test in a process that ran it before (--gtest_repeat) takes a platform of its own.
    static int runs = 0;
    // The last group of a UUID has 12 hex digits: nine zeros plus a three-digit number from 100
    // upwards. The first run ends in 100, the next in 101.
    const UUID platform =
        UUID::fromString("0a000000-0000-4000-8000-" + std::string(9, '0') + std::to_string(100 + runs++));
    EXPECT_FALSE(transformRegistryInstance().isSupported(platform, hde));
    // Constructing the registrar is what registers the creator; no further call is needed.
    const TransformRegistrar registrar(platform, hde, taggedCreator(9));
    EXPECT_TRUE(transformRegistryInstance().isSupported(platform, hde));
    EXPECT_EQ(tagOf(transformRegistryInstance().getInstance(platform, hde, {})), 9);
    // One registry for the whole process: another thread sees the registration too.
    bool seenElsewhere = false;
    // Joining at once makes the plain bool sufficient, since the thread has finished writing
    // before the value is read.
    std::thread([&] { seenElsewhere = transformRegistryInstance().isSupported(platform, hde); }).join();
    EXPECT_TRUE(seenElsewhere);
}
