// Raw frame-sequence reading through the clip source: every frame's picture and dynamic metadata from
// CvrSource::frameData (one open, the 4 KiB header and the picture per frame), next to
// the same process opening and reading every frame file whole into memory (the peer: the bare cost of
// opening and reading the same files), with `cat <all frame files> > /dev/null` printed beside for
// reference. All run warm (page cache); rounds alternate which side goes first; best of several runs. Without
// a folder, 1,000 frames of 64 x 32 12-bit photosites (about 7 KB each) are written to a temporary folder
// first. The run fails when a picture does not match the CRC-32C its frame header stores.
//
// bench_cvr_source_read [folder [runs]]   runs: default 7
#include "CvrFrameFiles.h"
#include "Input/ChecksumVerification.h"
#include "Input/CvrSource.h"
#include "Utils/IoUtils.h"
#include "support/BenchReport.h"
#include "support/CatFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Figures {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t badChecksums = 0;
};

// The measured work: open the sequence, then every frame with its picture and metadata. The checksums
// are compared afterwards, outside the timed part.
Figures readAll(const std::string& folder, std::vector<std::vector<std::uint8_t>>& pictures,
                std::vector<std::uint32_t>& stored) {
    QorLib::Input::CvrSource source(folder);
    const std::uint64_t frames = source.frameCount();
    pictures.resize(frames);
    stored.assign(frames, 0);
    Figures figures;
    QorLib::DynamicMetadata metadata;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        auto& picture = pictures[frame];
        picture.resize(source.imageDataSize(frame));
        source.frameData(frame, picture, {}, metadata);
        if (metadata.checksumDynamic && metadata.checksumDynamic->checksumValue)
            stored[frame] = *metadata.checksumDynamic->checksumValue;
        ++figures.frames;
        figures.bytes += picture.size();
    }
    return figures;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// Every file opened, read whole into one reused buffer and closed; the bytes read, or 0 on a failure.
std::uint64_t readFiles(const std::vector<std::string>& files) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += std::uint64_t(n);
        ::close(fd);
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string madeDir;
    if (argc > 1) {
        folder = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-cvr-source-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return fail("no temporary folder");
        madeDir = folder = pattern;
        kbtest::cvr::writeSequence(folder, "A001C001_", 0, 1000, kbtest::cvr::FrameSpec{});
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (const std::string ext = QorLib::getExtension(entry.path().string());
            ext == ".cvr" || ext == ".cvx")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::uint64_t fileBytes = 0;
    for (const auto& f : files)
        fileBytes += fs::file_size(f);

    kbbench::catAll(files); // warm the page cache
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint32_t> stored;
    Figures figures;
    double best[2] = {1e30, 1e30};
    double bestCat = 1e30;
    try {
        for (int run = 0; run < runs; ++run) {
            double ours = 0, peer = 0;
            bool read = true;
            const auto timeOurs = [&] {
                const auto start = kbbench::Clock::now();
                figures = readAll(folder, pictures, stored);
                ours = kbbench::secondsSince(start);
            };
            const auto timePeer = [&] {
                const auto start = kbbench::Clock::now();
                read = readFiles(files) == fileBytes;
                peer = kbbench::secondsSince(start);
            };
            if (run % 2 == 0) {
                timeOurs();
                timePeer();
            } else {
                timePeer();
                timeOurs();
            }
            if (!read)
                return fail("reading the frame files failed");
            const auto catStart = kbbench::Clock::now();
            if (!kbbench::catAll(files))
                return fail("cat failed on the frame files");
            const double cat = kbbench::secondsSince(catStart);
            std::printf("run %d: CvrSource %.4f s   open+read in process %.4f s   %s   (cat %.4f s)\n",
                        run + 1, ours, peer, kbbench::ratioText(ours, peer).c_str(), cat);
            best[0] = std::min(best[0], ours);
            best[1] = std::min(best[1], peer);
            bestCat = std::min(bestCat, cat);
        }
    } catch (const std::exception& e) {
        return fail(std::string("CvrSource failed: ") + e.what());
    }
    for (std::size_t frame = 0; frame < pictures.size(); ++frame)
        if (QorLib::Input::calculateCrc32(pictures[frame], 0) != stored[frame])
            ++figures.badChecksums;
    if (!madeDir.empty())
        fs::remove_all(madeDir);

    std::printf("%llu frames, %.1f MB in files, %.1f MB pictures; best of %d runs, warm cache\n",
                static_cast<unsigned long long>(figures.frames), fileBytes / 1e6, figures.bytes / 1e6, runs);
    kbbench::reportRate("Raw frame-sequence read", "CvrSource frameData", best[0], "open+read in process",
                        best[1], static_cast<double>(figures.frames), "frames");
    std::printf("  for reference, cat *.cvr > /dev/null: %.4f s\n", bestCat);
    if (figures.frames != files.size() || figures.badChecksums != 0) {
        std::printf("CvrSource read %llu of %zu frames, %llu with a wrong checksum -- MISMATCH\n",
                    static_cast<unsigned long long>(figures.frames), files.size(),
                    static_cast<unsigned long long>(figures.badChecksums));
        return 1;
    }
    return 0;
}
