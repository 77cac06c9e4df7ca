// Reads the sound of every frame of two camera QuickTime clips (one chunk per frame, 4 mono tracks),
// the second ten times as long, and prints the per-frame cost of each next to reading the same
// bytes raw. Linear reading keeps the per-frame cost flat across the two lengths.
#include "Input/QuicktimeSource.h"
#include "MovBuilder.h"
#include "support/BenchReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace kbtest::qt;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
    double oursPerFrame = 0;
    double rawPerFrame = 0;
    bool correct = true;
};

Figures run(std::uint32_t frames, const std::filesystem::path& path) {
    MovBuilder builder;
    builder.frames = frames;
    builder.pictureSize = 64;
    for (int t = 0; t < 4; ++t) {
        MovSound sound;
        sound.channels = 1;
        sound.bits = 16;
        sound.samplesPerChunk = 1920;
        builder.sounds.push_back(sound);
    }
    builder.write(path);
    Figures figures;
    {
        QorLib::Input::QuicktimeSource source(path.string());
        std::vector<std::vector<std::uint8_t>> channels(4, std::vector<std::uint8_t>(3840));
        std::vector<QorLib::span<std::uint8_t>> spans(channels.begin(), channels.end());
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t f = 0; f < frames; ++f) {
            source.audioData(f, spans);
            if (f % 997 == 0)
                for (std::size_t t = 0; t < 4; ++t)
                    figures.correct =
                        figures.correct && channels[t][2] == soundByte(t, f * 1920ull + 1, 0, 0);
        }
        figures.oursPerFrame = seconds(start) / frames;
    }
    // The same bytes read raw: one pread per track and frame, from where the chunks lie.
    // ftyp (20), mdat header (8), pictures with their records, the timecode sample (4), then the sound.
    const std::uint64_t soundStart =
        20 + 8 + std::uint64_t(frames) * (builder.pictureSize + builder.recordAtomSize) + 4;
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<std::uint8_t> buffer(3840);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint64_t t = 0; t < 4; ++t)
            bytes += static_cast<std::uint64_t>(::pread(
                fd, buffer.data(), buffer.size(), static_cast<off_t>(soundStart + (t * frames + f) * 3840)));
    figures.correct = figures.correct && buffer[2] == soundByte(3, (frames - 1) * 1920ull + 1, 0, 0);
    figures.rawPerFrame = seconds(start) / frames;
    ::close(fd);
    figures.correct = figures.correct && bytes == 4ull * frames * 3840;
    std::filesystem::remove(path);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto dir = std::filesystem::temp_directory_path();
    const std::uint32_t lengths[] = {2500, 25000};
    bool correct = true;
    // Per length, the median of the rounds' per-frame costs, ours and the raw reads', lengths alternating
    // in order from round to round.
    std::vector<double> ours[2], raw[2];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int i = r % 2 == 0 ? k : 1 - k;
            const Figures f =
                run(lengths[i], dir / ("bench_quicktime_audio_" + std::to_string(::getpid()) + ".mov"));
            ours[i].push_back(f.oursPerFrame);
            raw[i].push_back(f.rawPerFrame);
            correct = correct && f.correct;
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    double perFrame[2], rawPerFrame[2];
    for (int i = 0; i < 2; ++i) {
        perFrame[i] = median(ours[i]);
        rawPerFrame[i] = median(raw[i]);
        std::printf(
            "quicktime audio, %u frames x 4 tracks, median of %d rounds: ours %.2f us/frame, raw pread "
            "%.2f us/frame, %s\n",
            lengths[i], rounds, perFrame[i] * 1e6, rawPerFrame[i] * 1e6,
            kbbench::ratioText(perFrame[i], rawPerFrame[i]).c_str());
    }
    // A per-frame cost that grows with the clip's length shows as growth beyond the raw reads' own (which
    // grow a little from the larger file alone).
    const double oursGrowth = perFrame[1] / perFrame[0], rawGrowth = rawPerFrame[1] / rawPerFrame[0];
    std::printf("per-frame cost, 10x longer clip / short clip: ours %.2f, raw pread %.2f, ours/peer %.2f "
                "(lower is better; about 1 means ours stays as flat as the raw reads)\n",
                oursGrowth, rawGrowth, oursGrowth / rawGrowth);
    if (!correct) {
        std::fprintf(stderr, "sound read back does not match what was written\n");
        return 1;
    }
    return 0;
}
