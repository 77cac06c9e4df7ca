// The still generator's order of decisions and fallbacks, with fake strategies, and the still times.
#include "Services/Stills/ThumbnailGenerator.h"

#include "GenericRawKit/MockRawLibrary.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace kb;

namespace {

// What a fake strategy does when asked: answer a list, answer nothing, or fail.
enum class Outcome { stills, empty, fails };

class FakeStrategies : public StillStrategies {
public:
    std::map<std::string, Outcome> outcomes; // missing: stills
    std::vector<std::string> kitIds;         // each claims ".raw" clips, in this order
    mutable std::vector<std::string> calls;

    RawLibraryRegistry kitRegistry() const override {
        std::vector<std::shared_ptr<const RawFormatLibrary>> kits;
        for (const auto& id : kitIds)
            kits.push_back(std::make_shared<MockRawLibrary>(
                id, id, std::vector<std::string>{"raw", "mxf", "braw"}, std::vector<std::string>{},
                RawLibraryAvailability::available, kit::RawClipMetadata{}));
        return RawLibraryRegistry(kits, {"every-kit-disabled-for-metadata"});
    }

    StillList act(const std::string& name) const {
        calls.push_back(name);
        const auto it = outcomes.find(name);
        const Outcome o = it == outcomes.end() ? Outcome::stills : it->second;
        if (o == Outcome::fails)
            throw std::runtime_error(name + " failed");
        if (o == Outcome::empty)
            return {};
        return {name + ".jpg"};
    }

    StillList sonyMXF(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                      double) const override {
        return act("sony");
    }
    StillList zorvMXF(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                      double) const override {
        return act("zorv");
    }
    StillList zorvPosters(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                          const std::string& reason) const override {
        EXPECT_EQ(reason, "ZORV MXF stream could not be decoded by ffmpeg");
        return act("zorvPosters");
    }
    StillList imageSequence(const std::filesystem::path&, const std::filesystem::path&,
                            std::int64_t) const override {
        return act("sequence");
    }
    StillList mediaFramework(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                             double) const override {
        return act("media");
    }
    StillList ffmpegVideo(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                          double) const override {
        return act("ffmpeg");
    }
    std::optional<std::filesystem::path> platformThumbnail(const std::filesystem::path&,
                                                           const std::filesystem::path&) const override {
        auto list = act("ql");
        return list.empty() ? std::nullopt : std::optional(list.front());
    }
    std::filesystem::path metadataPoster(const std::filesystem::path&,
                                         const std::filesystem::path&) const override {
        auto list = act("poster");
        return list.empty() ? std::filesystem::path() : list.front();
    }
    StillList blackmagicRaw(const std::filesystem::path&, const std::filesystem::path&, std::int64_t,
                            double) const override {
        return act("braw");
    }
    StillList kitFrames(const RawFormatLibrary&, const std::filesystem::path&, const std::filesystem::path&,
                        std::int64_t count, double) const override {
        EXPECT_TRUE(count >= 1 && count <= 6);
        return act("kitFrames");
    }
    StillList kitSingle(const RawFormatLibrary&, const std::filesystem::path&, const std::filesystem::path&,
                        double) const override {
        return act("kitSingle");
    }
};

struct Case {
    const char* name;
    std::vector<std::string> kits;
    const char* clip;
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> calls;
    std::string result; // the first still's name, "" for none, "!x" for the failure of x
};

std::string run(const Case& c, FakeStrategies& fake) {
    const ThumbnailGenerator generator(std::shared_ptr<const StillStrategies>(&fake, [](auto*) {}));
    try {
        const auto stills = generator.generateThumbnails(c.clip, "/tmp/unused", 10, 0);
        return stills.empty() ? "" : stills.front().string();
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        return "!" + what.substr(0, what.find(' '));
    }
}

} // namespace

