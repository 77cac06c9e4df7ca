// Truncated and bit-flipped camera movies: refused with a library error, never a crash or a hang.
#include "ClipReading.h"
#include "Input/FileReader.h"
#include "Input/QuicktimeAtom.h"
#include "Input/QuicktimeSource.h"
#include "MovBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>

using namespace QorLib;
using namespace QorLib::Input;
using namespace kbtest::qt;

namespace {

// The file is replaced on each call, so a shorter movie leaves no tail of a longer one behind. The
// stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the movie is opened.
void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Opens the movie and reads everything a caller can ask for. Only library errors may come out.
void exercise(const std::string& path) {
    // The walk over the top-level atoms has its own try block, so an error here does not keep the
    // full reader below from being tried on the same bytes.
    try {
        FileReader reader(path);
        for (std::int64_t p = 0; p < std::int64_t(reader.size());) {
            const QtAtom atom = parseQtAtom(reader, p);
            // An atom header takes 8 bytes. A damaged size of 0 would leave the position where it
            // is and loop forever, and a negative one would move it backwards.
            if (atom.size < 8)
                break;
            p += atom.size;
        }
    } catch (const ErrorValue&) {
    }
    try {
        QuicktimeSource source(path);
        StaticMetadata meta;
        source.staticMetadata(meta);
        // The frame count comes from the damaged file and may be enormous. The cap of 64 bounds
        // the time one movie can take.
        const std::uint64_t frames = std::min<std::uint64_t>(source.frameCount(), 64);
        for (std::uint64_t f = 0; f < frames; ++f) {
            // Errors are caught frame by frame, so one unreadable frame does not hide what the
            // following ones do.
            try {
                DynamicMetadata out;
                kbtest::readFrame(source, f, out);
            } catch (const ErrorValue&) {
            }
        }
    } catch (const ErrorValue&) {
    }
}

MovBuilder richMovie() {
    MovBuilder builder;
    builder.frames = 6;
    builder.framesPerChunk = 2;
    builder.sounds = {MovSound{}, MovSound{}};
    builder.sounds[0].samplesPerChunk = 1000;
    builder.sounds[1].channels = 1;
    builder.items.push_back(textItem("com.zorv.camera.sensor.PhotoSites", "4448x3096"));
    return builder;
}

// Lengths start at zero, the empty file. They advance by 97 bytes while more than 2000 bytes are
// still to come, then by single bytes through the rest.
TEST(QuicktimeFuzzTest, TruncatedAtEveryStructuralOffset) {
    kbtest::TempDir dir;
    const Bytes movie = richMovie().build();
    const auto path = dir / "cut.mov";
    // Every byte of the structure after the sound data, and a spread through the media.
    for (std::size_t length = 0; length < movie.size(); length += length + 2000 < movie.size() ? 97 : 1) {
        writeBytes(path, Bytes(movie.begin(), movie.begin() + std::ptrdiff_t(length)));
        exercise(path.string());
    }
}

TEST(QuicktimeFuzzTest, BitFlipsAndGarbageWords) {
    kbtest::TempDir dir;
    const Bytes movie = richMovie().build();
    const auto path = dir / "flipped.mov";
    // The seed is fixed and the standard defines the sequence of this generator, so a failing
    // round can be repeated exactly.
    std::mt19937 random(20261217);
    // Only the last 2500 bytes are damaged. The subtraction is unsigned, so the movie must be
    // longer than that.
    const std::size_t structure = movie.size() - 2500; // the moov sits at the end
    for (int round = 0; round < 1500; ++round) {
        // Each round damages a fresh copy, so the errors do not pile up from round to round.
        Bytes bytes = movie;
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) {
            const std::size_t pos = structure + random() % (movie.size() - structure);
            // Every third round flips single bits. The others overwrite whole bytes, about half of
            // them with 0xff, which tends to produce huge sizes, counts and offsets.
            if (round % 3 == 0)
                bytes[pos] ^= std::uint8_t(1u << (random() % 8));
            else
                bytes[pos] = std::uint8_t(random() % 2 ? 0xff : random());
        }
        writeBytes(path, bytes);
        exercise(path.string());
    }
}

} // namespace
