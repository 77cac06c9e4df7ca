// Test-only builder of camera-style QuickTime movies: ProRes-like picture atoms each followed by a
// per-frame record, a timecode track, PCM sound tracks and the clip metadata as keys/ilst items.
#pragma once

#include "QtAtomBytes.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kbtest::qt {

// One PCM track. Samples take bits / 8 whole bytes, so the default frame is 2 * 3 = 6 bytes.
// samplesPerChunk is used as a divisor and must not be 0. With perSampleSizes the size table lists
// a 1 for every sample and constantSize is not used.
struct MovSound {
    std::uint32_t channels = 2;
    std::uint32_t bits = 24;
    std::uint32_t rate = 48000;
    std::uint32_t samplesPerChunk = 24000;
    std::uint64_t totalSamples = 0; // 0: exactly the clip's length
    std::uint32_t constantSize = 1; // stsz constant: 1 or the sample-frame width
    bool perSampleSizes = false;
};

// One clip metadata entry. The key goes to the keys atom, type and value to the ilst atom; value
// holds the payload bytes exactly as they are stored.
struct MovItem {
    std::string key;
    std::uint32_t type; // 1 text, 21 signed, 22 unsigned, 0 binary
    Bytes value;
};

inline MovItem textItem(std::string key, std::string_view value) {
    return {std::move(key), 1, Bytes(value.begin(), value.end())};
}
// The cast keeps the two's complement bits, so -1 is stored as ff ff ff ff.
inline MovItem intItem(std::string key, std::int32_t value) {
    return {std::move(key), 21, be32(static_cast<std::uint32_t>(value))};
}

// The byte a sound track holds at (sample frame, channel, byte of the sample).
inline std::uint8_t soundByte(std::size_t track, std::uint64_t frame, std::uint32_t channel,
                              std::uint32_t b) {
    // The sum is cut to 8 bits. Track 1, frame 2, channel 1, byte 2 gives 64 + 16 + 2 + 14 = 96,
    // so a swapped channel, byte or track shows up in a comparison. The pattern repeats after 256
    // frames.
    return std::uint8_t(track * 64 + channel * 16 + b + frame * 7);
}

// Set the fields first, then call build() or write(); both are const, so one builder can produce
// the same movie again. framesPerChunk and videoTimeScale are divisors and must not be 0.
struct MovBuilder {
    std::uint32_t frames = 10;
    std::uint32_t pictureSize = 200;    // picture atom, header included
    std::uint32_t recordAtomSize = 268; // metadata atom, header included (260-byte record)
    // Real coded frames (size, "icpf", picture) used in turn in place of the made-up pictures; their
    // sizes then differ and the sample size table lists each sample.
    std::vector<Bytes> pictures;
    std::uint32_t framesPerChunk = 1;
    // Frame rate is the time scale over the sample duration: 25 / 1 here, or 30000 / 1001 for
    // 29.97.
    std::uint32_t videoTimeScale = 25;
    std::uint32_t videoSampleDuration = 1;
    std::string compressor = "Apple ProRes 422 HQ";
    std::uint16_t width = 64, height = 36;
    bool mirrored = false;
    bool withTimecode = true;
    // tcStart is a frame count, not a label: 90000 frames at 25 per second is 01:00:00:00.
    std::uint32_t tcScale = 25, tcDuration = 1, tcStart = 90000;
    bool dropFrame = false;
    bool moovFirst = false;
    bool co64 = false;
    // Turns round the ilst entries only; the keys keep their order, so a reader that pairs the two
    // by position instead of by index gets wrong values.
    bool reverseItems = false;
    std::vector<MovSound> sounds;
    std::vector<MovItem> items = defaultItems();
    // Called with the record content, after the 8-byte atom header, and only when that is at least
    // 256 bytes long. A replacement can rely on that length and on the record being zero
    // beforehand.
    std::function<void(std::uint32_t frame, Bytes& record)> fillRecord = [](std::uint32_t frame,
                                                                            Bytes& record) {
        // Version 1 layout: focal length at 184.
        const std::uint32_t focal = 10000 + frame;
        // Big-endian: frame 3 gives 10003, stored as 00 00 27 13. The value differs for each
        // frame, so a record read from the wrong one is noticed.
        for (int i = 0; i < 4; ++i)
            record[184 + i] = std::uint8_t(focal >> (24 - 8 * i));
    };

