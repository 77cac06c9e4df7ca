// CSV and JSON metadata writers: the converter overload each write uses, the string limit, and
// files that cannot be created or written.
#include "ErrorCapture.h"
#include "Metadata/CsvMetadataConverter.h"
#include "Metadata/JsonMetadataConverter.h"
#include "Output/CsvMetadataWriter.h"
#include "Output/JsonMetadataWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace QorLib;
using namespace QorLib::Output;
using QorLib::Testing::catchError;

namespace {

// The empty sets must be added before sensorDevice is dereferenced. The sensor name is well over
// the limit of 8 used below, while "25/1" stays under it.
StaticMetadata longTexts() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.sensorDevice->sensorName = "SENVA III S3Z long sensor name";
    m.clipInfo.clipCreationTime = "2024-03-05T14:07:09.000Z";
    m.projectRate.timebase = "25/1";
    return m;
}

TEST(JsonMetadataWriterTest, LimitBelowFourIsRefusedAndKeepsTheSetting) {
    JsonMetadataWriter writer;
    const ErrorValue error = catchError([&] { writer.configureMaxStringValueSize(3); });
    EXPECT_EQ(error.errorCode(), ErrorCode::JSON_ERROR);
    EXPECT_STREQ(error.msg(), "Max string size for JSON values must be at least '4'");
    // Writing without a limit must still match the converter's default output, which shows that
    // the refused 3 was not stored. The accepted 4 comes last because it does change the setting.
    const auto m = longTexts();
    std::ostringstream unlimited;
    writer.write(unlimited, m);
    EXPECT_EQ(unlimited.str(), JsonMetadataConverter::toJson(m));
    EXPECT_NO_THROW(writer.configureMaxStringValueSize(4));
}

TEST(JsonMetadataWriterTest, OnlyTheDocumentsWithStaticMetadataAreShortened) {
    kbtest::TempDir dir;
    JsonMetadataWriter writer;
    writer.configureMaxStringValueSize(8);
    const auto m = longTexts();
    std::vector<DynamicMetadata> frames(2);
    for (auto& frame : frames)
        addEmptyCaptureSets(frame);
    frames[1].frameNo = 1;
    frames[0].sensorState->exposureTime = "1/48 exposure written long";
    // The view only points into frames, so the vector must not be resized while the view is in
    // use.
    const span<const DynamicMetadata> view(frames);

    writer.write((dir / "all.json").string(), m, view);
    writer.write((dir / "static.json").string(), m);
    writer.write((dir / "frames.json").string(), view, m.zorvJsonHeader);
    EXPECT_EQ(kbtest::readFile(dir / "all.json"), JsonMetadataConverter::toJson(m, view, 8));
    EXPECT_EQ(kbtest::readFile(dir / "static.json"), JsonMetadataConverter::toJson(m, 8));
    // The expected text is built without the limit of 8: a document of frames alone keeps its
    // strings whole.
    EXPECT_EQ(kbtest::readFile(dir / "frames.json"), JsonMetadataConverter::toJson(view, m.zorvJsonHeader));
    // These two literal checks are needed because comparing writer and converter would also pass
    // if both ignored the limit. A limit of 8 keeps the first four and last four characters around
    // the marker, "SENV[...]name", so the result is longer than 8.
    EXPECT_NE(kbtest::readFile(dir / "static.json").find("SENV[...]name"), std::string::npos);
    EXPECT_NE(kbtest::readFile(dir / "frames.json").find("1/48 exposure written long"), std::string::npos);

    std::ostringstream stream;
    writer.write(stream, view, m.zorvJsonHeader);
    EXPECT_EQ(stream.str(), kbtest::readFile(dir / "frames.json"));
}

// The IMetadataWriter interface passes a JSON header with the frames, but CSV has no place for it.
// Two different headers are passed, and both times the text must equal toCsv(view), which takes no
// header.
TEST(CsvMetadataWriterTest, WritesTheConvertersTextAndIgnoresTheHeader) {
    kbtest::TempDir dir;
    CsvMetadataWriter writer;
    const auto m = longTexts();
    std::vector<DynamicMetadata> frames(3);
    const span<const DynamicMetadata> view(frames);
    writer.write((dir / "all.csv").string(), m, view);
    writer.write((dir / "static.csv").string(), m);
    IoFormat::ZorvJsonHeader other;
    other.software = "something else";
    writer.write((dir / "frames.csv").string(), view, other);
    EXPECT_EQ(kbtest::readFile(dir / "all.csv"), CsvMetadataConverter::toCsv(m, view));
    EXPECT_EQ(kbtest::readFile(dir / "static.csv"), CsvMetadataConverter::toCsv(m));
    EXPECT_EQ(kbtest::readFile(dir / "frames.csv"), CsvMetadataConverter::toCsv(view));
    std::ostringstream stream;
    writer.write(stream, view, m.zorvJsonHeader);
    EXPECT_EQ(stream.str(), CsvMetadataConverter::toCsv(view));
}

TEST(MetadataWritersTest, UnwritableFilesAreErrors) {
    kbtest::TempDir dir;
    // The directory "no" is never created, so opening the file fails and the message ends with the
    // system's text for a missing path.
    const std::string missing = (dir / "no" / "meta.json").string();
    for (IMetadataWriter* writer :
         std::initializer_list<IMetadataWriter*>{new JsonMetadataWriter, new CsvMetadataWriter}) {
        // Both writers are allocated before the first pass; each pass takes ownership of its own
        // and deletes it through the interface at the end.
        std::unique_ptr<IMetadataWriter> owner(writer);
        const ErrorValue error = catchError([&] { writer->write(missing, StaticMetadata{}); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_STATE);
        EXPECT_EQ(std::string(error.msg()),
                  "Can't write, file not open. FileWriter '" + missing + "': No such file or directory");
        // A full disk is a failure too, never a cut document reported as written.
        const ErrorValue full = catchError([&] { writer->write("/dev/full", StaticMetadata{}); });
        // Opening /dev/full, a Linux device, succeeds and only writing fails, hence a different
        // code from the missing directory. A short document can sit in the stream's buffer, so the
        // error may not show until the flush or close.
        EXPECT_EQ(full.errorCode(), ErrorCode::FILE_IO_ERROR);
    }
}

} // namespace
