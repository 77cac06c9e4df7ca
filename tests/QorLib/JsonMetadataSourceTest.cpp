// JsonMetadataSource over a written metadata document: folders, frames by position, and the
// static-required and read-dynamic switches.
#include "Input/JsonMetadataSource.h"
#include "ErrorCapture.h"
#include "Metadata/JsonMetadataConverter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace QorLib;
using QorLib::Input::JsonMetadataSource;
using QorLib::Testing::catchError;

namespace {

StaticMetadata clipMetadata() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.zorvJsonHeader = {"2026-12-16T10:00:00Z",
                        "https://schemas.zorv.example/x",
                        "A001C003.mxf",
                        "Linux",
                        "qor-cmd",
                        "1.2.3"};
    m.sensorDevice->sensorName = "SENVA IV";
    m.projectRate = {false, "25/1"};
    return m;
}

std::vector<DynamicMetadata> framesFrom(std::int64_t first, int count) {
    std::vector<DynamicMetadata> frames(count);
    for (int i = 0; i < count; ++i)
        frames[i].frameNo = first + i;
    return frames;
}

TEST(JsonMetadataSourceTest, FolderOrFileAndFramesByPosition) {
    kbtest::TempDir dir;
    const auto m = clipMetadata();
    const auto frames = framesFrom(100, 3);
    const std::string text = JsonMetadataConverter::toJson(m, frames);
    kbtest::writeFile(dir / "dump" / "metadata.json", text);
    kbtest::writeFile(dir / "any-name.txt", text);
    for (const auto& path : {dir / "dump", dir / "any-name.txt"}) {
        JsonMetadataSource source(path.string(), true, true);
        EXPECT_TRUE(source.hasStaticMetadata());
        StaticMetadata read;
        source.staticMetadata(read);
        EXPECT_EQ(read, m);
        EXPECT_EQ(source.dynamicMetadataCount(), 3u);
        EXPECT_EQ(source.dynamicMetadata(), frames);
        DynamicMetadata first;
        source.dynamicMetadata(0, first);
        EXPECT_EQ(first.frameNo, 100); // position 0 keeps its own number
        const ErrorValue error = catchError([&] { source.dynamicMetadata(3, first); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_VALUE);
        EXPECT_STREQ(error.msg(), "Frame number not found");
    }
    JsonMetadataSource staticOnly((dir / "dump").string(), false, true);
    EXPECT_EQ(staticOnly.dynamicMetadataCount(), 0u);
    DynamicMetadata out;
    EXPECT_STREQ(catchError([&] { staticOnly.dynamicMetadata(0, out); }).msg(), "Frame number not found");
}

TEST(JsonMetadataSourceTest, InvalidClipPartFailsOnlyWhenRequired) {
    kbtest::TempDir dir;
    auto document = nlohmann::json::parse(JsonMetadataConverter::toJson(clipMetadata()));
    document["clipBasedMetadataSets"][0]["metadataSetPayload"] = 42;
    const auto path = kbtest::writeFile(dir / "bad.json", document.dump());

    EXPECT_EQ(catchError([&] { JsonMetadataSource(path.string(), false, true); }).errorCode(),
              ErrorCode::INVALID_FORMAT);
    JsonMetadataSource lenient(path.string(), false, false);
    EXPECT_FALSE(lenient.hasStaticMetadata());
    StaticMetadata out;
    const ErrorValue error = catchError([&] { lenient.staticMetadata(out); });
    EXPECT_EQ(error.errorCode(), ErrorCode::NOT_FOUND);
    EXPECT_STREQ(error.msg(), "JSON metadata source has no static metadata");
}

TEST(JsonMetadataSourceTest, MissingFileNamesTheFile) {
    kbtest::TempDir dir;
    const ErrorValue error = catchError([&] { JsonMetadataSource((dir / "nothing").string(), true, true); });
    EXPECT_EQ(error.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_NE(std::string(error.msg()).find("nothing"), std::string::npos);
}

} // namespace
