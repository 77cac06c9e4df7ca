// Per-clip colour profile, desqueeze and LUT overrides.
#include "Stores/ClipOverrides.h"

#include "Services/Pipeline/ColorMetadataDetector.h"
#include "Services/Tools/MetadataText.h"
#include "Support/Formatters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kb::ClipOverrides {

namespace {

// Builds functions that change one clip record, the status texts that report them, and the value
// of a typed desqueeze factor. Each function captures its values by copy, so it can outlive the
// call that made it and run again on another record. The colour profile and LUT overrides both
// write colorInfo.appliedConversion, so the one applied last decides that label.
constexpr std::string_view manualColorPrefix = "Color profile manually set:";

QString clips(std::size_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips"));
}

} // namespace

Override colorProfile(ColorProfilePreset preset, const std::string& colorConversion) {
    return [preset, colorConversion](ClipMetadata& clip) {
        clip.colorInfo = colorInfo(preset);
        // The label is derived from colorInfo, so the preset has to be in place first.
        clip.colorInfo.appliedConversion =
            ColorMetadataDetector::conversionLabel(clip.colorInfo, colorConversion);
        // Earlier warnings with this prefix go before the new one is added, so applying presets
        // repeatedly leaves one such warning. Other warnings stay.
        std::erase_if(clip.warnings, [](const std::string& w) { return w.starts_with(manualColorPrefix); });
        clip.warnings.push_back(std::string(manualColorPrefix) + " " + std::string(rawValue(preset)));
        // Just a fully readable clip is lowered; any other status is kept as it is.
        if (clip.status == ClipStatus::readable)
            clip.status = ClipStatus::partiallyReadable;
    };
}

Override desqueeze(std::optional<double> factor) {
    return [factor](ClipMetadata& clip) { clip.desqueezeFactor = factor; };
}

Override lut(std::optional<LUTMenuItem> item, const std::string& colorConversion) {
    return [item = std::move(item), colorConversion](ClipMetadata& clip) {
        if (item) {
            clip.lutPath = item->path.toStdString();
            clip.lutName = item->name.toStdString();
            clip.colorInfo.appliedConversion = "LUT: " + item->name.toStdString();
        } else {
            clip.lutPath.reset();
            clip.lutName.reset();
            // With the LUT gone, the label is worked out again from the clip's current colorInfo,
            // which may come from a manual preset.
            clip.colorInfo.appliedConversion =
                ColorMetadataDetector::conversionLabel(clip.colorInfo, colorConversion);
        }
    };
}

QString colorProfileStatus(std::size_t count) {
    return QStringLiteral("Updated color profile for ") + clips(count);
}

QString desqueezeStatus(std::optional<double> factor, std::size_t count) {
    const QString text = factor ? QString::fromStdString(ReportFormatters::cleanNumber(*factor)) + "x"
                                : QStringLiteral("None");
    return QStringLiteral("Updated desqueeze to ") + text + QStringLiteral(" for ") + clips(count);
}

QString lutStatus(const std::optional<LUTMenuItem>& item) {
    return item ? QStringLiteral("Applied LUT ") + item->name : QStringLiteral("Reset LUT override");
}

std::optional<double> parseCustomDesqueeze(const QString& text) {
    // The strict decimal grammar first: the C library would also take "inf", "nan" and hex.
    static const QRegularExpression decimal(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
    QString normalized = text;
    // Every comma is replaced, so "1,33" reads as 1.33, while "1,234.5" turns into "1.234.5" and
    // is refused by the pattern.
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!decimal.match(normalized).hasMatch())
        return std::nullopt;
    const auto value = metatext::parseDouble(normalized.toStdString());
    // A factor too large for a double reads as infinity; it is no usable width either.
    if (!value || !std::isfinite(*value) || !(*value > 0))
        return std::nullopt;
    return value;
}

} // namespace kb::ClipOverrides
