// Reader of camera QuickTime movies: static metadata, per-frame pictures, records, timecode and sound.
#include "Input/QuicktimeReader.h"

#include "Input/FileReader.h"
#include "Input/QuicktimeAtom.h"
#include "Input/QuicktimeBytes.h"
#include "Input/QuicktimeMetadataConverter.h"
#include "Metadata/MetadataUtils.h"
#include "Result.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace QorLib::Input {
namespace {

using Converter = QuicktimeMetadataConverter;

// Paths walked down from one 'trak' atom by findChilds. kSampleDescriptionPath is this path plus
// 'stsd', so the two have to stay in step.
constexpr std::array<std::string_view, 3> kSampleTablePath{"mdia", "minf", "stbl"};
constexpr std::array<std::string_view, 4> kSampleDescriptionPath{"mdia", "minf", "stbl", "stsd"};
constexpr std::array<std::string_view, 2> kHandlerPath{"mdia", "hdlr"};
constexpr std::array<std::string_view, 2> kMediaHeaderPath{"mdia", "mdhd"};
// Upper limit on the bytes read for one frame's metadata record; getLocationsPair clamps the
// record's length to it.
constexpr std::uint32_t kRecordLength = 260;

// Because this never returns, a function that must give a value may end in a call to it, as
// getAudioTrackAndChannelNumber does, and code after a failed check can rely on the checked
// condition.
[[noreturn]] void fail(std::string_view message) {
    QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, message);
}

} // namespace

// Wording for error messages only, as used by loadTrackAlignmentMaps; a kind without its own case
// reads "unknown" instead of failing.
const char* trackTypeStr(QtHdlrSubtype kind) {
    switch (kind) {
    case QtHdlrSubtype::Video:
        return "video";
    case QtHdlrSubtype::Sound:
        return "audio";
    case QtHdlrSubtype::Timecode:
        return "timecode";
    default:
        return "unknown";
    }
}

namespace {

// The three tables that together place a track's samples in the file. Each sampleToChunk pair
// holds the first chunk of a run, used directly as a zero-based index into chunkOffsets, and the
// number of samples in every chunk of that run.
struct SampleTables {
    std::vector<std::int64_t> chunkOffsets;
    std::vector<std::uint32_t> sampleSizes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sampleToChunk;
};

// Chunk range [first, end) of sample-to-chunk entry i; a range beyond the chunk table is refused.
std::pair<std::uint64_t, std::uint64_t> chunkRange(const SampleTables& tables, std::size_t i) {
    // An entry holds until the next entry's first chunk, and the last one until the end of the
    // chunk table. With 10 chunks and entries {0,4} and {9,2}, entry 0 covers [0,9) and entry 1
    // covers [9,10).
    const std::uint64_t chunks = tables.chunkOffsets.size();
    const std::uint64_t first = tables.sampleToChunk[i].first;
    const std::uint64_t end =
        i + 1 < tables.sampleToChunk.size() ? tables.sampleToChunk[i + 1].first : chunks;
    if (first > chunks || end > chunks)
        fail("Quicktime reader error: sample-to-chunk table names chunks beyond the chunk offset table.");
    // If the next entry starts before this one, the range becomes empty: first 5 and next 3 give
    // [5,5). Callers can therefore loop or fill from first to end without going backwards.
    return {first, std::max(first, end)};
}

// One sound track, prepared once so that a frame's sound is located without walking the chunks.
struct SoundTrack {
    // Channels of this track alone; the clip's total over all tracks is kept in
    // staticMetadata.audio.
    std::uint32_t channels = 0;
    std::uint32_t bytesPerSample = 0;
    std::uint64_t frameWidth = 0; // bytes of one interleaved sample frame
    std::vector<std::int64_t> chunkOffsets;
    // Chunks of 6000, 6000 and 3000 bytes give 6000, 12000 and 15000. The vector runs parallel to
    // chunkOffsets and never decreases, which the binary search in getInterleavedAudioData depends
    // on.
    std::vector<std::uint64_t> chunkEnds; // running byte total at the end of each chunk
    std::uint64_t totalBytes() const { return chunkEnds.empty() ? 0 : chunkEnds.back(); }
};

} // namespace

// Holds the open file and everything learnt from it. The constructor reads the tables and
// clip-wide metadata once; pictures, records and sound are read on request through the positions
// kept here.
struct QuicktimeReader::Impl {
    // Where one frame's picture and metadata record lie. An imageLength of 0 marks an entry not
    // looked up yet, which is why getLocationsPair tests that field.
    struct LocationsPair {
        std::int64_t imageOffset = 0;
        std::uint32_t imageLength = 0;
        std::int64_t metadataOffset = 0;
        std::uint32_t metadataLength = 0;
    };

    // A single read position is shared by all reads, and even the const methods of QuicktimeReader
    // move it, so calls on one reader must not overlap.
    FileReader fileReader;
    std::string path;
    // Top-level atoms only, in file order, up to the point where init has met both 'moov' and
    // 'mdat'.
    std::vector<QtAtom> atoms;
    // One offset per sample placed by the video track's chunk tables. Its length can differ from
    // that of locations, which follows the 'stts' count.
    std::vector<std::int64_t> frameOffsets;
    // One entry per frame, sized at construction and filled by getLocationsPair when a frame is
    // first asked for.
    std::vector<LocationsPair> locations;
    std::vector<SoundTrack> soundTracks;
    StaticMetadata staticMetadata;
    // Clip-wide starting values; readDynamicMetadata copies them before it adds what belongs to
    // the frame.
    DynamicMetadata dynamicMetadataTemplate;
    // Used to place sound against pictures, while timecodeRate serves only the labels. The two
    // come from different tracks and are not compared.
    Rational videoRate{1, 1};
    Rational timecodeRate{1, 1};
    bool timecodeDropFrame = false;
    // Frame count kept by getFrameCount, where 0 means not counted yet.
    std::uint32_t sampleFrameCount = 0;
    // Frame number of the clip's first label, read from the timecode track and added to each frame
    // index in getTimecode.
    std::uint32_t timecodeStartFrame = 0;
    std::uint32_t audioSampleSize = 0;
    // Together with taloraFamily this is handed to parseAdmdAtom to choose the layout of the
    // per-frame record.
    std::int32_t metadataVersion = 1;
    bool taloraFamily = false;
    bool imperialUnits = false;
    // Stays empty until allTracks has classified every track.
    std::optional<std::vector<std::pair<QtAtom, QtHdlrSubtype>>> tracks;
    // The bound for the range checks on offsets and sizes in the methods below; init has to set it
    // before any atom is loaded.
    std::int64_t fileSize = 0;

