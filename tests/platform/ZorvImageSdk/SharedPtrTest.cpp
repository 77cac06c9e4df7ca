// Reference counting of the SDK's intrusive pointer and casts between interfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Sdk.h"
#include "ZorvImageSdk/SharedPtr.h"

using namespace ZorvImageSdk;

namespace {

class CountingListener final : public Object<ILogListener> {
public:
    explicit CountingListener(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~CountingListener() override { ++*destroyed_; }
    void log(LogLevel, const char*, const char*, int) override {}

private:
    std::atomic<int>* destroyed_;
};

} // namespace

TEST(SharedPtrTest, CopiesShareOneCountAndTheLastReleaseDestroysOnce) {
    std::atomic<int> destroyed{0};
    {
        SharedPtr<CountingListener> a = makeShared<CountingListener>(&destroyed);
        ASSERT_TRUE(a);
        EXPECT_EQ(a.useCount(), 1);
        SharedPtr<ILogListener> b = a; // converting copy
        EXPECT_EQ(a.useCount(), 2);
        {
            SharedPtr<ILogListener> c = b;
            EXPECT_EQ(a.useCount(), 3);
            SharedPtr<ILogListener> d = std::move(c);
            EXPECT_FALSE(c);
            EXPECT_EQ(a.useCount(), 3);
        }
        EXPECT_EQ(a.useCount(), 2);
        b.reset();
        EXPECT_EQ(a.useCount(), 1);
        EXPECT_EQ(destroyed.load(), 0);
        a = a; // self-assignment keeps the object
        EXPECT_EQ(a.useCount(), 1);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SharedPtrTest, EmptyPointersAreHarmless) {
    SharedPtr<ILogListener> empty;
    SharedPtr<ILogListener> copy = empty;
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.useCount(), 0);
    EXPECT_TRUE(copy == nullptr);
    EXPECT_FALSE(SharedPtr<ILogListener>::adopt(nullptr));
}

TEST(SharedPtrTest, ConcurrentCopiesAndReleasesKeepTheCountExact) {
    std::atomic<int> destroyed{0};
    SharedPtr<ILogListener> shared = makeShared<CountingListener>(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                SharedPtr<ILogListener> local = shared;
                local.reset();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.useCount(), 1);
    shared.reset();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SharedPtrTest, SafeCastFindsImplementedInterfacesAndSharesTheCount) {
    std::atomic<int> destroyed{0};
    SharedPtr<IInterfaceObject> object = makeShared<CountingListener>(&destroyed);
    SharedPtr<ILogListener> listener = safeCast<ILogListener>(object);
    ASSERT_TRUE(listener);
    EXPECT_EQ(object.useCount(), 2);
    EXPECT_FALSE(safeCast<Metadata::IMetaElement>(object));
    EXPECT_TRUE(isType<ILogListener>(object));
    EXPECT_FALSE(isType<Metadata::IMetaElement>(object));
    EXPECT_EQ(listener->typeId(), ILogListener::interfaceId());
    object.reset();
    EXPECT_EQ(destroyed.load(), 0);
    listener.reset();
    EXPECT_EQ(destroyed.load(), 1);

    SharedPtr<IInterfaceObject> element = Metadata::makeMetaElement("e");
    EXPECT_EQ(element->typeId(), Metadata::IMetaElement::interfaceId());
    EXPECT_TRUE(safeCast<Metadata::IMetaElement>(element));
    EXPECT_FALSE(safeCast<ILogListener>(SharedPtr<IInterfaceObject>()));
}

TEST(SharedPtrTest, UuidTextRoundTripsAndOrders) {
    const auto id = Types::UUID::fromString("FACCA5D7-C495-4822-A90A-5BE557B6C00D");
    EXPECT_EQ(id.toString(), "facca5d7-c495-4822-a90a-5be557b6c00d");
    EXPECT_FALSE(id.isNil());
    for (const char* bad : {"", "facca5d7c495-4822-a90a-5be557b6c00d0",
                            "facca5d7-c495-4822-a90a-5be557b6c00g", "facca5d7-c495-4822-a90a-5be557b6c00"})
        EXPECT_TRUE(Types::UUID::fromString(bad).isNil()) << bad;
    EXPECT_LT(Types::UUID::fromString("00000000-0000-0000-0000-000000000001"),
              Types::UUID::fromString("00000000-0000-0000-0000-000000000002"));
}
