// QuickTime atom tree: headers read from a file, and searches by atom type.
#pragma once

#include "Input/FileReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Input {

// One node of a QuickTime atom tree. Holds headers only; content is read by whoever needs it.
// The empty atom (all fields zero or empty) stands for nothing at a position (end of file).
struct QtAtom {
    std::string type;
    std::vector<QtAtom> children;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::int64_t contentOffset = 0;

    bool isContainer() const;
    std::int64_t contentSize() const { return offset + size - contentOffset; }
};

// Reads the atom at `offset` and, for a container, its whole subtree. At end of file the result is
// the empty atom. A child of size 0, a child cut off by the end of the file, a child smaller than its
// own header or a tree nested deeper than any real movie fails with QUICKTIME_ERROR.
QtAtom parseQtAtom(FileReader& reader, std::int64_t offset);

// Fills `atom` from the 8-byte header at `data` (no children, no 64-bit size).
void parseQtAtom(const std::uint8_t* data, std::int64_t offset, QtAtom& atom);

// Reads only the header at `offset`; false (atom unchanged) when the file ends before 8 bytes.
bool tryParseQtAtom(FileReader& reader, std::int64_t offset, QtAtom& atom);

// First atom of that type in pre-order, the atom itself included.
std::optional<QtAtom> reflectAtoms(std::string_view name, const QtAtom& atom);
// Appends every descendant of that type (the atom itself excluded) in pre-order.
void reflectAtoms(std::string_view name, const QtAtom& atom, std::vector<QtAtom>& out);

std::optional<QtAtom> findChildOptional(const QtAtom& atom, std::string_view name);
// First direct child of that type with at least 8 content bytes, else QUICKTIME_ERROR.
QtAtom findChild(const QtAtom& atom, std::string_view name);
// findChild along a path of names; an empty path gives the atom itself.
QtAtom findChilds(const QtAtom& atom, std::span<const std::string_view> path);

} // namespace QorLib::Input
