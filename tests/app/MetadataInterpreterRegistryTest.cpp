// The registry's run over recorded metadata: merge order, colour resolution, conflict warnings.
#include "Services/Interpreters/MetadataInterpreterRegistry.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"

#include <gtest/gtest.h>

using namespace kb;
using S = MetadataSource;

namespace {
NormalizedMetadata store(std::vector<std::pair<std::string, std::string>> fields) {
    std::vector<NormalizedMetadata::Entry> e;
    for (auto& [k, v] : fields)
        e.emplace_back(NormalizedMetadata::normalizeKey(k), v);
    return NormalizedMetadata(e);
}
ClipMetadata clipAt(const std::string& path) {
    ClipMetadata c;
    c.path = path;
    return c;
}
} // namespace

TEST(MetadataInterpreterRegistry, DefaultListOrder) {
    const auto& list = MetadataInterpreterRegistry::defaultInterpreters();
    std::vector<std::string> ids;
    for (const auto& i : list)
        ids.push_back(i->id());
    EXPECT_EQ(ids, (std::vector<std::string>{"sony", "blackmagic", "canon", "panasonic", "zorv", "nikon",
                                             "fujifilm", "dji", "gopro", "red", "zcam", "kinefinity",
                                             "panavision", "apple", "generic"}));
    EXPECT_EQ(&list, &MetadataInterpreterRegistry::defaultInterpreters());
}

TEST(MetadataInterpreterRegistry, SonyClipResolvesWithConflicts) {
    MetadataInterpreterRegistry registry(MetadataInterpreterRegistry::defaultInterpreters());
    auto result = registry.interpret(store({{"Device Manufacturer", "Sony"},
                                            {"Device Model Name", "ILME-FX6"},
                                            {"Capture Gamma Equation", "s-log3-cine"},
                                            {"Gamma", "S-Log2"}}),
                                     clipAt("/card/C0001.MP4"));
    EXPECT_EQ(result.camera.manufacturer, "Sony");
    EXPECT_EQ(result.camera.deviceModelName, "ILME-FX6");
    EXPECT_EQ(result.sources, (std::vector<S>{S::exifTool, S::sonyRTMD}));
    EXPECT_EQ(result.resolvedColor.selectedGamma, "Sony S-Log3");
    EXPECT_EQ(result.resolvedColor.selectedGamut, "Sony S-Gamut3.Cine");
    EXPECT_EQ(result.resolvedColor.captureGamma, "Sony S-Log3");
    ASSERT_FALSE(result.conflicts.empty());
    EXPECT_EQ(result.warnings, std::vector<std::string>{"gamma metadata has conflicting candidates"});
}

TEST(MetadataInterpreterRegistry, EarlierInterpreterWinsAndGenericFillsTheRest) {
    MetadataInterpreterRegistry registry(MetadataInterpreterRegistry::defaultInterpreters());
    auto result =
        registry.interpret(store({{"Make", "ZORV"}, {"Model", "CORVEN 47"}, {"Lens Model", "Prime 35"}}),
                           clipAt("/card/A001.cvr"));
    EXPECT_EQ(result.camera.manufacturer, "ZORV");
    EXPECT_EQ(result.raw.format, "ZORVRAW");
    EXPECT_EQ(result.lens.model, "Prime 35");
    EXPECT_EQ(result.resolvedColor.selectedGamma, "Kurv4");
    EXPECT_EQ(result.resolvedColor.selectedGamut, "ZORV Wide Gamut 4");

    auto plain = registry.interpret(store({{"Make", "Acme"}}), clipAt("/card/clip.mov"));
    EXPECT_EQ(plain.sources, std::vector<S>{S::exifTool});

    MetadataInterpreterRegistry none({});
    auto empty = none.interpret(store({}), clipAt("/x.mov"));
    EXPECT_EQ(empty, InterpretedClipMetadata{});
}

TEST(MetadataInterpreterRegistry, CanonPlaceholderAndGenericBothApply) {
    MetadataInterpreterRegistry registry(MetadataInterpreterRegistry::defaultInterpreters());
    auto result = registry.interpret(store({{"Model", "EOS C70"}}), clipAt("/CANON_A/clip.mxf"));
    EXPECT_EQ(result.sources, (std::vector<S>{S::exifTool, S::canonMetadata}));
    int models = 0;
    for (const auto& c : result.candidates)
        models += c.semanticType == MetadataSemanticType::cameraModel;
    EXPECT_EQ(models, 2);
}
