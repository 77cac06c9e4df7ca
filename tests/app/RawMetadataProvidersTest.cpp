// The concrete RAW metadata providers: the kit wrapper's mapping and availability, the providers
// without an SDK, and the adapter-backed Blackmagic RAW provider.
#include "GenericRawKit/MockRawLibrary.h"
#include "Services/Raw/BlackmagicRAWMetadataProvider.h"
#include "Services/Raw/RawFormatLibraryMetadataProvider.h"
#include "Services/Raw/UnavailableRawMetadataProvider.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;

namespace {

// Builds a kit that claims the extension "mock" and holds its own copy of the metadata. Its id and
// display name differ in case, so a test can tell which of the two a provider passes on.
std::shared_ptr<MockRawLibrary>
mockKit(kit::RawClipMetadata metadata,
        RawLibraryAvailability availability = RawLibraryAvailability::available) {
    return std::make_shared<MockRawLibrary>("mockkit", "MockKit", std::vector<std::string>{"mock"},
                                            std::vector<std::string>{"public.mock"}, availability, metadata);
}

// Sets only the make and the codec; the rest of the context keeps its defaults, so a claim made
// with it rests on these two values or on the file name.
MetadataContext contextWith(std::optional<std::string> make = std::nullopt,
                            std::optional<std::string> codec = std::nullopt) {
    MetadataContext context;
    context.detectedMake = std::move(make);
    context.codec = std::move(codec);
    return context;
}

} // namespace

TEST(RawFormatLibraryMetadataProviderTest, KitRecordBecomesProviderRecord) {
    kit::RawClipMetadata m;
    m.rawFormat = "REDCODE RAW";
    m.codecVariant = "8:1";
    m.captureGamma = "Log3G10";
    m.captureGamut = "REDWideGamutRGB";
    m.decodeGamma = "Rec.709";
    m.iso = "800";
    // The two rates differ so that a swap would show: the playback rate 24 becomes the frame rate
    // and the recording rate 48 the off-speed rate.
    m.recordingFPS = 48;
    m.playbackFPS = 24;
    m.lensModel = "Prime";
    m.rawPayload = {{"k", "v"}};
    m.warnings = {"w"};
    const RawFormatLibraryMetadataProvider provider(mockKit(m), MetadataSource::redR3D);
    EXPECT_EQ(provider.id(), "mockkit");
    EXPECT_EQ(provider.displayName(), "MockKit");
    EXPECT_EQ(provider.metadataSource(), MetadataSource::redR3D);
    EXPECT_EQ(provider.supportedUTTypes(), std::vector<std::string>{"public.mock"});
    EXPECT_FALSE(provider.sdkVersion());

    RawSDKMetadata r = provider.extractRawMetadata("clip.mock");
    EXPECT_EQ(r.providerID, "mockkit");
    EXPECT_EQ(r.codecOrRawFormat, "REDCODE RAW");
    // The kit's single capture gamma fills both gamma and captureGamma, while the decode gamma
    // keeps a field of its own.
    EXPECT_EQ(r.gamma, "Log3G10");
    EXPECT_EQ(r.captureGamma, "Log3G10");
    EXPECT_EQ(r.gamut, "REDWideGamutRGB");
    EXPECT_EQ(r.decodeGamma, "Rec.709");
    EXPECT_EQ(r.exposureIndex, "800") << "the ISO when there is no EI";
    // The fallback fills exposureIndex only. With ei left empty, a borrowed ISO can still be told
    // from an index the kit reported.
    EXPECT_FALSE(r.ei);
    EXPECT_EQ(r.frameRate, 24.0);
    EXPECT_EQ(r.offSpeedFrameRate, 48.0);
    EXPECT_EQ(r.lens, "Prime");
    EXPECT_EQ(r.rawPayload, m.rawPayload);
    EXPECT_EQ(r.warnings, m.warnings);

    // The provider's kit has its own copy of the metadata, so these changes do not reach it; the
    // mapping is therefore called directly through the static record().
    m.ei = "1280";
    m.recordingFPS = 24;
    r = RawFormatLibraryMetadataProvider::record(m, "x");
    EXPECT_EQ(r.exposureIndex, "1280");
    EXPECT_EQ(r.iso, "800");
    // The off-speed rate is passed on even when it equals the playback rate, here 24 and 24, so
    // its presence alone does not mean off-speed recording.
    EXPECT_EQ(r.offSpeedFrameRate, 24.0);
    EXPECT_EQ(r.frameRate, 24.0);

    // The kit decides what it claims; the context is not consulted.
    EXPECT_TRUE(provider.canHandle("a.MOCK", contextWith()));
    EXPECT_FALSE(provider.canHandle("a.mov", contextWith("mock")));
}