    // The order of the steps matters. init supplies the atoms and the file size for everything
    // after it, getFrameCount sizes the location table, and parseStaticMetadata sets videoRate,
    // which setUpSound checks at its end. An exception from a step leaves no reader behind.
    explicit Impl(std::string_view p) : path(p) {
        if (path.empty())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "QuicktimeReader: file path is empty");
        init();
        locations.resize(getFrameCount());
        frameOffsets = getFrameOffsets();
        QtMetadataMap items = getMetaData();
        parseStaticMetadata(items);
        setUpSound();
    }

    // Hops from one top-level atom to the next by its size, so the contents, including the large
    // 'mdat', are not read here. An atom at 0 with size 32 sends the walk on to offset 32.
    void init() {
        fileReader.open(path);
        fileReader.seekg(0);
        fileSize = static_cast<std::int64_t>(fileReader.size());
        bool haveMoov = false;
        bool haveMdat = false;
        for (std::int64_t p = 0; !fileReader.eof() && p < fileSize;) {
            QtAtom atom = parseQtAtom(fileReader, p);
            // A size below the header would read the same bytes again; the walk ends there.
            if (atom.size < 8)
                break;
            // The position and both flags are taken from the atom before it is moved into the
            // list; afterwards its type string may be empty.
            p = atom.offset + atom.size;
            haveMoov = haveMoov || atom.type == "moov";
            haveMdat = haveMdat || atom.type == "mdat";
            atoms.push_back(std::move(atom));
            // Either order of 'moov' and 'mdat' ends the walk. Top-level atoms that follow the
            // later of the two are not listed, so firstAtom cannot find anything in them.
            if (haveMoov && haveMdat)
                break;
        }
    }

    // The content of an atom; one that claims more bytes than the file holds is refused before
    // anything is allocated.
    std::vector<std::uint8_t> loadAtom(const QtAtom& atom) {
        // Only the content is counted, without the atom's header. The offset is tested before it
        // is subtracted from fileSize, and the size is compared with the room left, since adding
        // offset and size from a damaged atom could overflow.
        const std::int64_t size = atom.contentSize();
        if (size < 0 || atom.contentOffset < 0 || atom.contentOffset > fileSize ||
            size > fileSize - atom.contentOffset)
            fail("Quicktime reader error: '" + atom.type + "' atom runs past the end of the file.");
        std::vector<std::uint8_t> content(static_cast<std::size_t>(size), 0);
        readAt(atom.contentOffset, content);
        return content;
    }

    // Seeks before each read, so callers need not care where an earlier read left the file. The
    // offset is the caller's to check; loadAtom and the lookup methods do so beforehand.
    void readAt(std::int64_t offset, span<std::uint8_t> data) {
        fileReader.seekg(offset);
        fileReader.read(span<char>(reinterpret_cast<char*>(data.data()), data.size()));
    }

    // Collects the 'trak' atoms below all top-level atoms and reads each one's handler to learn
    // its kind. The result is kept, so later lookups by kind need no file access. The returned
    // reference stays valid as long as the Impl does.
    const std::vector<std::pair<QtAtom, QtHdlrSubtype>>& allTracks() {
        if (!tracks) {
            std::vector<QtAtom> traks;
            for (const QtAtom& atom : atoms)
                reflectAtoms("trak", atom, traks);
            if (traks.empty())
                fail("Quicktime reader error: no 'trak' atoms found.");
            std::vector<std::pair<QtAtom, QtHdlrSubtype>> kinds;
            for (QtAtom& trak : traks) {
                // The handler is looked up while trak still holds its value; the next line moves
                // it away.
                const auto handler = loadAtom(findChilds(trak, kHandlerPath));
                kinds.emplace_back(std::move(trak), parseHdlrAtom(handler).subtype);
            }
            // Stored only when every track has been classified. If a handler fails to load, the
            // member stays empty and no half-built list is served later.
            tracks = std::move(kinds);
        }
        return *tracks;
    }

    // The index counts only tracks of the requested kind. With tracks video, sound, timecode,
    // sound, asking for Sound with index 1 gives the fourth track. An index past the last match
    // gives an empty result, which each caller has to test.
    std::optional<QtAtom> getTrackOfKind(QtHdlrSubtype kind, std::uint32_t index) {
        std::uint32_t seen = 0;
        for (const auto& [trak, subtype] : allTracks()) {
            if (subtype != kind)
                continue;
            if (seen++ == index)
                return trak;
        }
        return std::nullopt;
    }

    // For kinds the clip cannot do without: takes the first track of that kind and ignores further
    // ones. The text in what only completes the error message.
    QtAtom requireTrack(QtHdlrSubtype kind, const char* what) {
        auto track = getTrackOfKind(kind, 0);
        if (!track)
            fail(std::string("Quicktime reader error: no 'trak' atom for ") + what + " track found.");
        return std::move(*track);
    }

    // Pairs of sample count and sample duration. getFrameCount adds up the counts and
    // makeVideoRate uses the first duration.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> videoTimeToSample() {
        const QtAtom video = requireTrack(QtHdlrSubtype::Video, "video");
        return parseSttsAtom(loadAtom(findChild(findChilds(video, kSampleTablePath), "stts")));
    }

    // Adds the counts of all 'stts' entries and keeps the sum. The limit is one frame per 8 bytes
    // of file, so an 8000-byte file may claim at most 1000 frames. This bounds the memory that
    // locations takes, as the count comes straight from the file.
    std::uint32_t getFrameCount() {
        if (sampleFrameCount != 0)
            return sampleFrameCount;
        std::uint64_t sum = 0; // 'stts' entries of 32-bit counts, added without wrapping
        for (const auto& [count, duration] : videoTimeToSample())
            sum += count;
        // The frame count sizes the per-frame tables; every frame needs at least a picture header.
        if (sum > static_cast<std::uint64_t>(fileSize) / 8 || sum > UINT32_MAX)
            fail("Quicktime reader error: frame count " + std::to_string(sum) +
                 " exceeds what the file can hold.");
        // The check above has already refused sums that need more than 32 bits, so the narrowing
        // loses nothing.
        sampleFrameCount = static_cast<std::uint32_t>(sum);
        return sampleFrameCount;
    }

    // A track stores chunk offsets either as 32-bit values in 'stco' or as 64-bit values in
    // 'co64'. The flag passed to the parser tells which; 'co64' is looked up only when there is no
    // 'stco'.
    std::vector<std::int64_t> chunkOffsets(const QtAtom& stbl) {
        if (const auto stco = findChildOptional(stbl, "stco"))
            return parseStcoAtom(loadAtom(*stco), true);
        return parseStcoAtom(loadAtom(findChild(stbl, "co64")), false);
    }

    // Loads the tables as they stand, without comparing their lengths. chunkRange, getFrameOffsets
    // and prepareSoundTrack check the parts they use.
    SampleTables loadTrackAlignmentMaps(QtHdlrSubtype kind, std::uint32_t index) {
        const auto track = getTrackOfKind(kind, index);
        if (!track)
            fail(std::string("Quicktime reader error: no ") + trackTypeStr(kind) + " track found.");
        const QtAtom stbl = findChilds(*track, kSampleTablePath);
        SampleTables tables;
        tables.chunkOffsets = chunkOffsets(stbl);
        tables.sampleSizes = parseStszAtom(loadAtom(findChild(stbl, "stsz")));
        tables.sampleToChunk = parseStscAtom(loadAtom(findChild(stbl, "stsc")));
        return tables;
    }

    // The first sample of a chunk lies at the chunk's offset, and each later one directly after
    // its predecessor. A chunk at 1000 holding samples of 500, 300 and 400 bytes gives 1000, 1500
    // and 1800.
    std::vector<std::int64_t> getFrameOffsets() {
        const SampleTables tables = loadTrackAlignmentMaps(QtHdlrSubtype::Video, 0);
        const auto& sizes = tables.sampleSizes;
        // Caps the list at one sample per 8 bytes of file. A damaged samples-per-chunk value can
        // reach 32 bits, and without the cap the loops would keep filling memory.
        const std::uint64_t maxSamples = static_cast<std::uint64_t>(fileSize) / 8;
        std::vector<std::int64_t> offsets;
        for (std::size_t e = 0; e < tables.sampleToChunk.size(); ++e) {
            const auto [first, end] = chunkRange(tables, e);
            const std::uint32_t perChunk = tables.sampleToChunk[e].second;
            for (std::uint64_t c = first; c < end; ++c) {
                for (std::uint32_t s = 0; s < perChunk; ++s) {
                    if (offsets.size() >= maxSamples)
                        fail("Quicktime reader error: sample tables list more samples than the file can "
                             "hold.");
                    // Sample number within the whole track, not within the chunk, because the size
                    // table runs through all chunks.
                    const std::size_t i = offsets.size();
                    // The start of a chunk needs no size. With an empty size table there is
                    // nothing to add, so each sample of the chunk gets the chunk's own offset.
                    if (s == 0 || sizes.empty()) {
                        offsets.push_back(tables.chunkOffsets[c]);
                        continue;
                    }
                    if (sizes.size() != 1 && i - 1 >= sizes.size())
                        fail("Quicktime reader error: sample size table has fewer entries than the samples "
                             "listed.");
                    // A table with one entry is a constant size for all samples; otherwise the
                    // size of the sample before this one counts. Since s is above 0 here, i is at
                    // least 1 and i - 1 is a valid number.
                    const std::uint32_t previous = sizes.size() == 1 ? sizes[0] : sizes[i - 1];
                    // The result is not compared with the file size here; getLocationsPair does
                    // that when the frame is first used.
                    offsets.push_back(offsets.back() + previous);
                }
            }
        }
        return offsets;
    }

    // Takes 64 bits so that public methods can test the caller's number before narrowing it.
    // Narrowed first, frame 4294967296 would turn into frame 0 and pass.
    void checkFrame(std::uint64_t frame) const {
        if (frame >= locations.size())
            fail("Quicktime reader error: frame " + std::to_string(frame) + " beyond the clip's " +
                 std::to_string(locations.size()) + " frames.");
    }

    // Finds the picture through the sample tables and the metadata record as the atom that
    // directly follows it. The result is kept in locations, so the atom headers of a frame are
    // parsed once; the caller receives a copy.
    LocationsPair getLocationsPair(std::uint32_t frame) {
        checkFrame(frame);
        LocationsPair& entry = locations[frame];
        if (entry.imageLength != 0)
            return entry;
        // The frame count comes from 'stts', the places from 'stsc' and 'stco': a damaged movie may
        // count more samples than it places.
        if (frame >= frameOffsets.size())
            fail("Quicktime reader error: frame " + std::to_string(frame) +
                 " of the 'stts' atom has no place in "
                 "the video track's 'stsc' and 'stco' atoms, which place " +
                 std::to_string(frameOffsets.size()) + " samples.");
        // Start of the picture atom, header included. The remaining room is measured as fileSize -
        // o, which is why a negative o is ruled out first.
        const std::int64_t o = frameOffsets[frame];
        QtAtom picture;
        fileReader.seekg(0); // clears the end-of-file state a previous short read may have left
        if (o < 0 || !tryParseQtAtom(fileReader, o, picture) || picture.size < 8 ||
            picture.size > fileSize - o)
            fail("Quicktime reader error: picture of frame " + std::to_string(frame) +
                 " lies outside the file.");
        // The tables list only the picture. A picture at 1000 with size 5000 puts the header of
        // its record at 6000.
        QtAtom record;
        fileReader.seekg(0); // clears the end-of-file state a previous short read may have left
        if (!tryParseQtAtom(fileReader, o + picture.size, record))
            fail("Quicktime reader error: metadata record of frame " + std::to_string(frame) +
                 " lies outside the file.");
        // Written only after both atoms have been parsed, so a failed lookup leaves imageLength at
        // 0 and the next call tries again.
        entry.imageOffset = o;
        // The picture counts with its atom header, as offset and size both start at the atom
        // itself. The record below starts at its content, without the header.
        entry.imageLength = static_cast<std::uint32_t>(picture.size);
        entry.metadataOffset = record.contentOffset;
        // The record is read from its own atom only: the bytes after it belong to the next picture.
        const std::int64_t available = std::clamp<std::int64_t>(
            std::min(record.contentSize(), fileSize - record.contentOffset), 0, kRecordLength);
        // Record content of 300 bytes is cut to 260, and 200 bytes stay 200. A negative length
        // becomes 0, so the cast cannot wrap.
        entry.metadataLength = static_cast<std::uint32_t>(available);
        return entry;
    }

    // The buffer must match exactly; a caller learns the size from readImageDataSize.
    void readImage(std::uint32_t frame, span<std::uint8_t> data) {
        const LocationsPair entry = getLocationsPair(frame);
        if (data.size() != entry.imageLength)
            fail("Quicktime reader error: image buffer does not match image size");
        readAt(entry.imageOffset, data);
    }

    // Looks through the top-level atoms in order and stops at the first match. The atom lives in
    // holder and the returned pointer refers to it, so holder must outlive the pointer and must
    // not be reassigned while it is in use.
    const QtAtom* firstAtom(std::string_view name, std::optional<QtAtom>& holder) {
        for (const QtAtom& atom : atoms)
            if ((holder = reflectAtoms(name, atom)))
                return &*holder;
        return nullptr;
    }

    // Joins two atoms into one map: 'keys' lists the names, 'ilst' the values, and each value
    // points to its name by number. Lengths in both come from the file, so each is checked against
    // the bytes left before it is used.
    QtMetadataMap getMetaData() {
        std::optional<QtAtom> keysHolder;
        const QtAtom* keysAtom = firstAtom("keys", keysHolder);
        if (!keysAtom)
            fail("Quicktime reader error: could not find 'keys' atom to extract metadata");
        if (keysAtom->contentSize() < 8)
            fail("Quicktime reader error: 'keys' atom too small");
        // Content begins with 4 bytes of version and flags and 4 bytes of entry count, which is
        // why 8 bytes are required and the entries start at 8.
        const std::vector<std::uint8_t> keys = loadAtom(*keysAtom);
        if (readBe32(keys.data()) != 0)
            fail("Quicktime reader error: 'keys' version and flags are not 0 as expected");
        const std::uint32_t keyCount = readBe32(keys.data() + 4);
        if (keyCount == 0)
            fail("Quicktime reader error: no entries in 'keys' atom");
        // Grows entry by entry instead of being reserved from keyCount. A count that is too large
        // then ends at the check for bytes left, not in a huge allocation.
        std::vector<std::string> names;
        std::size_t pos = 8;
        for (std::uint32_t k = 0; k < keyCount; ++k) {
            // pos never passes keys.size(), because each length is checked before it is added; the
            // unsigned subtraction therefore cannot wrap.
            if (keys.size() - pos < 8)
                fail("Quicktime reader error: 'keys' entries run past the atom.");
            const std::uint32_t length = readBe32(keys.data() + pos);
            // The length includes 8 bytes ahead of the name. A smaller value would make length - 8
            // wrap, and 0 would never move pos forward.
            if (length < 8 || length > keys.size() - pos)
                fail("Quicktime reader error: 'keys' entries run past the atom.");
            // The name has no terminator in the atom, so it is built from pointer and length: an
            // entry of length 20 holds a name of 12 bytes.
            names.emplace_back(reinterpret_cast<const char*>(keys.data()) + pos + 8, length - 8);
            pos += length;
        }

        std::optional<QtAtom> ilstHolder;
        const QtAtom* ilstAtom = firstAtom("ilst", ilstHolder);
        if (!ilstAtom)
            fail("Quicktime reader error: could not find 'ilst' atom to extract metadata");
        if (ilstAtom->contentSize() < 12)
            fail("Quicktime reader error: 'ilst' atom too small");
        const std::vector<std::uint8_t> ilst = loadAtom(*ilstAtom);
        // Each item names its key by a 1-based index into 'keys'; items may come in any order and
        // need not cover every key.
        QtMetadataMap items;
        // Each item is 4 bytes of size, 4 bytes of key number and then a data atom with its own
        // 8-byte header. Fewer than 8 bytes left at the end cannot hold an item header and are
        // ignored.
        for (std::size_t cursor = 0; ilst.size() - cursor >= 8;) {
            const std::uint32_t itemSize = readBe32(ilst.data() + cursor);
            const std::uint32_t keyIndex = readBe32(ilst.data() + cursor + 4);
            // 16 is the item header plus the header of the data atom inside it. The minimum also
            // keeps cursor moving and itemSize - 8 from wrapping.
            if (itemSize < 16 || itemSize > ilst.size() - cursor)
                fail("Quicktime reader error: 'ilst' item runs past the atom.");
            if (keyIndex == 0 || keyIndex > names.size())
                fail("Quicktime reader error: 'ilst' item names key " + std::to_string(keyIndex) + " of " +
                     std::to_string(names.size()) + ".");
            QtAtom data;
            // Parsed from memory, yet given its absolute position in the file, in keeping with
            // atoms parsed from the file itself.
            parseQtAtom(ilst.data() + cursor + 8, ilstAtom->contentOffset + std::int64_t(cursor) + 8, data);
            // The data atom has to fit in the item after the item's own 8 bytes. An item of 40
            // bytes allows a data atom of up to 32, whose payload is then 24 bytes at cursor + 16.
            if (data.size < 8 || data.size > itemSize - 8)
                fail("Quicktime reader error: 'ilst' item runs past the atom.");
            QtDataAtomPayload value;
            parseDataAtom(ilst.data() + cursor + 16, static_cast<std::size_t>(data.size - 8), value);
            items.emplace(names[keyIndex - 1], std::move(value)); // the first value of a key wins
            // Advances by the item's size rather than the data atom's, so bytes after the data
            // atom are skipped.
            cursor += itemSize;
        }
        return items;
    }

    std::vector<std::uint8_t> loadStsd(const QtAtom& track) {
        return loadAtom(findChilds(track, kSampleDescriptionPath));
    }

    // Gathers all clip-wide metadata from the track atoms and the key-value items. Later steps use
    // results of earlier ones: the sensor needs the camera model, the MXF set needs the video
    // codec, and the metadata version needs the camera family.
    void parseStaticMetadata(QtMetadataMap& items) {
        auto& meta = staticMetadata;
        const QtAtom videoTrack = requireTrack(QtHdlrSubtype::Video, "video");
        const QtStsdVideoAtomPayload video = parseVideoStsdAtom(loadStsd(videoTrack));

        // A timecode track is required, as its sample holds the first frame number and its
        // description holds the rate.
        const QtAtom timecodeTrack = requireTrack(QtHdlrSubtype::Timecode, "timecode");
        const QtAtom timecodeTables = findChilds(timecodeTrack, kSampleTablePath);
        const auto timecodeChunks = chunkOffsets(timecodeTables);
        if (timecodeChunks.empty())
            fail("Quicktime reader error: timecode track has no samples.");
        // The first timecode sample is one big-endian 32-bit frame number. Only this one is read;
        // getTimecode derives the labels of later frames by counting on from it.
        std::array<std::uint8_t, 4> startFrame{};
        // In a file shorter than 4 bytes the limit is negative, so every offset that passed the
        // first test fails the second.
        if (timecodeChunks[0] < 0 || timecodeChunks[0] > fileSize - 4)
            fail("Quicktime reader error: timecode sample lies outside the file.");
        readAt(timecodeChunks[0], startFrame);
        timecodeStartFrame = readBe32(startFrame.data());
        const QtStsdTimecodeAtomPayload timecode =
            parseTimecodeStsdAtom(loadAtom(findChild(timecodeTables, "stsd")));

        std::optional<QtAtom> mvhdHolder;
        const QtAtom* mvhd = firstAtom("mvhd", mvhdHolder);
        if (!mvhd)
            fail("Quicktime reader error: no 'mvhd' atom found.");
        const QtMvhdVideoAtomPayload movie = parseMvhdAtom(loadAtom(*mvhd));

        timecodeRate = makeTimecodeRate(timecode.timeScale, timecode.frameDuration);
        timecodeDropFrame = timecode.dropFrame;
        // Also read from the video track, but from its media header and sample durations, not from
        // the timecode description above.
        videoRate = makeVideoRate(videoTrack);

        // Kept as raw bytes because the picture size is read from it directly here, while
        // parseTkhdAtom further down supplies the matrix.
        const auto tkhd = loadAtom(findChild(videoTrack, "tkhd"));
        if (tkhd.size() < 84)
            fail("Quicktime reader error: 'tkhd' atom too small.");
        Recording::SampledImageRectangle sampled;
        // Height and width are 16.16 fixed-point numbers, and reading the upper 16 bits gives the
        // whole part: 0x07800000 yields 0x0780, which is 1920. The height field ends at byte 84,
        // hence the size check above.
        sampled.height = readBe16(tkhd.data() + 80);
        sampled.width = readBe16(tkhd.data() + 76);
        // Stays empty when the track has no 'tapt' atom or that atom has no 'clef';
        // convertImageSize then receives only the sampled size.
        std::optional<Recording::ImageSizeRectangle> clean;
        if (const auto tapt = findChildOptional(videoTrack, "tapt"))
            if (const auto clef = findChildOptional(*tapt, "clef")) {
                const auto content = loadAtom(*clef);
                if (content.size() < 12)
                    fail("Quicktime reader error: 'clef' atom too small.");
                // Turns a signed 16.16 number into whole pixels, dropping the fraction: 0x0F000000
                // is 251658240, and divided by 65536 that is 3840.
                const auto fixed = [&](std::size_t pos) {
                    return static_cast<std::int64_t>(
                        static_cast<float>(static_cast<std::int32_t>(readBe32(content.data() + pos))) /
                        65536.0f);
                };
                // Height comes first, from byte 8, then the width from byte 4; the atom stores
                // them the other way round.
                clean = Recording::ImageSizeRectangle{fixed(8), fixed(4)};
            }

        meta.imageSize = Converter::convertImageSize(video, sampled, clean);
        // The codec set here is needed again for mxfMetadata below, so the clip information has to
        // be converted before it.
        meta.clipInfo = Converter::convertClipInfo(video, movie, getFrameCount(), timecodeStartFrame, items);
        meta.projectRate = Converter::convertProjectRate(timecode);
        auto& descriptive = meta.descriptiveMetadataSets;
        // Has to come before the sensor and camera family lines, which read the camera model
        // through this member.
        descriptive.cameraDevice = Converter::convertCameraDevice(items);
        meta.sensorDevice = Converter::convertSensorDevice(items, descriptive.cameraDevice->cameraModel);
        descriptive.frameline = Converter::convertFrameLines(items);
        descriptive.slateInfo = Converter::convertSlateInfo(items);
        descriptive.lensDevice = Converter::convertLensDevice(items, video.pixelAspectRatio);
        const QtTkhdAtomPayload header = parseTkhdAtom(tkhd);
        // A negative scale on the diagonal of the track matrix means a mirrored axis: entry 0 for
        // the horizontal and entry 4 for the vertical one. Each is passed on as 1 or 0.
        meta.sensorState =
            Converter::convertSensorState(items, header.matrix[0] < 0 ? 1 : 0, header.matrix[4] < 0 ? 1 : 0);
        meta.color = Converter::convertColor(items);
        meta.mxfMetadata = Converter::convertMxfGeneric(items, meta.clipInfo.videoCodec);
        descriptive.recordingMedium = Converter::convertRecordingMedium(items);
        meta.texture = Converter::convertTexture(items);
        addEmptyCameraSets(meta); // a camera's QuickTime clip describes every set
        // Set before the metadata version, whose parser takes it as an argument. Both are then
        // used for every frame record.
        taloraFamily = Converter::isTaloraFamily(descriptive.cameraDevice->cameraModel);
        metadataVersion = Converter::parseMetadataVersion(items, taloraFamily);
        dynamicMetadataTemplate = Converter::createDynamicMetadataTemplate(items);
        imperialUnits = Converter::useImperialSystem(items);
    }

    // Whole rates keep their numbers, so 24000/1000 stays as it is. Any other rate is taken as an
    // NTSC rate, the next whole number times 1000 over 1001: 2997/100 is 29.97, floor gives 29,
    // and the result is 30000/1001.
    static Rational makeTimecodeRate(std::uint32_t timeScale, std::uint32_t frameDuration) {
        if (frameDuration == 0)
            return Rational(static_cast<std::int32_t>(timeScale), 0); // "denominator zero"
        const float r = static_cast<float>(timeScale) / static_cast<float>(frameDuration);
        if (r == std::floor(r))
            return Rational(static_cast<std::int32_t>(timeScale), frameDuration);
        // A damaged 'tmcd' atom can give a rate whose NTSC numerator no 32-bit number holds.
        const float numerator = (std::floor(r) + 1) * 1000;
        if (!(numerator <= 2147483520.0f)) // the largest float below 2^31
            fail("Quicktime reader error: timecode rate " + std::to_string(timeScale) + "/" +
                 std::to_string(frameDuration) + " of the 'tmcd' atom is out of range.");
        return Rational(static_cast<std::int32_t>(numerator), 1001);
    }

    // The frame rate is the media time scale over the duration of one sample; the time scale alone
    // is a tick rate (24000 for a 23.976 clip), which would put 2 sound samples into each frame.
    Rational makeVideoRate(const QtAtom& videoTrack) {
        const QtMdhdAtomPayload media = parseMdhdAtom(loadAtom(findChilds(videoTrack, kMediaHeaderPath)));
        const auto stts = videoTimeToSample();
        // The first entry's duration stands for the whole clip. An empty table or a duration of 0
        // falls back to 1, which keeps the denominator from being zero. Time scale 24000 with
        // duration 1001 gives 24000/1001.
        const std::uint32_t duration = !stts.empty() && stts[0].second != 0 ? stts[0].second : 1;
        return Rational(static_cast<std::int32_t>(media.timeScale), duration);
    }

    // Starts from the clip-wide template, reads the frame's record bytes, lets parseAdmdAtom
    // choose the layout and has the matching converter fill in the rest.
    DynamicMetadata readDynamicMetadata(std::uint32_t frame) {
        const LocationsPair entry = getLocationsPair(frame);
        // A copy, so values of one frame cannot leak into the next through the template.
        DynamicMetadata record = dynamicMetadataTemplate;
        std::vector<std::uint8_t> bytes(entry.metadataLength, 0);
        readAt(entry.metadataOffset, bytes);
        const AdmdRecord layout = parseAdmdAtom(bytes, taloraFamily, metadataVersion);
        record.timecode = getTimecode(frame);
        record.frameNo = frame;
        // The parsed record is a variant, and the lambda is compiled once per layout. if constexpr
        // is needed since each converter takes its own record type. A layout added to AdmdRecord
        // without its own branch would go to the last converter.
        std::visit(
            [&](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, t_admd_atom>)
                    Converter::convertDynamicMetadataStandard(r, record, imperialUnits);
                else if constexpr (std::is_same_v<T, t_admd_atom_new_lnk>)
                    Converter::convertDynamicMetadataNewLnk(r, record, imperialUnits);
                else if constexpr (std::is_same_v<T, t_admd_atom_v3>)
                    Converter::convertDynamicMetadataV3(r, record, imperialUnits);
                else
                    Converter::convertDynamicMetadataTalora(r, record, imperialUnits);
            },
            layout);
        // Runs after the conversion, so the clip-wide exposure index replaces the frame's own. If
        // either side lacks the value, the frame keeps what it has.
        if (staticMetadata.sensorState && staticMetadata.sensorState->exposureIndex && record.sensorState)
            record.sensorState->exposureIndex = *staticMetadata.sensorState->exposureIndex;
        return record;
    }

    // The clip's own drop-frame flag decides: a 29.97 non-drop clip counts every label.
    Recording::Timecode getTimecode(std::uint64_t frame) const {
        // The frame is not checked against the clip. With a start of 86400 at 24 frames per
        // second, frame 10 has count 86410 and the label 01:00:00:10.
        return framecountToTimecode(frame + timecodeStartFrame, timecodeRate, timecodeDropFrame);
    }

    // ---- sound ----

    void setUpSound() {
        std::uint32_t count = 0;
        for (const auto& [trak, subtype] : allTracks())
            count += subtype == QtHdlrSubtype::Sound;
        for (std::uint32_t t = 0; t < count; ++t) {
            const auto track = getTrackOfKind(QtHdlrSubtype::Sound, t);
            if (!track)
                fail("Quicktime reader error: no 'trak' atom for audio track found.");
            const Recording::Audio audio = parseAudioStsdAtom(loadStsd(*track));
            // The lower bounds protect later divisions: fewer than 8 bits would give 0 bytes per
            // sample, and with no channels the sample frame would also have width 0.
            if (audio.audioBitDepth < 8 || audio.audioBitDepth > 64 || audio.audioChannels <= 0 ||
                audio.audioChannels > 1024 || audio.audioSampleRate <= 0)
                fail("Quicktime reader error: unsupported sound format (" +
                     std::to_string(audio.audioChannels) + " channels, " +
                     std::to_string(audio.audioBitDepth) + " bits, " + std::to_string(audio.audioSampleRate) +
                     " Hz).");
            // The first track supplies the clip's audio description. Later ones must agree with it
            // and only add their channels, so two stereo tracks are reported as 4 channels.
            if (t == 0) {
                staticMetadata.audio = audio;
            } else {
                if (!isValidAudioMetadata(*staticMetadata.audio, audio))
                    fail("Quicktime reader error: quicktime contains at least two audio tracks with "
                         "different audio "
                         "metadata");
                staticMetadata.audio->audioChannels += audio.audioChannels;
            }
            soundTracks.push_back(prepareSoundTrack(t, audio));
        }
        // firstSampleFrame divides by this numerator. The test applies only when there is sound,
        // so a silent clip with such a rate still opens.
        if (!soundTracks.empty() && videoRate.numerator() <= 0)
            fail("Quicktime reader error: video frame rate " + videoRate.asString() + " cannot carry sound.");
    }

    // Turns the sample tables into running byte totals per chunk, which let a byte position within
    // the track be found by binary search. Every chunk is checked against the file here, once,
    // instead of at each read.
    SoundTrack prepareSoundTrack(std::uint32_t t, const Recording::Audio& audio) {
        SoundTrack track;
        track.channels = static_cast<std::uint32_t>(audio.audioChannels);
        track.bytesPerSample = static_cast<std::uint32_t>(audio.audioBitDepth / 8);
        track.frameWidth = std::uint64_t(track.bytesPerSample) * track.channels;
        const SampleTables tables = loadTrackAlignmentMaps(QtHdlrSubtype::Sound, t);
        // PCM samples share one size, which the table gives as a single entry; a table with a size
        // per sample is refused.
        if (tables.sampleSizes.size() != 1)
            fail("Quicktime reader error: only PCM audio supported.");
        audioSampleSize = tables.sampleSizes[0];
        // 'stsc' counts sample frames whether the constant size is the legacy 1 or the width of one
        // sample frame; multiplying by that width again would count each chunk too large.
        if (audioSampleSize != 1 && audioSampleSize != track.frameWidth)
            fail("Quicktime reader error: only PCM audio supported.");
        // Chunks not covered by any sample-to-chunk entry keep 0 and so count as empty.
        std::vector<std::uint64_t> framesPerChunk(tables.chunkOffsets.size(), 0);
        for (std::size_t e = 0; e < tables.sampleToChunk.size(); ++e) {
            const auto [first, end] = chunkRange(tables, e);
            std::fill(framesPerChunk.begin() + first, framesPerChunk.begin() + end,
                      tables.sampleToChunk[e].second);
        }
        std::uint64_t total = 0;
        for (std::size_t c = 0; c < framesPerChunk.size(); ++c) {
            const std::uint64_t bytes = framesPerChunk[c] * track.frameWidth;
            const std::int64_t offset = tables.chunkOffsets[c];
            // Capping the offset at fileSize keeps the subtraction from going negative. A chunk
            // starting past the end has no room, so it is refused unless it is empty.
            if (offset < 0 || bytes > static_cast<std::uint64_t>(fileSize - std::min(offset, fileSize)))
                fail("Quicktime reader error: audio chunk " + std::to_string(c) + " lies outside the file.");
            // With 24-bit stereo a sample frame is 6 bytes, so a chunk of 1000 sample frames adds
            // 6000 to the total.
            total += bytes;
            track.chunkEnds.push_back(total);
        }
        track.chunkOffsets = tables.chunkOffsets;
        return track;
    }

    // Guards the methods that read staticMetadata.audio, an optional that stays empty for a clip
    // without sound.
    void requireSound() const {
        if (soundTracks.empty() || !staticMetadata.audio)
            fail("Quicktime reader error: no audio");
    }

    // First sample frame of video frame f, exact for every rate: floor(f × sampleRate / frameRate),
    // cut to the sample frames the track holds.
    std::uint64_t firstSampleFrame(std::uint64_t f, std::uint64_t available) const {
        // Three factors from the file and the caller can exceed 64 bits, so the product is formed
        // in 128. Each frame is computed from the start of the clip, so rounding does not add up:
        // 48000 Hz at 30000/1001 is 1601.6 per frame, giving starts 0, 1601 and 3203.
        const unsigned __int128 product = static_cast<unsigned __int128>(f) *
                                          static_cast<std::uint64_t>(staticMetadata.audio->audioSampleRate) *
                                          videoRate.denominator();
        const unsigned __int128 first = product / static_cast<std::uint64_t>(videoRate.numerator());
        // Compared at full width before narrowing, so a huge frame number yields the end of the
        // sound and not a wrapped value.
        return first < available ? static_cast<std::uint64_t>(first) : available;
    }

    // Byte range of frame f within the track's sound, cut to the sound the track holds.
    std::pair<std::uint64_t, std::uint64_t> interleavedRange(std::uint64_t f, const SoundTrack& track) const {
        requireSound();
        // Whole sample frames in the track. The division relies on frameWidth being nonzero, which
        // the format check in setUpSound ensures.
        const std::uint64_t available = track.totalBytes() / track.frameWidth;
        // The end is the start of the next frame, so neighbouring frames leave no gap and share no
        // byte. At 24000/1001 and 48000 Hz with 6-byte sample frames, frame 1 starts at 12012 and
        // is 12012 long. Past the end of the sound both values meet and the size is 0.
        const std::uint64_t start = firstSampleFrame(f, available) * track.frameWidth;
        const std::uint64_t end = firstSampleFrame(f + 1, available) * track.frameWidth;
        return {start, end - start};
    }

    // Bytes of the frame over all channels of sound track t. An index beyond the tracks makes at()
    // throw.
    std::int64_t getInterleavedTrackAudioDataSize(std::uint64_t f, std::uint32_t t) const {
        requireSound();
        return static_cast<std::int64_t>(interleavedRange(f, soundTracks.at(t)).second);
    }

    // Divides without remainder, as the size is a multiple of frameWidth, which is channels times
    // bytes per sample: 12012 bytes in stereo give 6006 per channel.
    std::int64_t getAudioChannelDataSize(std::uint64_t f, std::uint32_t t) const {
        return getInterleavedTrackAudioDataSize(f, t) / soundTracks.at(t).channels;
    }

    // Each channel counts as one virtual track, numbered through all sound tracks in order.
    std::uint32_t virtualTrackCount() const {
        std::uint32_t count = 0;
        for (const SoundTrack& track : soundTracks)
            count += track.channels;
        return count;
    }

    // Undoes that numbering by stepping over whole tracks. With tracks of 2 and 4 channels, number
    // 3 is past the first two and gives track 1, channel 1. A number beyond the last channel
    // fails.
    std::pair<std::uint32_t, std::uint32_t> getAudioTrackAndChannelNumber(std::uint32_t v) const {
        std::uint64_t base = 0;
        for (std::uint32_t t = 0; t < soundTracks.size(); ++t) {
            const std::uint64_t end = base + soundTracks[t].channels;
            if (v < end)
                return {t, static_cast<std::uint32_t>(v - base)};
            base = end;
        }
        fail("Quicktime reader error: virtual track number exceeds channel count");
    }

    // The frame's interleaved sound, read across as many chunks as it spans. The chunk holding the
    // first byte is found by binary search over the running totals, so reading every frame of a
    // clip stays linear in its length.
    void getInterleavedAudioData(std::uint64_t f, std::uint32_t t, span<std::uint8_t> data) {
        requireSound();
        const SoundTrack& track = soundTracks.at(t);
        const auto [start, size] = interleavedRange(f, track);
        if (data.size() != size)
            fail("Quicktime reader error: buffer size does not match audio data");
        std::uint64_t position = start;
        std::size_t done = 0;
        // upper_bound picks the first chunk whose end lies beyond the position. With ends 6000 and
        // 12000, position 6000 belongs to the second chunk, and empty chunks are passed over.
        auto chunk = std::upper_bound(track.chunkEnds.begin(), track.chunkEnds.end(), position);
        while (done < data.size()) {
            if (chunk == track.chunkEnds.end())
                fail("Quicktime reader error: audio offsets chunk " +
                     std::to_string(chunk - track.chunkEnds.begin()) + " could not be found");
            const std::size_t index = static_cast<std::size_t>(chunk - track.chunkEnds.begin());
            const std::uint64_t chunkStart = index == 0 ? 0 : track.chunkEnds[index - 1];
            const std::uint64_t inChunk = position - chunkStart;
            // Takes what the chunk still holds or what the buffer still needs, whichever is less.
            // From position 5400, a request for 1200 bytes with chunk ends 6000 and 12000 reads
            // 600 from each chunk.
            const std::uint64_t count = std::min<std::uint64_t>(*chunk - position, data.size() - done);
            readAt(track.chunkOffsets[index] + static_cast<std::int64_t>(inChunk), data.subspan(done, count));
            done += count;
            position += count;
            ++chunk;
        }
    }

    // Splits interleaved sample frames into one buffer per channel. Without onlyChannel, buffer j
    // gets channel j; with it, every buffer given gets that one channel.
    void deInterleave(const SoundTrack& track, span<const std::uint8_t> interleaved,
                      span<span<std::uint8_t>> channels, std::optional<std::uint32_t> onlyChannel) const {
        requireSound();
        const std::uint64_t width = track.frameWidth;
        if (interleaved.size() % width != 0)
            fail("Quicktime error: interleaved audio data can not be divided by the bytes per sample " +
                 std::to_string(width));
        // An empty buffer passes the remainder test above, so it is refused here. That is what a
        // frame beyond the end of the sound leads to.
        if (interleaved.size() < width)
            fail("Quicktime error: no interleaved audio samples");
        const std::uint64_t frames = interleaved.size() / width;
        const std::uint32_t bps = track.bytesPerSample;
        // All buffers are checked before the first byte is copied, so a size mismatch leaves them
        // unchanged.
        for (const auto& channel : channels)
            if (channel.size() != bps * frames)
                fail("Quicktime error: audio buffer too small");
        for (std::uint64_t i = 0; i < frames; ++i) {
            for (std::size_t j = 0; j < channels.size(); ++j) {
                const std::uint32_t source = onlyChannel ? *onlyChannel : static_cast<std::uint32_t>(j);
                // A buffer whose channel the track does not have is left as it was.
                if (source >= track.channels)
                    continue;
                // Copies bytes unchanged, keeping the byte order of the file. With 3-byte stereo,
                // sample 2 of channel 1 comes from bytes 15 to 17 and goes to bytes 6 to 8.
                std::copy_n(interleaved.data() + i * width + source * bps, bps, channels[j].data() + i * bps);
            }
        }
    }

    // Reads the track's sound for the frame once and splits it over all channel buffers, so it
    // costs less than calling getChannelAudioData for each channel.
    void getTrackAudioData(std::uint64_t f, std::uint32_t t, span<span<std::uint8_t>> channels) {
        std::vector<std::uint8_t> interleaved(
            static_cast<std::size_t>(getInterleavedTrackAudioDataSize(f, t)), 0);
        getInterleavedAudioData(f, t, interleaved);
        deInterleave(soundTracks[t], interleaved, channels, std::nullopt);
    }

    // c is the channel within track t, not a virtual track number. The whole interleaved frame is
    // read even for one channel.
    void getChannelAudioData(std::uint64_t f, std::uint32_t t, std::uint32_t c, span<std::uint8_t> data) {
        std::vector<std::uint8_t> interleaved(
            static_cast<std::size_t>(getInterleavedTrackAudioDataSize(f, t)), 0);
        getInterleavedAudioData(f, t, interleaved);
        // Wraps the single buffer in an array of one, the form deInterleave expects.
        span<std::uint8_t> one[] = {data};
        deInterleave(soundTracks[t], interleaved, one, c);
    }
};

