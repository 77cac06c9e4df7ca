// Strict JSON coding shared by the value records, and the raw-value tables of text enumerations.
//
// Conventions every serialisable record of the model follows:
//  - Writing: a free function `nlohmann::json toJson(const T&)` in namespace kb (found by ADL).
//  - Reading: a static `std::optional<T> T::fromJson(const nlohmann::json&)`. It gives no value, and
//    no partial record, when the document is not an object, a required key is missing or null, a
//    value has the wrong kind, or an enumeration text is not one of its raw values; a nested record
//    that fails fails the record holding it. Keys the record does not know are ignored.
//  - Keys are exactly the field names. An absent optional is not written; a missing or null key
//    reads back as absent. Construction defaults are never applied while reading.
//  - Kinds are strict: integer fields take JSON integers only (3.0 and true are refused, as are
//    integers beyond the signed 64-bit range), real fields take any JSON number, flags take booleans,
//    texts take strings, text maps take objects whose values are all strings.
//  - Enumerations over texts (an `EnumTable<E>` specialisation) are written as their raw value,
//    which is also their identifier; reading is an exact, case-sensitive match. Display texts are
//    separate functions and are never parsed back.
//  - Uuid: the upper-case 36-character text; read in either case.
//  - Dates: ISO 8601 in UTC, "2026-12-16T19:48:38.123456789Z", with as many fraction digits as the
//    value needs (none for whole seconds), so every time point reads back equal. Reading also accepts
//    a "+hh:mm"/"-hh:mm" offset in place of "Z". A date the clock cannot hold fails to read.
//  - Non-finite reals cannot be represented in JSON: nlohmann writes them as null, so an optional
//    real that was NaN or infinite reads back absent.
#pragma once

#include "Support/Uuid.h"

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// ---- Text enumerations ------------------------------------------------------------------------

template <class E> struct EnumEntry {
    E value;
    std::string_view raw;
};

// Specialise with `static constexpr std::array<EnumEntry<E>, N> entries` in declaration order.
template <class E> struct EnumTable;

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    EnumTable<E>::entries;
};

template <RawValueEnum E> constexpr std::string_view rawValue(E value) {
    for (const auto& entry : EnumTable<E>::entries)
        if (entry.value == value)
            return entry.raw;
    return {};
}

template <RawValueEnum E> constexpr std::optional<E> enumFromRaw(std::string_view text) {
    for (const auto& entry : EnumTable<E>::entries)
        if (entry.raw == text)
            return entry.value;
    return std::nullopt;
}

// All cases in declaration order.
template <RawValueEnum E> constexpr auto allCases() {
    constexpr auto& entries = EnumTable<E>::entries;
    std::array<E, entries.size()> cases{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        cases[i] = entries[i].value;
    return cases;
}

// Hashes a case by its raw value text, so hashes agree with the stored form.
struct RawValueHash {
    template <RawValueEnum E> std::size_t operator()(E value) const noexcept {
        return std::hash<std::string_view>{}(rawValue(value));
    }
};

// ---- Dates ------------------------------------------------------------------------------------

using TimePoint = std::chrono::system_clock::time_point;

namespace jsondetail {

inline std::string twoDigits(long long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

inline bool parseDigits(std::string_view text, std::size_t& pos, std::size_t count, long long& out) {
    if (pos + count > text.size())
        return false;
    long long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

inline bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace jsondetail

inline std::string formatIsoDate(TimePoint time) {
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(time.time_since_epoch());
    const auto day = floor<days>(ns);
    const year_month_day ymd{sys_days{day}};
    auto rest = ns - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    std::string year = std::to_string(static_cast<int>(ymd.year()));
    if (year.size() < 4 && year[0] != '-')
        year.insert(0, 4 - year.size(), '0');
    std::string text = year + "-" + jsondetail::twoDigits(static_cast<unsigned>(ymd.month())) + "-" +
                       jsondetail::twoDigits(static_cast<unsigned>(ymd.day())) + "T" +
                       jsondetail::twoDigits(h.count()) + ":" + jsondetail::twoDigits(m.count()) + ":" +
                       jsondetail::twoDigits(s.count());
    if (const long long fraction = rest.count(); fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 9 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text + "Z";
}

inline std::optional<TimePoint> parseIsoDate(std::string_view text) {
    using namespace std::chrono;
    using jsondetail::expect;
    using jsondetail::parseDigits;
    std::size_t pos = 0;
    long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!parseDigits(text, pos, 4, y) || !expect(text, pos, '-') || !parseDigits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !parseDigits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !parseDigits(text, pos, 2, h) || !expect(text, pos, ':') || !parseDigits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !parseDigits(text, pos, 2, s))
        return std::nullopt;
    const year_month_day ymd{year{static_cast<int>(y)}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        long long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (count < 9) {
                value = value * 10 + (text[pos] - '0');
                ++count;
            }
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        for (std::size_t i = count; i < 9; ++i)
            value *= 10;
        fraction = nanoseconds{value};
    }
    minutes offset{0};
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        ++pos;
        long long oh = 0, om = 0;
        if (!parseDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !parseDigits(text, pos, 2, om))
            return std::nullopt;
        offset = minutes{(oh * 60 + om) * (negative ? -1 : 1)};
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // Sum in whole seconds first: a four-digit year can lie outside the clock's range (nanoseconds
    // cover 1677 to 2262, and stored sentinels such as 0001-01-01 or 4001-01-01 exist), and the
    // conversion would then wrap to an unrelated date instead of failing.
    const std::int64_t total = duration_cast<seconds>(sys_days{ymd}.time_since_epoch()).count() + h * 3600 +
                               mi * 60 + s - duration_cast<seconds>(offset).count();
    const std::int64_t limit = duration_cast<seconds>(TimePoint::duration::max()).count() - 1;
    if (total > limit || total < -limit)
        return std::nullopt;
    return TimePoint{duration_cast<TimePoint::duration>(seconds{total}) +
                     duration_cast<TimePoint::duration>(fraction)};
}

// ---- Writing ----------------------------------------------------------------------------------

template <class T> nlohmann::json encodeJsonValue(const T& value);

namespace jsondetail {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T> struct IsTextMap : std::false_type {};
template <class V, class C, class A> struct IsTextMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};

} // namespace jsondetail

template <class T> nlohmann::json encodeJsonValue(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(value);
    } else if constexpr (RawValueEnum<T>) {
        return std::string(rawValue(value));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return value.toString();
    } else if constexpr (std::is_same_v<T, TimePoint>) {
        return formatIsoDate(value);
    } else if constexpr (jsondetail::IsVector<T>::value || jsondetail::IsSet<T>::value) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& element : value)
            array.push_back(encodeJsonValue(element));
        return array;
    } else if constexpr (jsondetail::IsTextMap<T>::value) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, element] : value)
            object[key] = encodeJsonValue(element);
        return object;
    } else {
        return toJson(value); // a record of the model, found by argument-dependent lookup
    }
}

