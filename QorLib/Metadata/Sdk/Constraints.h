// Generic constraint records read from the image SDK's reflection descriptors: a numeric or boolean
// range with its default, a list of allowed enum values, and length bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace QorLib::Sdk {

// T is a 32-bit unsigned integer, a float or a bool.
template <typename T> struct DefaultMinMax {
    std::optional<T> defaultValue;
    T minValue{};
    T maxValue{};
    bool operator==(const DefaultMinMax&) const = default;
};

// Allowed values in the SDK's order; defaultIdx is the position of the SDK's default among them.
template <typename E> struct PossibleValues {
    std::optional<std::uint64_t> defaultIdx;
    std::vector<E> entries;
    bool operator==(const PossibleValues&) const = default;
};

// Length bounds of a text or blob, as the SDK counts them.
struct MinMaxBytes {
    std::uint64_t minBytes = 0;
    std::uint64_t maxBytes = 0;
    bool operator==(const MinMaxBytes&) const = default;
};

// Length bounds of an array; written with the same keys as MinMaxBytes.
struct MinMaxSize {
    std::uint64_t minBytes = 0;
    std::uint64_t maxBytes = 0;
    bool operator==(const MinMaxSize&) const = default;
};

} // namespace QorLib::Sdk
