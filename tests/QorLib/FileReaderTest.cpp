// FileReader and FileWriter: state after opens, short reads, seeks, failed writes and their texts.
#include "Input/FileReader.h"
#include "ErrorCapture.h"
#include "FileSizeLimit.h"
#include "Output/FileWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QorLib;
using QorLib::Input::FileReader;
using QorLib::Output::FileWriter;
using QorLib::Testing::catchError;

namespace {

// Views the string's own characters without copying them. The length asked of a read is therefore
// the string's current size, so each test sizes its string first, and the string must neither be
// resized nor destroyed while the span is in use.
span<char> buf(std::string& s) {
    return {s.data(), s.size()};
}

// A failed open in the constructor does not throw. The reader stays closed, converts to false and
// keeps the cause in lastError(), which is where callers have to look for it.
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
    // Asks for 10 bytes of a 4-byte file: gcount() gives the 4 that arrived and eof() is set, yet
    // the reader still converts to true. Reaching the end is no failure, so a caller that needs
    // the full length has to compare gcount().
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
    // The offset is added to the end, so stepping back takes a negative number: 10 - 4 = 6, and
    // the next two bytes are "67".
    reader.seekg(-4, SeekDir::End);
    EXPECT_EQ(reader.tellg(), 6);
    std::string two(2, '\0');
    reader.read(buf(two));
    EXPECT_EQ(two, "67");
    // The file on disk now has 13 bytes, but size() keeps answering 10. Code that follows a
    // growing file can't learn its new length from an open reader.
    kbtest::writeFile(path, "0123456789abc");
    EXPECT_EQ(reader.size(), 10u);
}

TEST(FileReaderTest, UseWhileClosedAndSecondOpenThrowInvalidState) {
    FileReader closed;
    std::string data(1, '\0');
    // Using a reader that was never opened is a caller's mistake and throws, unlike a failed open,
    // which is only recorded.
    const ErrorValue readError = catchError([&] { closed.read(buf(data)); });
    EXPECT_EQ(readError.errorCode(), ErrorCode::INVALID_STATE);
    // The text ends in a space because the stored open error is appended there. Here nothing was
    // opened, so nothing follows; the writer's counterpart further down shows the full form.
    EXPECT_STREQ(readError.msg(), "Can't read, file not open. ");
    EXPECT_STREQ(catchError([&] { closed.seekg(0); }).msg(), "Can't seekg, file not open. ");
    // Asking for the position is the exception among the calls on a closed reader: it answers -1
    // instead of throwing.
    EXPECT_EQ(closed.tellg(), -1);

    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "a.bin", "x");
    FileReader reader(path.string());
    // Opening again is refused even for the very path that is already open.
    const ErrorValue again = catchError([&] { reader.open(path.string()); });
    EXPECT_EQ(again.errorCode(), ErrorCode::INVALID_STATE);
    EXPECT_EQ(std::string(again.msg()), "FileReader is already open with '" + path.string() + "'.");
}

TEST(FileWriterTest, OpenTruncatesAndEmptyWriteStaysGood) {
    kbtest::TempDir dir;
    const auto path = kbtest::writeFile(dir / "old.bin", "previous content");
    FileWriter writer(path.string());
    ASSERT_TRUE(writer.good());
    // Checked while the writer is still open and before any write: opening alone has already
    // removed the old content.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // An empty span has no bytes and possibly a null pointer; a write of it must not count as a
    // short or failed write.
    writer.write({});
    EXPECT_TRUE(writer.good());
    // Writes chain because each call returns the writer. Seeking to 1 and writing one byte
    // replaces only the "b" of "abc", and the bytes behind it stay.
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
    // Seeking to 2 leaves "01" in place and lets "head" overwrite "23", which shows that the parts
    // start at the current position and not at the end of the file.
    writer.write({"0123", 4}).seekp(2).writeParts(parts);
    EXPECT_TRUE(writer.good());
    writer.close();
    EXPECT_EQ(kbtest::readFile(path), "01head" + big + "tail");

    // Linux lets /dev/full be opened but fails each write to it with "No space left on device", so
    // the error path of a multi-part write runs without filling a disk.
    FileWriter full("/dev/full");
    full.writeParts(parts);
    EXPECT_FALSE(full.good());
    EXPECT_EQ(std::string(full.lastError().msg()), "FileWriter '/dev/full': No space left on device");
}