// Channel counts are left out of the comparison, because setUpSound adds them up and the tracks
// may differ in them.
bool isValidAudioMetadata(const Recording::Audio& a, const Recording::Audio& b) {
    return a.audioBitDepth == b.audioBitDepth && a.audioCodec == b.audioCodec &&
           a.audioSampleRate == b.audioSampleRate;
}

// All parsing of tables and clip metadata happens here, so a damaged or unsuitable file shows
// itself as an exception from the constructor.
QuicktimeReader::QuicktimeReader(std::string_view path) : m_impl(std::make_unique<Impl>(path)) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
QuicktimeReader::~QuicktimeReader() = default;

// The reference points into the reader and is valid only while the reader exists.
const StaticMetadata& QuicktimeReader::staticMetadata() const {
    return m_impl->staticMetadata;
}
// Reports the duration stored in the clip information, whereas checkFrame tests against the size
// of the location table.
std::uint64_t QuicktimeReader::frameCount() const {
    return static_cast<std::uint64_t>(m_impl->staticMetadata.clipInfo.clipDuration);
}
std::string_view QuicktimeReader::path() const {
    return m_impl->path;
}

// The check comes before the cast to 32 bits. The lookup also fills the cached location, so a
// following readImageData for the same frame need not search again.
std::uint32_t QuicktimeReader::readImageDataSize(std::uint64_t frame) const {
    m_impl->checkFrame(frame);
    return m_impl->getLocationsPair(static_cast<std::uint32_t>(frame)).imageLength;
}
// The buffer must have exactly the size readImageDataSize reports for this frame.
void QuicktimeReader::readImageData(std::uint64_t frame, span<std::uint8_t> data) const {
    m_impl->checkFrame(frame);
    m_impl->readImage(static_cast<std::uint32_t>(frame), data);
}
// Takes any frame number, as the label is computed and nothing is read from the file.
Recording::Timecode QuicktimeReader::readTimecode(std::uint64_t frame) const {
    return m_impl->getTimecode(frame);
}
// Replaces out as a whole. If reading fails, the assignment is not reached and out keeps its old
// content.
void QuicktimeReader::readDynamicRdd55Metadata(std::uint64_t frame, DynamicMetadata& out) const {
    m_impl->checkFrame(frame);
    out = m_impl->readDynamicMetadata(static_cast<std::uint32_t>(frame));
}
// The metadata is assigned last. If a step throws, buffers of earlier steps may already be filled,
// while out is still unchanged.
void QuicktimeReader::readFrame(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                                DynamicMetadata& out) {
    readAudioData(frame, audio);
    readImageData(frame, image);
    readDynamicRdd55Metadata(frame, out);
}