    static std::vector<MovItem> defaultItems() {
        return {textItem("com.zorv.camera.CameraModel", "ZORV CORVEN 83"),
                textItem("com.zorv.camera.CameraSerialNumber", "4711"),
                textItem("com.zorv.camera.SupVersion", "7.2"),
                textItem("com.zorv.camera.CameraIndex", "A"),
                textItem("com.zorv.camera.CameraClipName", "A001C001"),
                intItem("com.zorv.camera.ExposureIndexAsa", 800),
                intItem("com.zorv.camera.SensorFps", 25000),
                intItem("com.zorv.camera.ShutterAngle", 1800)};
    }

    // Multiplies in 64 bits before dividing, and rounds down: 10 frames at 25 per second and 48000
    // Hz give 19200 samples, one frame at 30000/1001 gives 1601.
    std::uint64_t soundSamples(const MovSound& s) const {
        return s.totalSamples ? s.totalSamples
                              : std::uint64_t(frames) * s.rate * videoSampleDuration / videoTimeScale;
    }

    Bytes build() const {
        const Bytes ftyp = atom("ftyp", [] {
            Bytes b;
            putText(b, "qt  ");
            put32(b, 0);
            putText(b, "qt  ");
            return b;
        }());
        // First pass with offsets relative to the mdat content, then the real movie.
        Bytes mdat;
        // These offsets count from the start of the mdat content, because the place of that
        // content in the file is not known until the size of moov is.
        std::vector<std::uint64_t> videoChunks, tcChunks;
        std::vector<std::vector<std::uint64_t>> soundChunks(sounds.size());
        for (std::uint32_t f = 0; f < frames; ++f) {
            // The offset is taken before the frame is appended, so it marks the chunk's first
            // byte. With framesPerChunk 5, ten frames make chunks at frames 0 and 5.
            if (f % framesPerChunk == 0)
                videoChunks.push_back(mdat.size());
            if (!pictures.empty()) {
                append(mdat, pictures[f % pictures.size()]);
            } else {
                Bytes picture;
                put32(picture, pictureSize);
                putText(picture, "icpf");
                // Filling starts after the 8 header bytes. The values shift by one from frame to
                // frame, so neighbouring pictures differ in every filled byte.
                for (std::uint32_t i = 8; i < pictureSize; ++i)
                    picture.push_back(std::uint8_t(f + i));
                append(mdat, picture);
            }
            Bytes record(std::max<std::uint32_t>(recordAtomSize, 8) - 8, 0);
            // The default fillRecord writes at 184 to 187 without a length check; shorter records
            // therefore stay all zero.
            if (record.size() >= 256)
                fillRecord(f, record);
            append(mdat, atom("rmd1", record));
        }
        if (withTimecode) {
            tcChunks.push_back(mdat.size());
            // The timecode track has one 4-byte sample for the whole clip, the number of its first
            // frame.
            put32(mdat, tcStart);
        }
        for (std::size_t t = 0; t < sounds.size(); ++t) {
            const MovSound& s = sounds[t];
            const std::uint32_t bps = s.bits / 8;
            const std::uint64_t total = soundSamples(s);
            for (std::uint64_t i = 0; i < total; ++i) {
                // Sound tracks lie one after another behind all pictures, with channels
                // interleaved inside each sample. A new chunk is noted every samplesPerChunk
                // samples though the bytes are contiguous.
                if (i % s.samplesPerChunk == 0)
                    soundChunks[t].push_back(mdat.size());
                for (std::uint32_t c = 0; c < s.channels; ++c)
                    for (std::uint32_t b = 0; b < bps; ++b)
                        mdat.push_back(soundByte(t, i, c, b));
            }
        }
        // Built only for its size. Chunk entries have a fixed width, 4 or 8 bytes, so base 0 gives
        // a moov exactly as long as the final one.
        const Bytes moovProbe = moov(videoChunks, tcChunks, soundChunks, 0);
        // The 8 is the mdat header. With moov last the content starts right behind the 20-byte
        // ftyp atom and that header, at 28; with moov first, its length is added.
        const std::uint64_t mdatContent = moovFirst ? ftyp.size() + moovProbe.size() + 8 : ftyp.size() + 8;
        const Bytes moovAtom = moov(videoChunks, tcChunks, soundChunks, mdatContent);
        Bytes file = ftyp;
        if (moovFirst)
            append(file, moovAtom);
        append(file, atom("mdat", mdat));
        if (!moovFirst)
            append(file, moovAtom);
        return file;
    }

