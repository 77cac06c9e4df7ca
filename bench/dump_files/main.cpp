// Writes a clip of 2000 frames (a 64 KiB picture and two 4 KiB audio channels each) as a dump
// directory and reads it back, next to a plain open/write/close (and open/read/close) of the same
// files; prints files/s of both and their ratio, and exits non-zero when the dump does not read back.
#include "HostMemBlock.h"
#include "QorCmd/DumpReader.h"
#include "QorCmd/DumpWriter.h"

#include "support/BenchReport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace QorLib;
namespace fs = std::filesystem;

namespace {

// Times four passes under one temporary directory: the dump writer, a plain writer, the dump
// reader and a plain reader. The write passes have to come first, because the read passes consume
// the files they leave on disk. Both sides get the same picture and audio bytes. The read passes
// also share their buffers, so the dump is compared with its source before the plain read
// overwrites them. The plain helpers abort on a failed open or a short transfer, while a mismatch
// in the dump clears a flag that becomes the exit code.
constexpr std::uint64_t kFrames = 2000;
constexpr std::size_t kImageBytes = 64 * 1024, kAudioBytes = 4 * 1024, kChannels = 2;

// Pads the frame number to seven digits, so frame 12 becomes frame0000012.bin.
std::string frameName(std::uint64_t f) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%07llu.bin", static_cast<unsigned long long>(f));
    return name;
}

void plainWrite(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

// Reads as many bytes as the buffer already holds, so the caller must size it beforehand; a
// shorter file aborts the run.
void plainRead(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path root = fs::temp_directory_path() / ("bench_dump_" + std::to_string(getpid()));
    const fs::path ours = root / "ours", peer = root / "peer";
    // O_CREAT makes files but not directories, so the track folders must exist before the first
    // plainWrite.
    for (const char* track : {"video_track00", "audio_track00", "audio_track01"})
        fs::create_directories(peer / track);
    fs::create_directories(ours);

    std::vector<std::uint8_t> image(kImageBytes), audio(kAudioBytes);
    // The shifted term breaks the 256-byte period of the product: byte 0 is 0 but byte 512 is 1,
    // so a picture read back 512 bytes off would not match.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<std::uint8_t>(i * 7);
    const auto block = std::make_shared<const HostMemBlock>(image.data(), image.size());
    // Both channels view the one audio vector, which has to stay alive and unchanged through every
    // push.
    const std::vector<span<const std::uint8_t>> spans(kChannels, span<const std::uint8_t>(audio));
    StaticMetadata m;
    m.audio = Recording::Audio{};
    m.audio->audioChannels = kChannels;
    const double files = double(kFrames) * (1 + kChannels);

    // Construction, open and close are inside the timed run, so the cost per dump counts along
    // with the cost per frame.
    const double writeOurs = kbbench::bestSeconds(runs, [&] {
        Output::DumpWriter writer(ours.string());
        writer.configureOutput(false, false, true, true, false, false);
        writer.open(m);
        for (std::uint64_t f = 0; f < kFrames; ++f)
            writer.push(f, block, spans, DynamicMetadata{}, m);
        writer.close();
    });
    const double writePeer = kbbench::bestSeconds(runs, [&] {
        for (std::uint64_t f = 0; f < kFrames; ++f) {
            const std::string name = frameName(f);
            plainWrite(peer / "video_track00" / name, image);
            plainWrite(peer / "audio_track00" / name, audio);
            plainWrite(peer / "audio_track01" / name, audio);
        }
    });
    kbbench::reportRate("dump write", "ours", writeOurs, "plain files", writePeer, files, "files");

    bool ok = true;
    std::vector<std::uint8_t> imageBack(kImageBytes), left(kAudioBytes), right(kAudioBytes);
    const double readOurs = kbbench::bestSeconds(runs, [&] {
        Input::DumpReader reader(ours.string());
        ok = ok && reader.frameCount() == kFrames && reader.audioTrackCount() == kChannels;
        std::vector<span<std::uint8_t>> buffers = {left, right};
        // A wrong frame or track count has already cleared ok here, so no frame is requested from
        // a dump of the wrong shape.
        for (std::uint64_t f = 0; f < kFrames && ok; ++f) {
            reader.imageData(f, imageBack);
            reader.audioData(f, buffers);
        }
        // Runs after the loop, on the bytes that the last frame left in the buffers.
        ok = ok && imageBack == image && left == audio && right == audio;
    });
    const double readPeer = kbbench::bestSeconds(runs, [&] {
        for (std::uint64_t f = 0; f < kFrames; ++f) {
            const std::string name = frameName(f);
            plainRead(peer / "video_track00" / name, imageBack);
            plainRead(peer / "audio_track00" / name, left);
            plainRead(peer / "audio_track01" / name, right);
        }
    });
    kbbench::reportRate("dump read", "ours", readOurs, "plain files", readPeer, files, "files");

    fs::remove_all(root);
    if (!ok)
        std::fprintf(stderr, "dump read back does not match what was written\n");
    return ok ? 0 : 1;
}