TEST(RawFormatLibraryMetadataProviderTest, AvailabilityMapping) {
    // Six kit states map onto five statuses: an incompatible version is reported as an unsupported
    // platform, so the status alone cannot tell these two apart.
    const struct {
        RawLibraryAvailability kit;
        SDKAvailabilityStatus status;
    } cases[] = {{RawLibraryAvailability::available, SDKAvailabilityStatus::installed},
                 {RawLibraryAvailability::notInstalled, SDKAvailabilityStatus::notInstalled},
                 {RawLibraryAvailability::unsupportedPlatform, SDKAvailabilityStatus::unsupportedPlatform},
                 {RawLibraryAvailability::incompatibleVersion, SDKAvailabilityStatus::unsupportedPlatform},
                 {RawLibraryAvailability::failedToLoad, SDKAvailabilityStatus::failedToLoad},
                 {RawLibraryAvailability::disabledByUser, SDKAvailabilityStatus::disabledByUser}};
    for (const auto& c : cases) {
        const RawFormatLibraryMetadataProvider provider(mockKit({}, c.kit), MetadataSource::rawSDK);
        EXPECT_EQ(provider.availabilityStatus(), c.status);
        EXPECT_EQ(provider.isAvailable(), c.kit == RawLibraryAvailability::available);
        EXPECT_EQ(provider.diagnostics().status, c.status);
    }
}

TEST(UnavailableRawMetadataProviderTest, WarningRecordsAndClaims) {
    const ProResRAWMetadataProvider prores;
    EXPECT_FALSE(prores.isAvailable());
    // The whole record is compared, so the provider may set nothing besides its id and this one
    // warning. The path does not exist, which shows that the answer needs no file and that a
    // missing one raises no error.
    RawSDKMetadata expected;
    expected.providerID = "prores-raw";
    expected.warnings = {"Apple ProRes RAW SDK unavailable; using container/ExifTool metadata only"};
    EXPECT_EQ(prores.extractRawMetadata("/does/not/exist.mov"), expected);

    const SonyXOCNMetadataProvider sony;
    const NikonRAWMetadataProvider nikon;
    const ZORVRAWMetadataProvider zorv;
    const REDR3DMetadataProvider red;
    MetadataContext withMetadata;
    withMetadata.normalizedMetadata = NormalizedMetadata{{"format", "X-OCN ST"}};
    // Misleading hints for the ZORV provider: a folder named zorv in the path and a ProRes format
    // in the existing clip must not make it claim an MXF file.
    MetadataContext proresClip;
    proresClip.existingClip.raw.format = "Apple ProRes 4444";
    proresClip.filePath = "/cards/zorv/A001.mxf";
    // An extension of its own is enough for a claim: nev, cvr or R3D. Shared containers need more
    // evidence: MXF needs an X-OCN format or VENICE in its name, a Sony make alone is too little,
    // and MOV needs a codec such as N-RAW or a make such as ZORV. The container counts too, since
    // ProRes RAW is taken in a MOV but not in an MP4.
    const struct {
        const RawMetadataProvider* provider;
        const char* file;
        MetadataContext context;
        bool taken;
    } cases[] = {
        {&sony, "A001.MXF", withMetadata, true},
        {&sony, "VENICE_A001.mxf", {}, true},
        {&sony, "A001.mxf", contextWith("Sony"), false},
        {&sony, "x-ocn.mov", {}, false},
        {&nikon, "A.NEV", {}, true},
        {&nikon, "A.mov", contextWith(std::nullopt, "N-RAW"), true},
        {&nikon, "A.mov", {}, false},
        {&prores, "A.mov", contextWith(std::nullopt, "ProRes RAW HQ"), true},
        {&prores, "A.mp4", contextWith(std::nullopt, "ProRes RAW"), false},
        {&zorv, "A.cvr", {}, true},
        {&zorv, "A.mov", contextWith("ZORV"), true},
        {&zorv, "A.mxf", proresClip, false},
        {&zorv, "A.mov", {}, false},
        {&red, "A.R3D", {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.provider->canHandle(c.file, c.context), c.taken) << c.provider->id() << " " << c.file;
}

TEST(BlackmagicRAWMetadataProviderTest, WithoutTheFrameworkOnlyAWarning) {
    kbtest::TempDir dir;
    BlackmagicRAWAdapter::Environment env;
    // Both folders lie in the temporary directory and do not exist yet, so the provider finds no
    // framework at first.
    env.resourcesFolder = dir / "Resources";
    env.installedSdkRoot = dir / "none";
    const BlackmagicRAWMetadataProvider provider{BlackmagicRAWAdapter(env)};
    EXPECT_EQ(provider.availabilityStatus(), SDKAvailabilityStatus::notInstalled);
    // The claim does not depend on availability; a provider without its SDK still takes the file,
    // and its record then carries the warning.
    EXPECT_TRUE(provider.canHandle("A.BRAW", {}));
    const RawSDKMetadata record = provider.extractRawMetadata(dir / "A.braw");
    EXPECT_EQ(record.providerID, "blackmagic-braw");
    EXPECT_EQ(
        record.warnings,
        std::vector<std::string>{"Blackmagic RAW SDK not available; using container/ExifTool metadata only"});

    // The folder appears after the provider was built, and the same provider then reports
    // installed, so availability is looked up when asked and not fixed at construction. An empty
    // folder of the right name is enough for that status.
    std::filesystem::create_directories(dir / "Resources" / "Blackmagic RAW Mac" / "Libraries" /
                                        "BlackmagicRawAPI.framework");
    EXPECT_EQ(provider.availabilityStatus(), SDKAvailabilityStatus::installed);
    // Installed does not mean readable: the framework folder is empty and A.braw was never
    // written, so the record carries a different warning, which names the file without its folder.
    EXPECT_EQ(provider.extractRawMetadata(dir / "A.braw").warnings,
              std::vector<std::string>{"Blackmagic RAW SDK returned no metadata for A.braw"});
}