std::uint32_t QuicktimeReader::audioTrackCount() const {
    return m_impl->virtualTrackCount();
}
// PCM is the only kind possible when there are tracks, since prepareSoundTrack refuses other sound
// at construction.
AudioEssenceType QuicktimeReader::audioEssenceType() const {
    return m_impl->soundTracks.empty() ? AudioEssenceType::None : AudioEssenceType::Pcm;
}
// All channels of a track have equal size, so only the track number matters here. A frame past the
// end of the sound gives 0.
std::uint64_t QuicktimeReader::readAudioDataSize(std::uint64_t frame, std::uint32_t virtualTrack) const {
    const auto [t, c] = m_impl->getAudioTrackAndChannelNumber(virtualTrack);
    return static_cast<std::uint64_t>(m_impl->getAudioChannelDataSize(frame, t));
}
// One entry per virtual track, in the order the multi-channel readAudioData expects its buffers.
// Each track's size is repeated for each of its channels; a silent clip gives an empty list.
std::vector<std::uint64_t> QuicktimeReader::readAudioDataSizes(std::uint64_t frame) const {
    std::vector<std::uint64_t> sizes;
    for (std::uint32_t t = 0; t < m_impl->soundTracks.size(); ++t)
        sizes.insert(sizes.end(), m_impl->soundTracks[t].channels,
                     static_cast<std::uint64_t>(m_impl->getAudioChannelDataSize(frame, t)));
    return sizes;
}
// Expects one buffer per virtual track, so a clip without sound takes an empty list. Buffers are
// handed out track by track, and each track is read from the file once.
void QuicktimeReader::readAudioData(std::uint64_t frame, span<span<std::uint8_t>> channels) const {
    if (channels.size() != m_impl->virtualTrackCount())
        fail("Quicktime reader error: audio data buffer does not match audio track count");
    std::size_t base = 0;
    for (std::uint32_t t = 0; t < m_impl->soundTracks.size(); ++t) {
        const std::uint32_t count = m_impl->soundTracks[t].channels;
        const auto size = static_cast<std::uint64_t>(m_impl->getAudioChannelDataSize(frame, t));
        // A view of the caller's buffers for this track, so the data is written straight into
        // them. With tracks of 2 and 4 channels, the second track gets buffers 2 to 5.
        auto spans = channels.subspan(base, count);
        // Sizes are checked just before each track is read, so a wrong buffer in a later track is
        // noticed after earlier ones have been filled.
        for (const auto& channel : spans)
            if (channel.size() != size)
                fail("Quicktime reader error: audio buffer not set up correctly");
        m_impl->getTrackAudioData(frame, t, spans);
        base += count;
    }
}
// Reads a single virtual track. The buffer needs the size readAudioDataSize gives for the same
// frame and number.
void QuicktimeReader::readAudioData(std::uint64_t frame, std::uint32_t virtualTrack,
                                    span<std::uint8_t> data) const {
    const auto [t, c] = m_impl->getAudioTrackAndChannelNumber(virtualTrack);
    if (data.size() != static_cast<std::uint64_t>(m_impl->getAudioChannelDataSize(frame, t)))
        fail("Quicktime reader error: audio buffer not set up correctly");
    m_impl->getChannelAudioData(frame, t, c, data);
}

} // namespace QorLib::Input