    std::filesystem::path write(const std::filesystem::path& path) const {
        const Bytes bytes = build();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is returned for reading.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

private:
    // Writes just the given words in big-endian order, with no size or type; callers pass 0 first
    // for version and flags, and atom() adds the real header.
    static Bytes fullHeader(std::initializer_list<std::uint32_t> words) {
        Bytes b;
        for (std::uint32_t w : words)
            put32(b, w);
        return b;
    }

    static Bytes hdlr(std::string_view subtype) {
        Bytes b;
        put32(b, 0);
        putText(b, "mhlr");
        putText(b, subtype);
        putText(b, "appl");
        put32(b, 0);
        put32(b, 0);
        // The component name is a counted string: the length 4, then its four characters.
        b.push_back(4);
        putText(b, "Core");
        return atom("hdlr", b);
    }

    Bytes chunkTable(const std::vector<std::uint64_t>& chunks, std::uint64_t base) const {
        Bytes b;
        put32(b, 0);
        put32(b, std::uint32_t(chunks.size()));
        for (std::uint64_t c : chunks)
            co64 ? put64(b, base + c) : put32(b, std::uint32_t(base + c));
        return atom(co64 ? "co64" : "stco", b);
    }

    static Bytes stsc(std::uint32_t perChunk) { return atom("stsc", fullHeader({0, 1, 1, perChunk, 1})); }

    Bytes track(std::string_view subtype, std::uint32_t timeScale, const Bytes& stsd, const Bytes& stts,
                const Bytes& stsz, const Bytes& stscAtom, const Bytes& chunks, bool video) const {
        Bytes tkhd(84, 0);
        // The matrix starts at byte 40 of the content, in 16.16 fixed point: 1 is 00 01 00 00 and
        // -1 is ff ff 00 00. Only the first two bytes differ, and only the video track is ever
        // mirrored.
        tkhd[40] = mirrored && video ? 0xff : 0x00;
        tkhd[41] = mirrored && video ? 0xff : 0x01; // matrix a = ±1
        tkhd[56] = 0x00, tkhd[57] = 0x01;           // matrix d = 1
        // Width and height are 16.16 as well, so the integer part fills the first two bytes: 1920
        // puts 07 80 at 76 and 77.
        tkhd[76] = std::uint8_t(width >> 8), tkhd[77] = std::uint8_t(width);
        tkhd[80] = std::uint8_t(height >> 8), tkhd[81] = std::uint8_t(height);
        const Bytes mdhd = atom("mdhd", fullHeader({0, 0, 0, timeScale, frames * videoSampleDuration}));
        const Bytes stbl = atom("stbl", {stsd, stts, stsz, stscAtom, chunks});
        return atom("trak", {atom("tkhd", tkhd), atom("mdia", {mdhd, hdlr(subtype), atom("minf", {stbl})})});
    }

    Bytes moov(const std::vector<std::uint64_t>& videoChunks, const std::vector<std::uint64_t>& tcChunks,
               const std::vector<std::vector<std::uint64_t>>& soundChunks, std::uint64_t base) const {
        // The creation time is 3153600000 seconds, which fits 32 bits only unsigned, hence the u
        // suffix. With the volume and the 74 zero bytes the content comes to 24 + 2 + 74 = 100
        // bytes.
        Bytes mvhd = fullHeader({0, 3600u * 24 * 365 * 100, 0, videoTimeScale, frames, 0x00010000});
        put16(mvhd, 0x0100);
        putZeros(mvhd, 74);
        std::vector<Bytes> parts{atom("mvhd", mvhd)};

        const std::uint32_t recordSize = std::max<std::uint32_t>(recordAtomSize, 8);
        // A sample is the picture together with its record atom, 200 + 268 = 468 bytes by default.
        // A constant size of 0 announces a table, which the loop below fills; its test for empty
        // pictures also prevents a modulo by zero.
        Bytes videoStsz = fullHeader({0, pictures.empty() ? pictureSize + recordSize : 0, frames});
        for (std::uint32_t f = 0; !pictures.empty() && f < frames; ++f)
            put32(videoStsz, std::uint32_t(pictures[f % pictures.size()].size()) + recordSize);
        parts.push_back(track("vide", videoTimeScale,
                              atom("stsd", stsdContent("apch", videoStsdBody(width, height, compressor))),
                              atom("stts", fullHeader({0, 1, frames, videoSampleDuration})),
                              atom("stsz", videoStsz), stsc(framesPerChunk), chunkTable(videoChunks, base),
                              true));
        if (withTimecode) {
            Bytes body(6, 0);
            put16(body, 1);
            put32(body, 0);
            put32(body, dropFrame ? 1 : 0);
            put32(body, tcScale);
            put32(body, tcDuration);
            // The frames per second, 25 / 1 = 25 by default; max keeps a tcDuration of 0 from
            // dividing by zero.
            body.push_back(std::uint8_t(tcScale / std::max(tcDuration, 1u)));
            body.push_back(0);
            parts.push_back(track("tmcd", tcScale, atom("stsd", stsdContent("tmcd", body)),
                                  atom("stts", fullHeader({0, 1, 1, frames})),
                                  atom("stsz", fullHeader({0, 4, 1})), stsc(1), chunkTable(tcChunks, base),
                                  false));
        }
        for (std::size_t t = 0; t < sounds.size(); ++t) {
            const MovSound& s = sounds[t];
            const std::uint64_t total = soundSamples(s);
            // A size of 1 says nothing about the real width of a sample; a reader must derive that
            // from channels and bits in the sample description.
            Bytes stsz = s.perSampleSizes ? fullHeader({0, 0, std::uint32_t(total)})
                                          : fullHeader({0, s.constantSize, std::uint32_t(total)});
            if (s.perSampleSizes)
                for (std::uint64_t i = 0; i < total; ++i)
                    put32(stsz, 1);
            // The last chunk may be shorter: a second stsc entry covers it.
            Bytes stscContent = fullHeader({0});
            const std::uint64_t chunks = soundChunks[t].size();
            // For 57600 samples in chunks of 24000 there are 3 chunks, and the last holds 57600 -
            // 2 * 24000 = 9600. The table then reads: from chunk 1, 24000 each; from chunk 3,
            // 9600.
            const std::uint32_t lastCount = std::uint32_t(total - (chunks - 1) * s.samplesPerChunk);
            if (chunks > 1 && lastCount != s.samplesPerChunk) {
                append(stscContent,
                       fullHeader({2, 1, s.samplesPerChunk, 1, std::uint32_t(chunks), lastCount, 1}));
            } else {
                // One entry is enough when the last chunk is full or there is only one, which then
                // states its own count, such as 19200 for the default clip.
                append(stscContent, fullHeader({1, 1, chunks == 1 ? lastCount : s.samplesPerChunk, 1}));
            }
            parts.push_back(
                track("soun", s.rate,
                      atom("stsd", stsdContent("lpcm", soundStsdBody(2, s.channels, s.bits, s.rate))),
                      atom("stts", fullHeader({0, 1, std::uint32_t(total), 1})), atom("stsz", stsz),
                      atom("stsc", stscContent), chunkTable(soundChunks[t], base), false));
        }
        parts.push_back(
            atom("meta", {atom("hdlr", fullHeader({0, 0, 0x6d647461, 0, 0, 0})), keys(), ilst()}));
        Bytes content;
        for (const Bytes& p : parts)
            append(content, p);
        return atom("moov", content);
    }

    Bytes keys() const {
        Bytes b = fullHeader({0, std::uint32_t(items.size())});
        for (const MovItem& item : items) {
            // The entry size counts itself and the namespace, 4 bytes each, besides the key text.
            // An entry's position, from 1, is what ilst refers to.
            put32(b, std::uint32_t(item.key.size() + 8));
            putText(b, "mdta");
            putText(b, item.key);
        }
        return atom("keys", b);
    }

    Bytes ilst() const {
        Bytes b;
        for (std::size_t n = 0; n < items.size(); ++n) {
            const std::size_t i = reverseItems ? items.size() - 1 - n : n;
            const Bytes data = atom("data", dataContent(items[i].type, items[i].value));
            put32(b, std::uint32_t(data.size() + 8));
            // Where other atoms have their type, an ilst item has the 1-based index of its key. It
            // follows i, not n: with eight items reversed, the first one written is i = 7 and
            // carries index 8, so key and value still match.
            put32(b, std::uint32_t(i + 1));
            append(b, data);
        }
        return atom("ilst", b);
    }
};

} // namespace kbtest::qt