// A range of another file lands at the current position whether the kernel copies it (same file system)
// or our buffer does (tmpfs to the test folder); a source shorter than the range
// fails the writer with a text that says so instead of leaving a short file that looks complete.
TEST(FileWriterTest, RangesOfAnotherFileAreCopiedIntoPlace) {
    kbtest::TempDir dir;
    std::string source(3'000'000, '\0');
    // The pattern repeats every 251 bytes, a prime, so data shifted by a whole block can't match
    // by chance: 4096 % 251 is 80, not 0.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 % 251);
    struct Case {
        const char* name;
        std::filesystem::path folder;
    };
    std::vector<Case> cases{{"same file system", dir.path()}};
    if (std::filesystem::is_directory("/dev/shm"))
        cases.push_back({"other file system", "/dev/shm"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id in the name keeps test processes running at the same time from
        // overwriting each other's source, as /dev/shm is shared by them all.
        const auto from =
            kbtest::writeFile(c.folder / ("kb_range_source_" + std::to_string(::getpid())), source);
        const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto to = dir / "copy.bin";
        FileWriter writer(to.string());
        // Takes 2,500,000 bytes from offset 5 of the source and puts them at position 2, so the
        // "23" written before is replaced and "01" stays.
        writer.write({"0123", 4}).seekp(2).copyRange({fd, 5, 2'500'000});
        EXPECT_TRUE(writer.good()) << writer.lastError().msg();
        // A range of length 0 adds nothing and leaves the writer good. Each range names its own
        // source offset, so the last 3 bytes can follow directly without seeking the descriptor.
        writer.copyRange({fd, 0, 0}).write({"tail", 4}).copyRange({fd, source.size() - 3, 3});
        EXPECT_TRUE(writer.good());

        // Starts 10 bytes before the end at 2,999,990 and asks for 20, so the source runs out
        // halfway.
        writer.copyRange({fd, source.size() - 10, 20});
        EXPECT_FALSE(writer.good());
        EXPECT_EQ(std::string(writer.lastError().msg()),
                  "FileWriter '" + to.string() + "': the source ended 10 bytes short of the 20 bytes at " +
                      std::to_string(source.size() - 10) + " to copy");
        writer.close();
        ::close(fd);
        // The source may lie in /dev/shm, which the temporary folder's cleanup does not reach.
        std::filesystem::remove(from);
        // The 10 bytes that could be copied before the failure remain at the end: a failed copy is
        // not rolled back, only reported.
        EXPECT_EQ(kbtest::readFile(to), "01" + source.substr(5, 2'500'000) + "tail" +
                                            source.substr(source.size() - 3) +
                                            source.substr(source.size() - 10));
    }

    FileWriter writer((dir / "bad.bin").string());
    writer.copyRange({-1, 0, 10});
    EXPECT_FALSE(writer.good());
    EXPECT_EQ(std::string(writer.lastError().msg()),
              "FileWriter '" + (dir / "bad.bin").string() + "': Bad file descriptor");
}

// Zeros past the end are allocated, not left as a hole, on the test folder's file system and on tmpfs; zeros
// over bytes the file holds replace them (allocating that space again would keep them); a device without
// allocation takes them written; a full device and a file-size limit fail the writer with the cause.
TEST(FileWriterTest, ZerosReplaceWhatTheyCoverAndExtendTheFileAllocated) {
    kbtest::TempDir dir;
    const std::size_t run = 3'000'000;
    std::vector<std::filesystem::path> folders{dir.path()};
    if (std::filesystem::is_directory("/dev/shm"))
        folders.push_back("/dev/shm");
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        const auto path = folder / ("kb_zeros_" + std::to_string(::getpid()) + ".bin");
        FileWriter writer(path.string());
        // The first run covers "cdef" inside the 8 bytes. The seek to the end is then needed,
        // since the position after it is 6 and the second run would otherwise start on "gh".
        writer.write({"abcdefgh", 8}).seekp(2).writeZeros(4).seekp(0, SeekDir::End).writeZeros(run);
        writer.write({"tail", 4});
        EXPECT_TRUE(writer.good()) << writer.lastError().msg();
        writer.writeZeros(0);
        EXPECT_TRUE(writer.good());
        writer.close();
        // The explicit length 8 is needed because the literal holds zero bytes; without it the
        // string would stop after "ab".
        EXPECT_EQ(kbtest::readFile(path), std::string("ab\0\0\0\0gh", 8) + std::string(run, '\0') + "tail");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // st_blocks counts units of 512 bytes, whatever the file system's block size. 3,000,000
        // bytes need at least 5,860 of them, while a file extended by a hole would have the right
        // length but hardly any blocks.
        EXPECT_GE(static_cast<std::uint64_t>(status.st_blocks) * 512, run);
        std::filesystem::remove(path);
    }

    FileWriter null("/dev/null");
    null.writeZeros(run);
    EXPECT_TRUE(null.good()) << null.lastError().msg();
    FileWriter full("/dev/full");
    full.writeZeros(run);
    EXPECT_FALSE(full.good());
    EXPECT_EQ(std::string(full.lastError().msg()), "FileWriter '/dev/full': No space left on device");

    const auto limited = dir / "limited.bin";
    FileWriter writer(limited.string());
    {
        // 1 MiB is less than the 3,000,000 zeros asked for. The inner braces end the limit
        // object's life right after the one write that has to hit it.
        const kbtest::FileSizeLimit limit(1 << 20);
        writer.write({"head", 4}).writeZeros(run);
    }
    EXPECT_FALSE(writer.good());
    EXPECT_EQ(std::string(writer.lastError().msg()), "FileWriter '" + limited.string() + "': File too large");
    writer.close();
    // Only an upper bound is checked, because how much of the run reached the file before the
    // refusal is not fixed.
    EXPECT_LE(std::filesystem::file_size(limited), std::uintmax_t{1} << 20);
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
    // The refusal has to come before the second path is touched: opening creates or empties a
    // file, so a later check would already have changed the disk.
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
    // A write to a writer whose open failed throws INVALID_STATE and carries the original open
    // error along, so the real cause is not lost to a caller who never asked lastError().
    EXPECT_EQ(std::string(writeError.msg()),
              "Can't write, file not open. FileWriter '" + nowhere + "': No such file or directory");

    // A full disk: the write fails and says why.
    FileWriter full("/dev/full");
    ASSERT_TRUE(full.isOpen());
    // No exception here, unlike the closed writer above: a failing write on an open file is kept
    // in the writer with FILE_IO_ERROR, and the caller must test good().
    full.write({"data", 4});
    EXPECT_FALSE(full.good());
    EXPECT_EQ(full.lastError().errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_EQ(std::string(full.lastError().msg()), "FileWriter '/dev/full': No space left on device");
}

} // namespace
