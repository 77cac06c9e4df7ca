// Without a GUI application the poster cannot draw text: it fails cleanly and the mock kit
// keeps an empty default preview instead of aborting.
#include "GenericRawKit/MockRawLibrary.h"
#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/RawPreviewPoster.h"
#include "GenericRawKit/RawRecordJson.h"

#include <gtest/gtest.h>

using namespace kb;

TEST(MockRawLibraryWithoutGui, PosterFailsAndPreviewIsEmpty) {
    try {
        RawPreviewPoster::makeJPEG("t", "s", "d", {}, 640, 360, 0.86);
        FAIL() << "expected a failure";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.code(), ImageFileError::Code::fileWriteUnknown);
    }
    MockRawLibrary mock("mockkit", "Mock", {"mxf"}, {}, RawLibraryAvailability::available, {});
    auto p = mock.generatePreview("/x.mxf", RawPreviewOptions{});
    EXPECT_TRUE(p.imageData.empty());
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.sourceLibrary, "mockkit");
}

TEST(RawKitError, DescriptionIsTheMessage) {
    for (auto kind :
         {RawKitError::Kind::unavailable, RawKitError::Kind::unsupportedFile, RawKitError::Kind::toolFailed})
        for (const char* message : {"", "sonyrawkit: rawtool not found"}) {
            RawKitError e(kind, message);
            EXPECT_EQ(e.errorDescription(), message);
            EXPECT_EQ(e.kind(), kind);
        }
    EXPECT_EQ(rawLibraryAvailabilityFromText("notInstalled"), RawLibraryAvailability::notInstalled);
    EXPECT_FALSE(rawLibraryAvailabilityFromText("NotInstalled"));
    EXPECT_EQ(toText(RawLibraryAvailability::disabledByUser), "disabledByUser");
    EXPECT_EQ(nlohmann::json(RawLibraryAvailability::failedToLoad), "failedToLoad");
    EXPECT_EQ(nlohmann::json("unsupportedPlatform").get<RawLibraryAvailability>(),
              RawLibraryAvailability::unsupportedPlatform);
    EXPECT_THROW(nlohmann::json("NotInstalled").get<RawLibraryAvailability>(), RawRecordDecodeError);
    EXPECT_THROW(nlohmann::json(1).get<RawLibraryAvailability>(), RawRecordDecodeError);
}
