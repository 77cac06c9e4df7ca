// ReportFormatters: fixed-format numeric texts with std::to_chars, locale texts through ICU.
#include "Support/Formatters.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace kb {

namespace {

// std::to_chars formats as printf does in the C locale, whatever the process locale is.
std::string formatFixed(double value, int precision) {
    std::array<char, 400> buffer{}; // "%.0f" of the largest double has 309 digits
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer.data(), result.ptr);
}

std::string formatGeneral(double value, int precision) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, precision);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer.data(), result.ptr);
}

// "%02d": at least two characters, the minus sign counting as one.
std::string twoDigitField(std::int64_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 2)
        text.insert(0, "0");
    return text;
}

// The user's locale for one category, as the process's C locale names it ("de_DE.UTF-8" -> "de_DE").
// The C and POSIX locales carry no preference and map to ICU's POSIX English.
icu::Locale userLocale(int category) {
    const char* current = std::setlocale(category, nullptr);
    std::string name = current ? current : "C";
    const auto cut = name.find_first_of(".@");
    const std::string base = name.substr(0, cut);
    if (base.empty() || base == "C" || base == "POSIX")
        return icu::Locale("en_US_POSIX");
    return icu::Locale(base.c_str());
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<std::string> formatDecimal(double value, int maxFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(userLocale(LC_NUMERIC), status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(maxFractionDigits);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString text;
    format->format(value, text);
    return toUtf8(text);
}

} // namespace

// ---- Date formatter ---------------------------------------------------------------------------

struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

DateFormatter::DateFormatter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::format(std::chrono::system_clock::time_point time) const {
    if (!impl_ || !impl_->format)
        return {};
    const auto ms = std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
    icu::UnicodeString text;
    impl_->format->format(static_cast<UDate>(ms), text);
    return toUtf8(text);
}

struct DateFormatterFactory {
    static DateFormatter make(std::unique_ptr<icu::DateFormat> format) {
        auto impl = std::make_unique<DateFormatter::Impl>();
        impl->format = std::move(format);
        return DateFormatter(std::move(impl));
    }
};

// ---- Byte counts ------------------------------------------------------------------------------

std::string ByteCountFormatter::format(std::int64_t bytes) const {
    static constexpr std::array<std::string_view, 4> units{"KB", "MB", "GB", "TB"};
    static constexpr std::array<int, 4> fractionDigits{0, 1, 2, 2};
    const double magnitude = std::fabs(static_cast<double>(bytes));
    std::size_t unit = 0;
    double scale = 1000.0;
    // Move up while the value, rounded as it will be shown, reaches 1000 of the current unit,
    // so 999,999 bytes reads "1 MB" rather than "1,000 KB".
    while (unit + 1 < units.size()) {
        const double factor = std::pow(10.0, fractionDigits[unit]);
        const double shown = std::round(magnitude / scale * factor) / factor;
        if (shown < 1000.0)
            break;
        ++unit;
        scale *= 1000.0;
    }
    const double value = static_cast<double>(bytes) / scale;
    auto number = formatDecimal(value, fractionDigits[unit]);
    if (!number) {
        number = formatFixed(value, fractionDigits[unit]);
        if (number->find('.') != std::string::npos) {
            while (number->back() == '0')
                number->pop_back();
            if (number->back() == '.')
                number->pop_back();
        }
    }
    return *number + " " + std::string(units[unit]);
}

// ---- Report formatters ------------------------------------------------------------------------

namespace ReportFormatters {

std::string cleanNumber(double value) {
    // std::round rounds halves away from zero; NaN never equals itself, infinities do.
    if (std::round(value) == value)
        return formatFixed(value, 0);
    std::string text = formatFixed(value, 2);
    const auto lastNonZero = text.find_last_not_of('0');
    text.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string duration(std::optional<double> seconds) {
    if (!seconds)
        return "Unknown";
    const double rounded = std::round(*seconds);
    // A NaN, an infinity or a value beyond the 64-bit range has no clock text; converting it
    // would be undefined, so it reads like a missing duration.
    if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return "Unknown";
    const auto s = static_cast<std::int64_t>(rounded);
    const std::int64_t minutes = (s % 3600) / 60;
    const std::int64_t secs = s % 60;
    if (s < 3600)
        return twoDigitField(minutes) + ":" + twoDigitField(secs);
    return std::to_string(s / 3600) + ":" + twoDigitField(minutes) + ":" + twoDigitField(secs);
}

std::string frameRate(std::optional<double> framesPerSecond) {
    if (!framesPerSecond)
        return "Unknown";
    return formatGeneral(*framesPerSecond, 3) + " fps";
}

std::string resolution(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
    if (!width || !height)
        return "Unknown";
    return std::to_string(*width) + " x " + std::to_string(*height);
}

std::string fileSize(std::int64_t bytes) {
    return byteFormatter().format(bytes);
}

std::string integer(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(userLocale(LC_NUMERIC), status));
    if (U_SUCCESS(status) && format) {
        icu::UnicodeString text;
        format->format(static_cast<int64_t>(value), text);
        if (!text.isEmpty())
            return toUtf8(text);
    }
    return std::to_string(value);
}

DateFormatter dateFormatter() {
    return DateFormatterFactory::make(
        std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, userLocale(LC_TIME))));
}

DateFormatter dayFormatter() {
    return DateFormatterFactory::make(std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, userLocale(LC_TIME))));
}

DateFormatter referenceDateFormatter() {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("MMM d yyyy, h:mm a"),
                                                          userLocale(LC_TIME), status);
    if (U_FAILURE(status))
        format.reset();
    return DateFormatterFactory::make(std::move(format));
}

ByteCountFormatter byteFormatter() {
    return ByteCountFormatter();
}

} // namespace ReportFormatters

} // namespace kb
