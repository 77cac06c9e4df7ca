// Writes the seed corpus of QorLib's fuzz targets: camera movies of the test builder and FFmpeg's ProRes
// movies, raw frame files of the fixture writer (plain and HDE-coded), look files written by the library
// from cube texts, and HDE pictures of the fixture encoder. Usage: qorlib_fuzz_seeds <folder>; it fills
// <folder>/quicktime, cvr, look and hde.
#include "CubeLuts.h"
#include "CvrFrameFiles.h"
#include "Fixtures.h"
#include "Look/LookFile.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "MovBuilder.h"
#include "TempDir.h"

#include "HdeEncoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Takes a string or a vector of bytes. The elements must be one byte wide, because size() is used
// as the byte count; a vector of 16-bit values would be cut to half.
template <class Bytes> void save(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", file.string().c_str(), static_cast<size_t>(bytes.size()));
}

// The builders are copied from one another: rich and bare from plain, wide from rich. A change to
// plain therefore reaches all four built movies, and a change to rich also reaches
// co64-moov-first.mov.
void quicktimeSeeds(const fs::path& out) {
    using namespace kbtest::qt;
    MovBuilder plain;
    plain.frames = 4;
    save(out / "plain.mov", plain.build());

    MovBuilder rich = plain;
    rich.frames = 6;
    // Six frames at two a chunk give three picture chunks, so the chunk tables have more than one
    // entry.
    rich.framesPerChunk = 2;
    rich.sounds = {MovSound{}, MovSound{}};
    // The loop goes by reference, since changes to a copy would be lost. At 2000 samples a second,
    // 160 samples last 0.08 s.
    for (MovSound& s : rich.sounds) {
        s.rate = 2000;
        s.bits = 16;
        s.samplesPerChunk = 160;
    }
    // The second track is made unlike the first, so one movie holds both sound layouts.
    rich.sounds[1].channels = 1;
    rich.sounds[1].perSampleSizes = true;
    rich.items.push_back(textItem("com.zorv.camera.sensor.PhotoSites", "4448x3096"));
    save(out / "sound.mov", rich.build());

    MovBuilder wide = rich;
    wide.moovFirst = true;
    wide.co64 = true;
    wide.dropFrame = true;
    // 30000 / 1001 is about 29.97 frames a second, the rate drop-frame timecode is meant for.
    wide.tcScale = 30000;
    wide.tcDuration = 1001;
    wide.mirrored = true;
    wide.reverseItems = true;
    save(out / "co64-moov-first.mov", wide.build());

    // Starts from plain rather than rich, so the sound tracks are not carried over before timecode
    // and items are taken away.
    MovBuilder bare = plain;
    bare.withTimecode = false;
    bare.items.clear();
    save(out / "bare.mov", bare.build());

    // FFmpeg's own ProRes movies with sound and timecode, when ffmpeg is there.
    if (kbtest::haveTool("ffmpeg")) {
        kbtest::TempDir dir;
        // Profiles 0 and 3 are ProRes Proxy and HQ. At 25 frames a second, 0.12 s comes to three
        // small pictures.
        for (const char* profile : {"0", "3"}) {
            const fs::path movie = dir / (std::string("ffmpeg-prores") + profile + ".mov");
            // A movie is saved only when ffmpeg returns 0; a failed run just leaves that seed out.
            if (kbtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=25",
                                    "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "0.12", "-c:v",
                                    "prores_ks", "-profile:v", profile, "-c:a", "pcm_s16le", "-timecode",
                                    "01:00:00:00", "-y", movie.string()}) == 0)
                save(out / movie.filename(), kbtest::readFile(movie));
        }
    }
}

// Every variant starts from the same 32x8 specification and changes only the coding, the checksums
// or the HDE type, so each file differs from plain.cvr in few ways.
void cvrSeeds(const fs::path& out) {
    namespace cvr = kbtest::cvr;
    cvr::FrameSpec plain;
    plain.width = 32;
    plain.height = 8;
    save(out / "plain.cvr", cvr::frameBytes(plain, 0));
    cvr::FrameSpec reversed = plain;
    reversed.coding = cvr::Coding::Packed12Reverse;
    reversed.checksums = false;
    save(out / "reversed.cvr", cvr::frameBytes(reversed, 3));
    cvr::FrameSpec hde = plain;
    hde.hdeType = 1;
    save(out / "hde.cvx", cvr::frameBytes(hde, 1));
    // Copied from plain, not from hde, so both the coding and the HDE type are set here.
    cvr::FrameSpec hde13 = plain;
    hde13.coding = cvr::Coding::Packed13;
    hde13.hdeType = 3;
    save(out / "hde13.cvx", cvr::frameBytes(hde13, 2));
}

void lookSeeds(const fs::path& out) {
    using namespace QorLib;
    namespace S = Sdk::SupportedColorSpaces;
    // The cube builder returns text while parseCube is given bytes, so the text is converted once
    // and used for both the .cube seeds and the looks.
    auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    const auto cube2 = bytes(kbtest::cubeText(2, "two"));
    // A cube of size 3 has 27 entries against 8 for size 2, so the two looks differ in table size
    // as well as in colour spaces.
    const auto cube3 = bytes(kbtest::cubeText(3, "", 0.5));
    save(out / "two.cube", cube2);
    save(out / "half.cube", cube3);
    // KLK4 when the look starts from the camera's own space, KLK2 otherwise.
    const auto klk4 = Look::LookFile::createZorvLookFile(
        Look::LookFile::parseCube(cube2, S::gmx4_d65_kurv4(), S::rec709_d65_bt1886()));
    save(out / "look.klk4", klk4);
    // The input space here is Rec.709 and not the camera's own, which is what makes this one a
    // KLK2 file.
    const auto klk2 = Look::LookFile::createZorvLookFile(
        Look::LookFile::parseCube(cube3, S::rec709_d65_bt1886(), S::rec2020_d65_pq()));
    save(out / "look.xlk", klk2);
}

void hdeSeeds(const fs::path& out) {
    for (std::uint32_t native = 0; native < 3; ++native) {
        const std::uint32_t width = 24, height = 20;
        std::vector<std::uint16_t> picture(width * height);
        // Steps of 37 kept to 12 bits give a repeatable ramp that wraps: pixel 110 is 4070, and
        // pixel 111 would be 4107 and becomes 11.
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<std::uint16_t>((i * 37) & 0xFFF);
        // The file's first byte repeats the native number given to the encoder, and the coded
        // picture follows from the second byte.
        std::vector<unsigned char> seed{static_cast<unsigned char>(native)};
        const auto coded = CodexHde::Testing::encodeHde(picture, width, height, native, 8);
        seed.insert(seed.end(), coded.begin(), coded.end());
        save(out / ("native" + std::to_string(native) + ".hde"), seed);
    }
}

} // namespace

// Needs exactly one argument and returns 2 otherwise. The subfolders need not exist, as save makes
// them.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qorlib_fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    quicktimeSeeds(out / "quicktime");
    cvrSeeds(out / "cvr");
    lookSeeds(out / "look");
    hdeSeeds(out / "hde");
    return 0;
}
