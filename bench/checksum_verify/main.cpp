// Verifies the frame checksums of a raw clip file (default 2 GiB, 4096 x 2160 16-bit frames) read
// from page cache, and times `cat` of the same file to /dev/null. Prints ours, cat and the ratio of
// their speeds; exits non-zero when the verification does not pass.
#include "Input/ChecksumVerification.h"
#include "Input/FileReader.h"
#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QorLib;

namespace {

// Writes a temporary file of generated frames, keeping the CRC-32 of each, then times its
// verification against cat reading the same file. RawFileSource hands validateChecksums() the kept
// checksums as frame metadata and the image bytes from the file, so a pass means that what was
// read matches what was written. The file is read once before the timed runs, and each side
// reports its best run. The temporary directory is removed before the result is printed.
constexpr std::uint64_t kFrameSize = 4096ull * 2160 * 2;

// Frames of one file, read with one FileReader straight into the caller's buffer, whole or in parts.
class RawFileSource : public Input::IClipSource {
public:
    // The checksum list also sets the frame count, so it needs one entry per frame of the file.
    RawFileSource(const std::string& path, std::vector<std::uint32_t> checksums)
        : m_path(path), m_reader(path), m_checksums(std::move(checksums)) {}

    void staticMetadata(StaticMetadata&) override {}
    std::vector<DynamicMetadata> dynamicMetadata() override { return {}; }
    void dynamicMetadata(std::uint64_t frame, DynamicMetadata& out) override {
        out = {};
        out.frameNo = static_cast<std::int64_t>(frame);
        out.checksumDynamic = Recording::ChecksumDynamic{m_checksums.at(frame), std::nullopt};
    }
    std::uint64_t dynamicMetadataCount() override { return m_checksums.size(); }
    bool hasStaticMetadata() override { return false; }
    std::uint16_t audioTrackCount() override { return 0; }
    void audioData(std::uint64_t, span<span<std::uint8_t>>) override {}
    void audioData(std::uint64_t, std::uint16_t, span<std::uint8_t>) override {}
    std::uint64_t audioDataSize(std::uint64_t, std::uint16_t) override { return 0; }
    AudioEssenceType audioEssenceType() override { return AudioEssenceType::None; }
    void imageData(std::uint64_t frame, span<std::uint8_t> data) override {
        // Frames lie back to back with no header: frame 2 starts at byte 2 * 17694720 = 35389440.
        m_reader.seekg(static_cast<std::int64_t>(frame * kFrameSize));
        m_reader.read({reinterpret_cast<char*>(data.data()), data.size()});
        // A failed read ends the program, so no time is reported for data that was not read.
        if (!m_reader.good())
            std::abort();
    }
    bool imageDataPart(std::uint64_t frame, std::uint64_t offset, span<std::uint8_t> data) override {
        m_reader.seekg(static_cast<std::int64_t>(frame * kFrameSize + offset));
        m_reader.read({reinterpret_cast<char*>(data.data()), data.size()});
        if (!m_reader.good())
            std::abort();
        return true;
    }
    std::uint64_t imageDataSize(std::uint64_t) override { return kFrameSize; }
    std::uint64_t frameCount() override { return m_checksums.size(); }
    ImageEssenceType imageEssenceType() override { return ImageEssenceType::ZorvRaw; }
    void frameData(std::uint64_t, span<std::uint8_t>, span<span<std::uint8_t>>, DynamicMetadata&) override {}
    std::string_view path() const override { return m_path; }

private:
    std::string m_path;
    Input::FileReader m_reader;
    std::vector<std::uint32_t> m_checksums;
};

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeCat(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"/bin/cat", path.c_str(), nullptr};
    // Taken before the spawn, so starting the process counts towards cat's time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/cat", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        std::abort();
    int status = 0;
    // The spawn can return while cat is still running, so its end is awaited before the clock is
    // read.
    waitpid(pid, &status, 0);
    const double took = seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t bytes = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2048) << 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Whole frames only, and at least one: the default 2048 MiB, 2147483648 / 17694720, gives 121
    // frames or 2141061120 bytes.
    const std::uint64_t frames = std::max<std::uint64_t>(1, bytes / kFrameSize);
    const auto dir = std::filesystem::temp_directory_path() / ("bench_checksum_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "clip.raw").string();

    std::vector<std::uint32_t> checksums;
    {
        std::vector<std::uint8_t> frame(kFrameSize);
        std::uint32_t x = 12345;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        for (std::uint64_t f = 0; f < frames; ++f) {
            // Changing one byte in 64 is cheap and still makes the frames differ, as x runs on
            // from frame to frame; the other bytes stay 0.
            for (std::size_t i = 0; i < frame.size(); i += 64) {
                x = x * 1103515245u + 12345u;
                frame[i] = static_cast<std::uint8_t>(x >> 16);
            }
            checksums.push_back(Input::calculateCrc32(frame, 0));
            std::fwrite(frame.data(), 1, frame.size(), out);
        }
        // Closing flushes the last buffered bytes, which cat and the reader need to find in the
        // file.
        std::fclose(out);
    }
    const double size = static_cast<double>(frames * kFrameSize);
    timeCat(path); // into page cache

    bool passed = true;
    double bestOurs = 1e30, bestCat = 1e30;
    for (int r = 0; r < runs; ++r) {
        bestCat = std::min(bestCat, timeCat(path));
        // Built before the clock starts, so opening the file and copying the checksums are not
        // timed.
        RawFileSource source(path, checksums);
        Input::FrameDiffMap diffs;
        const auto start = std::chrono::steady_clock::now();
        const auto result = Input::validateChecksums(source, diffs);
        bestOurs = std::min(bestOurs, seconds(start));
        // Both results must hold in each run; one failure keeps passed false to the end.
        passed = passed && result.first && result.second;
    }
    std::filesystem::remove_all(dir);
    // The size is printed in units of 2^20 bytes but the speeds in 10^9: 2141061120 bytes show as
    // 2042 MiB, and reading them in 0.5 s as 4.28 GB/s.
    std::printf("checksum verification of %.0f MiB (%llu frames), best of %d: ours %.2f GB/s, cat %.2f GB/s, "
                "%s%s\n",
                size / (1 << 20), static_cast<unsigned long long>(frames), runs, size / bestOurs / 1e9,
                size / bestCat / 1e9, kbbench::ratioText(bestOurs, bestCat).c_str(),
                passed ? "" : " (VERIFICATION FAILED)");
    return passed ? 0 : 1;
}
