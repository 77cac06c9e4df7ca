// Source and sink registries: lookup in name order, replacement, not-supported texts, and the
// factories of the linked library present at load time.
#include "ErrorCapture.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/TifWriter.h"
#include "Output/WavWriter.h"

#include <gtest/gtest.h>

using namespace QorLib;
using QorLib::Testing::catchError;

namespace {

// A writer that only tells which factory made it.
class TaggedWriter : public Output::IClipFileWriter {
public:
    explicit TaggedWriter(std::string tag) : m_tag(std::move(tag)) {}
    void open(const StaticMetadata&) override {}
    bool isOpen() const override { return false; }
    void push(std::uint64_t, std::shared_ptr<const IMemBlock>, span<const span<const std::uint8_t>>,
              const DynamicMetadata&, const StaticMetadata&) override {}
    std::vector<PixelFormat> supportedPixelFormats() const override { return {}; }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override {}
    void setPath(std::string_view) override {}
    // The tag comes back where a caller expects the file path, so a test can read from any writer
    // which factory made it. setPath drops its argument, so the tag survives a registry that sets
    // the path on the writer it returns.
    std::string_view path() const override { return m_tag; }

private:
    std::string m_tag;
};

// Supports a path by its ending alone, compared case-sensitively, and ignores the codec. Two
// instances with the same extension therefore compete for the same path, and the tag of the writer
// tells which of them was asked.
class TaggedSinkFactory : public Output::IClipSinkFactory {
public:
    TaggedSinkFactory(std::string tag, std::string extension, bool* destroyed = nullptr)
        : m_tag(std::move(tag)), m_extension(std::move(extension)), m_destroyed(destroyed) {}
    ~TaggedSinkFactory() override {
        // The flag is optional and not owned. Whoever passes one must keep it alive until the
        // factory is gone, because the destructor writes through the pointer.
        if (m_destroyed)
            *m_destroyed = true;
    }
    std::unique_ptr<Output::IClipFileWriter> create(std::string_view, std::string_view) const override {
        return std::make_unique<TaggedWriter>(m_tag);
    }
    bool supports(std::string_view path, std::string_view) const override {
        return path.ends_with(m_extension);
    }

private:
    std::string m_tag, m_extension;
    bool* m_destroyed;
};

TEST(ClipSinkFactoryTest, FirstSupportingFactoryInByteOrderOfNamesWins) {
    // This test registers into the shared registry and takes nothing out again, so the factories
    // can outlast it. The made-up extension .order keeps them from answering for paths that other
    // tests open.
    auto& registry = Output::ClipSinkFactory::instance();
    // Registered in the "wrong" order; byte order puts upper case first.
    registry.registerFactory("zOrderFactory", std::make_unique<TaggedSinkFactory>("z", ".order"));
    registry.registerFactory("aOrderFactory", std::make_unique<TaggedSinkFactory>("a", ".order"));
    registry.registerFactory("ZOrderFactory", std::make_unique<TaggedSinkFactory>("Z", ".order"));
    // In bytes 'Z' is 0x5A, 'a' is 0x61 and 'z' is 0x7A, so ZOrderFactory is asked first although
    // it was registered last. Order of registration would give "z" here, and an order that ignores
    // case would give "a".
    EXPECT_EQ(registry.open("x.order", "")->path(), "Z");
}

TEST(ClipSinkFactoryTest, SecondRegistrationUnderANameReplacesAndDestroysTheFirst) {
    auto& registry = Output::ClipSinkFactory::instance();
    bool firstDestroyed = false;
    registry.registerFactory("ReplaceFactory",
                             std::make_unique<TaggedSinkFactory>("1", ".replace", &firstDestroyed));
    // The replacement gets no flag. It may stay registered after this function returns, when a
    // pointer to the local firstDestroyed would dangle.
    registry.registerFactory("ReplaceFactory", std::make_unique<TaggedSinkFactory>("2", ".replace"));
    // The old factory has to be gone as soon as the second registration returns, not at some later
    // clean-up.
    EXPECT_TRUE(firstDestroyed);
    EXPECT_EQ(registry.open("x.replace", "")->path(), "2");
}

TEST(ClipSinkFactoryTest, UnsupportedOutputsNameThePathButNotTheCodec) {
    const ErrorValue error =
        catchError([] { Output::ClipSinkFactory::instance().open("clip.xyz", "codec"); });
    EXPECT_EQ(error.errorCode(), ErrorCode::TYPE_NOT_SUPPORTED);
    // The text is compared whole, so a message that also mentioned the codec passed above would
    // fail.
    EXPECT_STREQ(error.msg(), "Failed to create a clip sink for clip.xyz: file type not supported");
}

TEST(ClipSourceFactoryTest, UnsupportedInputsNameThePath) {
    const ErrorValue error = catchError([] { Input::ClipSourceFactory::instance().open("notes.txt"); });
    EXPECT_EQ(error.errorCode(), ErrorCode::TYPE_NOT_SUPPORTED);
    EXPECT_STREQ(error.msg(), "Failed to create a clip source for notes.txt: file type not supported");
}

// The registrars sit in translation units nothing references; linked like a program, every one of
// them must still have run before main.
TEST(ClipSinkFactoryTest, EveryLibrarySinkFactoryIsRegisteredInTheLinkedProgram) {
    auto& registry = Output::ClipSinkFactory::instance();
    struct Case {
        const char* path;
        const char* codec;
        // Receives a plain pointer for looking only; the unique_ptr in the loop below stays the
        // owner of the writer.
        std::function<bool(Output::IClipFileWriter*)> isExpected;
    };
    // Upper-case endings check that the library's factories ignore case, unlike the tagged ones
    // above. WAV and TIFF writers are recognised by their type, the EXR writer by its support for
    // soft letterboxing.
    const Case cases[] = {
        {"a.wav", "", [](auto* w) { return dynamic_cast<Output::WavWriter*>(w) != nullptr; }},
        {"a.WAVE", "", [](auto* w) { return dynamic_cast<Output::WavWriter*>(w) != nullptr; }},
        {"a.TIFF", "", [](auto* w) { return dynamic_cast<Output::TifWriter*>(w) != nullptr; }},
        {"out/frame-2-%07d.tif", "", [](auto* w) { return dynamic_cast<Output::TifWriter*>(w) != nullptr; }},
        {"a.exr", "exr_piz/f32", [](auto* w) { return w->supportsSoftLetterbox(); }},
        {"a.EXR", "", [](auto* w) { return w->supportsSoftLetterbox(); }},
    };
    for (const Case& c : cases) {
        auto writer = registry.open(c.path, c.codec);
        EXPECT_TRUE(c.isExpected(writer.get())) << c.path;
        // The writer reports the path just as it was given, with its case and a counter pattern
        // such as %07d untouched.
        EXPECT_EQ(writer->path(), c.path);
    }
}

TEST(ClipSinkFactoryTest, CodecsRouteAwayFromSinksWithoutCodecChoice) {
    auto& registry = Output::ClipSinkFactory::instance();
    // The test above opens a.wav with an empty codec. Naming a codec must turn that into a refusal
    // instead of a writer that silently ignores the choice.
    for (const char* path : {"a.tif", "a.wav"}) {
        const ErrorValue error = catchError([&] { registry.open(path, "exr_piz/f32"); });
        EXPECT_EQ(error.errorCode(), ErrorCode::TYPE_NOT_SUPPORTED) << path;
    }
}

} // namespace
