// Writes the seed corpus of the MXF fuzz targets: clips from our own writer (finished and unfinished) and
// from FFmpeg's OP-1a, D-10 and OP-Atom muxers, as files for the open target and cut into packages for the
// stream target. Usage: zorvmxf_fuzz_seeds <folder>; it fills <folder>/open and <folder>/stream.
#include "FfmpegMxf.h"
#include "FuzzEntries.h"
#include "MxfTestSource.h"
#include "WriterHarness.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void save(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file cut where the stream parser expects a new buffer: after the header partition and after every
// package the reader finds.
std::string streamForm(const std::string& bytes) {
    mxftest::MemoryFile source{bytes};
    int32_t result = 0;
    mxftest::FileHandle file = mxftest::openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
    std::vector<size_t> cuts;
    uint64_t frames = 0;
    if (file && zorvmxf_get_duration(file.get(), &frames) == 0) {
        for (uint64_t n = 0; n < frames; ++n) {
            uint64_t offset = 0;
            uint32_t length = 0;
            if (zorvmxf_get_cp_offset(file.get(), n, &offset) != 0 ||
                zorvmxf_get_cp_length(file.get(), n, &length) != 0)
                break;
            if (n == 0)
                cuts.push_back(offset);
            cuts.push_back(offset + length);
        }
    }
    return mxffuzz::joinChunks(bytes, cuts);
}

void addSeed(const fs::path& out, const std::string& name, const std::string& bytes) {
    save(out / "open" / (name + ".mxf"), bytes);
    save(out / "stream" / (name + ".bin"), streamForm(bytes));
    std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
}

// A clip of our writer; `finish` false leaves it as a recording cut off before finalisation.
std::string ours(mxfwrite::ClipSpec spec, bool finish) {
    mxfwrite::Writer w(spec);
    int32_t r = w.configure();
    if (r == 0)
        r = w.start();
    for (uint32_t i = 0; r == 0 && i < spec.frames; ++i)
        r = w.addFrame(i);
    uint64_t size = 0;
    if (r == 0 && finish)
        r = w.finalise(&size);
    if (r != 0)
        std::fprintf(stderr, "writer failed with %d\n", r);
    return w.sink.bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out / "open");
    fs::create_directories(out / "stream");
    mxftest::initLibrary();

    using mxfwrite::Essence;
    struct Ours {
        const char* name;
        Essence essence;
        uint32_t sound, layout, staticVariant, partitionDuration;
        bool finish;
    };
    const Ours clips[] = {
        {"ours-prores-2ch", Essence::ProRes, 2, 5, 3, 0, true},
        {"ours-raw-1ch", Essence::ZorvrawConstant, 1, 5, 3, 0, true},
        {"ours-cbe-partitions", Essence::ZorvcoreCbe, 1, 3, 3, 2, true},
        {"ours-vbe-nosound", Essence::ZorvcoreVbe, 0, 5, 3, 0, true},
        {"ours-raw-unfinished", Essence::ZorvrawConstant, 2, 5, 3, 0, false},
        {"ours-vbe-unfinished", Essence::ZorvcoreVbe, 1, 3, 3, 2, false},
    };
    for (const Ours& c : clips) {
        mxfwrite::ClipSpec spec;
        spec.essence = c.essence;
        spec.soundStreams = c.sound;
        spec.layout = c.layout;
        spec.staticVariant = c.staticVariant;
        spec.partitionDuration = c.partitionDuration;
        spec.frames = 3;
        addSeed(out, c.name, ours(spec, c.finish));
    }

    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe")) {
        std::fprintf(stderr, "ffmpeg missing: seeds of our writer only\n");
        return 0;
    }
    kbtest::TempDir dir;
    addSeed(out, "ffmpeg-prores-2ch",
            kbtest::readFile(mxftest::makeProResMxf(dir.path(), "prores", 3, 2).file));
    addSeed(out, "ffmpeg-prores-2997",
            kbtest::readFile(mxftest::makeProResMxf(dir.path(), "ntsc", 3, 1, 30).file));
    // Other muxers and layouts: DNxHR in OP-1a and OP-Atom, and D-10 with its four-channel sound element.
    const std::vector<std::string> dnxhr = {"-f",         "lavfi",    "-i",       "testsrc2=s=256x144:r=25",
                                            "-frames:v",  "2",        "-c:v",     "dnxhd",
                                            "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"};
    const std::vector<std::string> d10 = mxftest::d10Arguments();
    // Sound elements with several channels each (MPEG-2 pictures).
    auto mpegWithSound = [](const char* rate, const char* channels, const char* codec) {
        return std::vector<std::string>{"-f",   "lavfi", "-i",   std::string("testsrc2=s=64x36:r=") + rate,
                                        "-f",   "lavfi", "-i",   "sine=r=48000",
                                        "-map", "0:v",   "-map", "1:a",
                                        "-t",   "0.2",   "-c:v", "mpeg2video",
                                        "-c:a", codec,   "-ac",  channels};
    };
    const std::vector<std::string> stereo2997 = mpegWithSound("30000/1001", "2", "pcm_s24le");
    const std::vector<std::string> eightChannels = mpegWithSound("25", "8", "pcm_s16le");
    struct Theirs {
        const char* name;
        const std::vector<std::string>& args;
        const char* muxer;
    };
    for (const Theirs& t :
         {Theirs{"ffmpeg-dnxhr", dnxhr, "mxf"}, Theirs{"ffmpeg-opatom", dnxhr, "mxf_opatom"},
          Theirs{"ffmpeg-d10", d10, "mxf_d10"}, Theirs{"ffmpeg-stereo-2997", stereo2997, "mxf"},
          Theirs{"ffmpeg-8ch", eightChannels, "mxf"}}) {
        const fs::path file = dir.path() / (std::string(t.name) + ".mxf");
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
        args.insert(args.end(), t.args.begin(), t.args.end());
        args.insert(args.end(), {"-f", t.muxer, file.string()});
        if (kbtest::runProgram(args) == 0)
            addSeed(out, t.name, kbtest::readFile(file));
        else
            std::fprintf(stderr, "%s: ffmpeg failed\n", t.name);
    }
    return 0;
}
