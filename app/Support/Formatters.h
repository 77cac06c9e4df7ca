// ReportFormatters: the short texts that reports, the clip table and the inspector show for numbers,
// durations, frame rates, frame sizes, byte counts, integers and dates.
//
// Texts built from a fixed format never depend on the process locale (full stop, no grouping).
// Dates, byte counts and integers follow the user's locale, taken from the process's C locale
// (LC_TIME for dates, LC_NUMERIC for numbers; the application sets it from the environment at
// start-up), and ICU's default time zone (TZ, else the system's).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kb {

// A date formatter of one style in the current locale and time zone (ICU underneath).
class DateFormatter {
public:
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    std::string format(std::chrono::system_clock::time_point time) const;

private:
    struct Impl;
    explicit DateFormatter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend struct DateFormatterFactory;
};

// Byte counts in decimal units KB, MB, GB and TB (1 KB = 1000 bytes), never plain bytes. The unit is
// the largest whose value is at least 1 (KB below 1000 bytes); KB shows no decimals, MB one, GB and
// TB two, rounded half away from zero, trailing zeros dropped, with the locale's decimal separator and
// grouping: 0 -> "0 KB", 1,500 -> "2 KB", 1,234,567 -> "1.2 MB", 5,000,000,000 -> "5 GB".
class ByteCountFormatter {
public:
    std::string format(std::int64_t bytes) const;
};

namespace ReportFormatters {

// Whole values without decimals ("%.0f"), others with at most two decimals ("%.2f" without
// trailing zeros or a trailing full stop): 2.0 -> "2", 1.333333 -> "1.33", 1.5 -> "1.5".
std::string cleanNumber(double value);
// "mm:ss" below an hour, "h:mm:ss" from an hour on; "Unknown" when absent or not representable.
std::string duration(std::optional<double> seconds);
// "%.3g fps": 23.976 -> "24 fps", 59.94 -> "59.9 fps"; "Unknown" when absent.
std::string frameRate(std::optional<double> framesPerSecond);
// "3840 x 2160"; "Unknown" unless both are present.
std::string resolution(std::optional<std::int64_t> width, std::optional<std::int64_t> height);
// The byte count as byteFormatter() writes it.
std::string fileSize(std::int64_t bytes);
// Decimal digits with the current locale's grouping ("12,345" in English, "12.345" in German).
std::string integer(std::int64_t value);

// Each call makes a new formatter, which the caller owns.
DateFormatter dateFormatter();          // medium date, short time
DateFormatter dayFormatter();           // medium date, no time
DateFormatter referenceDateFormatter(); // fixed pattern "MMM d yyyy, h:mm a"
ByteCountFormatter byteFormatter();

} // namespace ReportFormatters

} // namespace kb