// Writes a field that is always present.
template <class T> void putJsonField(nlohmann::json& object, const char* key, const T& value) {
    object[key] = encodeJsonValue(value);
}

// Writes an optional field only when it holds a value.
template <class T> void putJsonField(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = encodeJsonValue(*value);
}

// ---- Reading ----------------------------------------------------------------------------------

template <class T>
concept JsonRecord = requires(const nlohmann::json& j) {
    { T::fromJson(j) } -> std::same_as<std::optional<T>>;
};

template <class T> bool decodeJsonValue(const nlohmann::json& j, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string())
            return false;
        out = j.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            return false;
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        // nlohmann would silently truncate reals and convert booleans; the stored forms never hold those.
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return false;
            out = static_cast<T>(v);
            return true;
        }
        if (!j.is_number_integer())
            return false;
        const auto v = j.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::is_signed_v<T> && v > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            return false;
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number())
            return false;
        out = j.get<T>();
        return true;
    } else if constexpr (RawValueEnum<T>) {
        if (!j.is_string())
            return false;
        auto value = enumFromRaw<T>(j.get_ref<const std::string&>());
        if (!value)
            return false;
        out = *value;
        return true;
    } else if constexpr (std::is_same_v<T, Uuid>) {
        if (!j.is_string())
            return false;
        auto value = Uuid::parse(j.get_ref<const std::string&>());
        if (!value)
            return false;
        out = *value;
        return true;
    } else if constexpr (std::is_same_v<T, TimePoint>) {
        if (!j.is_string())
            return false;
        auto value = parseIsoDate(j.get_ref<const std::string&>());
        if (!value)
            return false;
        out = *value;
        return true;
    } else if constexpr (jsondetail::IsVector<T>::value) {
        if (!j.is_array())
            return false;
        T result;
        result.reserve(j.size());
        for (const auto& element : j) {
            typename T::value_type item{};
            if (!decodeJsonValue(element, item))
                return false;
            result.push_back(std::move(item));
        }
        out = std::move(result);
        return true;
    } else if constexpr (jsondetail::IsSet<T>::value) {
        if (!j.is_array())
            return false;
        T result;
        for (const auto& element : j) {
            typename T::value_type item{};
            if (!decodeJsonValue(element, item))
                return false;
            result.insert(std::move(item));
        }
        out = std::move(result);
        return true;
    } else if constexpr (jsondetail::IsTextMap<T>::value) {
        if (!j.is_object())
            return false;
        T result;
        for (auto it = j.begin(); it != j.end(); ++it) {
            typename T::mapped_type item{};
            if (!decodeJsonValue(it.value(), item))
                return false;
            result.emplace(it.key(), std::move(item));
        }
        out = std::move(result);
        return true;
    } else {
        static_assert(JsonRecord<T>, "no JSON reading for this type");
        auto value = T::fromJson(j);
        if (!value)
            return false;
        out = std::move(*value);
        return true;
    }
}

// Reads the fields of one keyed object; the first failure sticks and later reads do nothing.
//
//     JsonRecordReader reader(json);
//     reader.required("value", record.value).optional("rawKey", record.rawKey);
//     if (!reader.ok()) return std::nullopt;
class JsonRecordReader {
public:
    explicit JsonRecordReader(const nlohmann::json& object) : object_(object), ok_(object.is_object()) {}
    // The reader keeps a reference; a temporary document would be gone before the first read.
    explicit JsonRecordReader(const nlohmann::json&&) = delete;

    template <class T> JsonRecordReader& required(const char* key, T& out) {
        if (!ok_)
            return *this;
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null() || !decodeJsonValue(*it, out))
            ok_ = false;
        return *this;
    }

    template <class T> JsonRecordReader& optional(const char* key, std::optional<T>& out) {
        if (!ok_)
            return *this;
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            out.reset();
            return *this;
        }
        T value{};
        if (!decodeJsonValue(*it, value)) {
            ok_ = false;
            return *this;
        }
        out = std::move(value);
        return *this;
    }

    bool ok() const { return ok_; }

private:
    const nlohmann::json& object_;
    bool ok_;
};

} // namespace kb
