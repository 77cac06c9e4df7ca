// QuickTime atom tree: headers read from a file, and searches by atom type.
#include "Input/QuicktimeAtom.h"

#include "Input/QuicktimeBytes.h"
#include "Result.h"

#include <algorithm>
#include <array>

namespace QorLib::Input {
namespace {

// Real movies nest fewer than ten levels; the bound keeps crafted input from exhausting the stack.
constexpr int kMaxDepth = 64;
// Four bytes of big-endian size and four of type. The size counts these eight bytes too.
constexpr std::int64_t kHeaderSize = 8;

// An atom of a type not listed stays a leaf and its content is not read. A listed type must have
// child atoms directly after its header.
const std::vector<std::string_view>& containerTypes() {
    static const std::vector<std::string_view> types{"moov", "trak", "mdia", "minf", "stbl", "edts", "udta",
                                                     "meta", "dinf", "moof", "traf", "mfra", "tref", "tapt"};
    return types;
}

// Returns false on a short read and leaves the reaction to the caller: parseAtom gives up quietly
// on a missing header but throws on a missing 64-bit size.
bool readHeader(FileReader& reader, std::int64_t offset, std::array<std::uint8_t, 8>& header) {
    reader.seekg(offset);
    reader.read(span<char>(reinterpret_cast<char*>(header.data()), header.size()));
    return !reader.eof() && reader.good();
}

QtAtom parseAtom(FileReader& reader, std::int64_t offset, int depth) {
    std::array<std::uint8_t, 8> header{};
    if (!readHeader(reader, offset, header))
        return {};
    QtAtom atom;
    parseQtAtom(header.data(), offset, atom);
    // Size 1 means that the real size follows the header as 64 bits. An 'mdat' at offset 100 with
    // a large size of 5000 gets content offset 116 and still ends at 5100, as the size counts both
    // headers.
    if (atom.type == "mdat" && atom.size == 1) {
        std::array<std::uint8_t, 8> large{};
        if (!readHeader(reader, offset + kHeaderSize, large))
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                         "Quicktime error: 'mdat' 64-bit size cut off by the end of the file.");
        const std::uint64_t size = readBe64(large.data());
        // The size is held signed, so a larger value would turn negative in the cast.
        if (size > static_cast<std::uint64_t>(INT64_MAX))
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime error: 'mdat' 64-bit size out of range.");
        atom.size = static_cast<std::int64_t>(size);
        atom.contentOffset += kHeaderSize;
    }
    if (!atom.isContainer())
        return atom;
    if (depth >= kMaxDepth)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                     "Quicktime error: atoms nested deeper than " << kMaxDepth << " levels.");
    // A 'moov' at offset 32 with size 108 has its children between 40 and 140. A container with
    // size 0 ends where it starts and gets no children.
    const std::int64_t end = atom.offset + atom.size;
    for (std::int64_t p = atom.contentOffset; p < end;) {
        // Four bytes cannot hold a header; reading one would take its second half from beyond the
        // atom.
        if (atom.type == "udta" && end - p == 4)
            break; // user-data terminator
        QtAtom child = parseAtom(reader, p, depth + 1);
        // Size 0 would leave p in place and the loop would never end.
        if (child.size == 0)
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime error: child with size 0 ('"
                                                         << atom.type << "' -> '" << child.type << "').");
        // A size below the header would make the walk step through overlapping garbage one byte at a
        // time, building a node per byte.
        if (child.size < kHeaderSize)
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime error: child with size "
                                                         << child.size << " ('" << atom.type << "' -> '"
                                                         << child.type << "').");
        p += child.size;
        atom.children.push_back(std::move(child));
    }
    return atom;
}

// Parents come before their descendants, and the search goes on inside a match, so a nested match
// is listed itself and also sits in its parent's copy. The starting atom is not tested.
void reflectInto(std::string_view name, const QtAtom& atom, std::vector<QtAtom>& out) {
    for (const QtAtom& child : atom.children) {
        if (child.type == name)
            out.push_back(child);
        reflectInto(name, child, out);
    }
}

// Depth first, starting with the atom itself. The pointer leads into the caller's tree and is
// valid only while that tree is unchanged.
const QtAtom* findFirst(std::string_view name, const QtAtom& atom) {
    if (atom.type == name)
        return &atom;
    for (const QtAtom& child : atom.children)
        if (const QtAtom* found = findFirst(name, child))
            return found;
    return nullptr;
}

} // namespace

bool QtAtom::isContainer() const {
    const auto& types = containerTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The root has depth 0, so a container at depth 63 is still walked and one at depth 64 throws.
QtAtom parseQtAtom(FileReader& reader, std::int64_t offset) {
    return parseAtom(reader, offset, 0);
}

// Needs eight readable bytes. 00 00 00 6C 6D 6F 6F 76 at offset 32 gives size 108, type 'moov' and
// content offset 40. Children are left as they were.
void parseQtAtom(const std::uint8_t* data, std::int64_t offset, QtAtom& atom) {
    atom.size = readBe32(data);
    atom.type.assign(reinterpret_cast<const char*>(data) + 4, 4);
    atom.offset = offset;
    atom.contentOffset = offset + kHeaderSize;
}

// Reads the header alone: no children, and a size of 1 stays 1. On false the atom is untouched.
bool tryParseQtAtom(FileReader& reader, std::int64_t offset, QtAtom& atom) {
    if (reader.eof())
        return false;
    std::array<std::uint8_t, 8> header{};
    if (!readHeader(reader, offset, header))
        return false;
    parseQtAtom(header.data(), offset, atom);
    return true;
}

// May return a copy of the starting atom itself, unlike the overload that fills a list.
std::optional<QtAtom> reflectAtoms(std::string_view name, const QtAtom& atom) {
    if (const QtAtom* found = findFirst(name, atom))
        return *found;
    return std::nullopt;
}

void reflectAtoms(std::string_view name, const QtAtom& atom, std::vector<QtAtom>& out) {
    reflectInto(name, atom, out);
}

// Looks at direct children only; the first of several with the same type wins, whatever its
// content size.
std::optional<QtAtom> findChildOptional(const QtAtom& atom, std::string_view name) {
    for (const QtAtom& child : atom.children)
        if (child.type == name)
            return child;
    return std::nullopt;
}

QtAtom findChild(const QtAtom& atom, std::string_view name) {
    for (const QtAtom& child : atom.children) {
        if (child.type != name)
            continue;
        // The first match decides: if it is too small this throws, even when a later sibling of
        // that type would do.
        if (child.contentSize() < kHeaderSize)
            QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                         "Quicktime parsing error: content size of '" << name << "' atom too small.");
        return child;
    }
    QORLIB_THROW(ErrorCode::QUICKTIME_ERROR,
                 "Quicktime parsing error: no '" << name << "' atom found in '" << atom.type << "'.");
}

// Each name is looked up among the children of the atom found before it. An empty path returns a
// copy of the starting atom.
QtAtom findChilds(const QtAtom& atom, std::span<const std::string_view> path) {
    QtAtom current = atom;
    for (std::string_view name : path)
        current = findChild(current, name);
    return current;
}

} // namespace QorLib::Input