TEST(ThumbnailGenerator, DispatchDecisionTable) {
    using O = Outcome;
    const std::vector<Case> cases{
        // With a kit.
        {"sony kit", {"sonyrawkit"}, "a.mxf", {}, {"sony"}, "sony.jpg"},
        {"sony kit empty", {"sonyrawkit"}, "a.mxf", {{"sony", O::empty}}, {"sony"}, ""},
        {"sony kit fails, runs twice",
         {"sonyrawkit"},
         "a.mxf",
         {{"sony", O::fails}},
         {"sony", "sony"},
         "!sony"},
        {"zorv mxf", {"zorvrawkit"}, "a.MXF", {}, {"zorv"}, "zorv.jpg"},
        {"zorv mxf empty gives posters",
         {"zorvrawkit"},
         "a.mxf",
         {{"zorv", O::empty}},
         {"zorv", "zorvPosters"},
         "zorvPosters.jpg"},
        {"zorv mxf posters fail, sony rescues",
         {"zorvrawkit"},
         "a.mxf",
         {{"zorv", O::empty}, {"zorvPosters", O::fails}},
         {"zorv", "zorvPosters", "sony"},
         "sony.jpg"},
        {"zorv mxf fails, sony empty keeps the first error",
         {"zorvrawkit"},
         "a.mxf",
         {{"zorv", O::fails}, {"sony", O::empty}},
         {"zorv", "sony"},
         "!zorv"},
        {"zorv raw file", {"zorvrawkit"}, "a.raw", {}, {"kitSingle"}, "kitSingle.jpg"},
        {"per-frame kit", {"r3dkit"}, "a.raw", {}, {"kitFrames"}, "kitFrames.jpg"},
        {"per-frame kit fails",
         {"nikonrawkit"},
         "a.raw",
         {{"kitFrames", O::fails}},
         {"kitFrames"},
         "!kitFrames"},
        {"canon per frame", {"canonrawkit"}, "a.raw", {}, {"kitFrames"}, "kitFrames.jpg"},
        {"prores raw thumbnail", {"proresrawkit"}, "a.raw", {}, {"ql"}, "ql.jpg"},
        {"prores raw without thumbnail",
         {"proresrawkit"},
         "a.raw",
         {{"ql", O::fails}},
         {"ql", "kitSingle"},
         "kitSingle.jpg"},
        {"other kit", {"pansonicrawkit"}, "a.raw", {}, {"kitSingle"}, "kitSingle.jpg"},
        {"braw kit fails: adapter, even empty",
         {"brawkit"},
         "a.braw",
         {{"kitSingle", O::fails}, {"braw", O::empty}},
         {"kitSingle", "braw"},
         ""},
        {"first kit in the list wins", {"r3dkit", "sonyrawkit"}, "a.mxf", {}, {"kitFrames"}, "kitFrames.jpg"},
        // Without a kit.
        {"dpx sequence", {}, "a_0001.DPX", {}, {"sequence"}, "sequence.jpg"},
        {"sequence fails", {}, "a.exr", {{"sequence", O::fails}}, {"sequence"}, "!sequence"},
        {"mov", {}, "a.MOV", {}, {"media"}, "media.jpg"},
        {"mov falls to thumbnail", {}, "a.mov", {{"media", O::fails}}, {"media", "ql"}, "ql.jpg"},
        {"mov falls to ffmpeg",
         {},
         "a.mp4",
         {{"media", O::fails}, {"ql", O::fails}},
         {"media", "ql", "ffmpeg"},
         "ffmpeg.jpg"},
        {"mov: nothing works, the media error",
         {},
         "a.m2ts",
         {{"media", O::fails}, {"ql", O::empty}, {"ffmpeg", O::empty}},
         {"media", "ql", "ffmpeg"},
         "!media"},
        {"mxf chain: sony first", {}, "a.mxf", {{"media", O::fails}}, {"media", "sony"}, "sony.jpg"},
        {"mxf chain: poster before ffmpeg",
         {},
         "a.mxf",
         {{"media", O::fails}, {"sony", O::empty}, {"ql", O::fails}},
         {"media", "sony", "ql", "poster"},
         "poster.jpg"},
        {"mxf chain: all fail",
         {},
         "a.mxf",
         {{"media", O::fails},
          {"sony", O::fails},
          {"ql", O::fails},
          {"poster", O::fails},
          {"ffmpeg", O::fails}},
         {"media", "sony", "ql", "poster", "ffmpeg"},
         "!media"},
        {"media empty is the answer", {}, "a.avi", {{"media", O::empty}}, {"media"}, ""},
        {"wav poster", {}, "a.wav", {}, {"poster"}, "poster.jpg"},
        {"wav poster fails quietly", {}, "a.WAV", {{"poster", O::fails}}, {"poster"}, ""},
        {"txt", {}, "a.txt", {}, {}, ""},
        {"no extension", {}, "README", {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStrategies fake;
        fake.kitIds = c.kits;
        fake.outcomes = c.outcomes;
        EXPECT_EQ(run(c, fake), c.result);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST(ThumbnailGenerator, SingleStillIsTheFirstOrNothing) {
    FakeStrategies fake;
    const ThumbnailGenerator generator(std::shared_ptr<const StillStrategies>(&fake, [](auto*) {}));
    EXPECT_EQ(generator.generateThumbnail("a.mov", "/tmp/x"), std::filesystem::path("media.jpg"));
    EXPECT_EQ(generator.generateThumbnail("a.txt", "/tmp/x"), std::nullopt);
}

TEST(ThumbnailGenerator, StillTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double d;
        std::int64_t n;
        double o;
        std::vector<double> times;
    };
    for (const auto& c : {
             Case{10, 3, 2, {2, 5, 8}},
             Case{10, 3, 5, {10.0 / 3, 5, 20.0 / 3}},
             Case{10, 1, 0, {1.0}},
             Case{0.5, 1, 0, {0.1}},
             Case{10, 2, 0, {0.1, 10}},
             Case{10, 3, -1, {0.1, 5.05, 10}},
             Case{0, 3, 0, {0.1, 0.1, 0.1}},
             Case{-5, 1, 0, {0.1}},
             Case{nan, 1, 0, {0.1}},
             Case{nan, 2, 0, {0.1, 0.1}},
             Case{10, 0, 3, {1.0}},
             Case{7, 7, 0, {0.1, 1.25, 2.4, 3.55, 4.7, 5.85, 7}},
         }) {
        SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.n) + " " + std::to_string(c.o));
        const auto times = ThumbnailGenerator::stillTimes(c.d, c.n, c.o);
        ASSERT_EQ(times.size(), c.times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.times[i], 1e-9);
    }
}
