// FileReader and FileWriter: state after opens, short reads, seeks, failed writes and their texts.
#include "Input/FileReader.h"
#include "ErrorCapture.h"
#include "Output/FileWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QorLib;
using QorLib::Input::FileReader;
using QorLib::Output::FileWriter;
using QorLib::Testing::catchError;

namespace {

span<char> buf(std::string& s) {
    return {s.data(), s.size()};
}

TEST(FileReaderTest, MissingPathFailsWithoutThrowing) {
    kbtest::TempDir dir;
    const std::string path = (dir / "missing.bin").string();
    FileReader reader(path);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(static_cast<bool>(reader));
    const Result error = reader.lastError();
    EXPECT_EQ(error.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_EQ(std::string(error.msg()), "FileReader '" + path + "': No such file or directory");
}

TEST(FileReaderTest, ShortReadIsEndOfFileAndSeeksClearIt) {
    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "four.bin", "abcd");
    FileReader reader(path.string());
    ASSERT_TRUE(reader.good());
    EXPECT_EQ(reader.size(), 4u);
    std::string data(10, '\0');
    reader.read(buf(data));
    EXPECT_EQ(reader.gcount(), 4u);
    EXPECT_TRUE(reader.eof());
    EXPECT_TRUE(static_cast<bool>(reader));
    EXPECT_EQ(data.substr(0, 4), "abcd");
    reader.seekg(0);
    EXPECT_TRUE(reader.good());
}

TEST(FileReaderTest, SeekFromEndAndSizeFixedAtOpen) {
    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "ten.bin", "0123456789");
    FileReader reader(path.string());
    reader.seekg(-4, SeekDir::End);
    EXPECT_EQ(reader.tellg(), 6);
    std::string two(2, '\0');
    reader.read(buf(two));
    EXPECT_EQ(two, "67");
    kbtest::writeFile(path, "0123456789abc");
    EXPECT_EQ(reader.size(), 10u);
}

TEST(FileReaderTest, UseWhileClosedAndSecondOpenThrowInvalidState) {
    FileReader closed;
    std::string data(1, '\0');
    const ErrorValue readError = catchError([&] { closed.read(buf(data)); });
    EXPECT_EQ(readError.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_STREQ(readError.msg(), "Can't read, file not open. ");
    EXPECT_STREQ(catchError([&] { closed.seekg(0); }).msg(), "Can't seekg, file not open. ");
    EXPECT_EQ(closed.tellg(), -1);

    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "a.bin", "x");
    FileReader reader(path.string());
    const ErrorValue again = catchError([&] { reader.open(path.string()); });
    EXPECT_EQ(again.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_EQ(std::string(again.msg()), "FileReader is already open with '" + path.string() + "'.");
}

TEST(FileWriterTest, OpenTruncatesAndEmptyWriteStaysGood) {
    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "old.bin", "previous content");
    FileWriter writer(path.string());
    ASSERT_TRUE(writer.good());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    writer.write({});
    EXPECT_TRUE(writer.good());
    writer.write({"abc", 3}).seekp(1).write({"X", 1});
    writer.close();
    EXPECT_EQ(kbtest::readFile(path), "aXc");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);
}

// Parts go to the file one after the other at the current position, empty ones and all, as one write.
TEST(FileWriterTest, PartsAreWrittenInOrder) {
    kbtest::TempDir dir;
    const auto path = dir / "parts.bin";
    FileWriter writer(path.string());
    const std::string big(300000, 'b');
    const QorLib::span<const char> parts[] = {{"head", 4}, {}, {big.data(), big.size()}, {"tail", 4}};
    writer.write({"0123", 4}).seekp(2).writeParts(parts);
    EXPECT_TRUE(writer.good());
    writer.close();
    EXPECT_EQ(kbtest::readFile(path), "01head" + big + "tail");

    FileWriter full("/dev/full");
    full.writeParts(parts);
    EXPECT_FALSE(full.good());
    EXPECT_EQ(std::string(full.lastError().msg()), "FileWriter '/dev/full': No space left on device");
}

TEST(FileWriterTest, SecondOpenThrowsAndKeepsTheFirstFile) {
    kbtest::TempDir dir;
    FileWriter writer((dir / "first.bin").string());
    writer.write({"12", 2});
    const ErrorValue error = catchError([&] { writer.open((dir / "second.bin").string()); });
    EXPECT_EQ(std::string(error.msg()),
              "FileWriter is already open with '" + (dir / "first.bin").string() + "'.");
    EXPECT_TRUE(writer.isOpen());
    EXPECT_EQ(writer.filepath(), (dir / "first.bin").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "second.bin"));
}

TEST(FileWriterTest, FailuresAreReportedWithThePathAndTheFailingCallsError) {
    kbtest::TempDir dir;
    const std::string nowhere = (dir / "no" / "such" / "dir.bin").string();
    FileWriter missing(nowhere);
    EXPECT_FALSE(missing.good());
    EXPECT_EQ(std::string(missing.lastError().msg()),
              "FileWriter '" + nowhere + "': No such file or directory");
    const ErrorValue writeError = catchError([&] { missing.write({"x", 1}); });
    EXPECT_EQ(writeError.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_EQ(std::string(writeError.msg()),
              "Can't write, file not open. FileWriter '" + nowhere + "': No such file or directory");

    // A full disk: the write fails and says why.
    FileWriter full("/dev/full");
    ASSERT_TRUE(full.isOpen());
    full.write({"data", 4});
    EXPECT_FALSE(full.good());
    EXPECT_EQ(full.lastError().errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_EQ(std::string(full.lastError().msg()), "FileWriter '/dev/full': No space left on device");
}

} // namespace
