// The user's per-clip corrections: a colour profile preset, a desqueeze factor and a display LUT,
// with the status texts that report them and the reading of a typed desqueeze factor.
#pragma once

#include "Models/ClipModels.h"
#include "Stores/SettingsStore.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kb::ClipOverrides {

// One override as it acts on one clip record; kept so it can be applied again to a record that
// replaces the one the user changed.
using Override = std::function<void(ClipMetadata&)>;

Override colorProfile(ColorProfilePreset preset, const std::string& colorConversion);
Override desqueeze(std::optional<double> factor);
Override lut(std::optional<LUTMenuItem> item, const std::string& colorConversion);

// Status texts; `count` is the number of identifiers the override was asked for.
QString colorProfileStatus(std::size_t count);
QString desqueezeStatus(std::optional<double> factor, std::size_t count);
QString lutStatus(const std::optional<LUTMenuItem>& item);
inline const char* const invalidDesqueezeStatus = "Invalid desqueeze factor";

// A typed factor: a decimal number in C notation (a decimal comma is accepted), nothing around
// it, finite and above zero.
std::optional<double> parseCustomDesqueeze(const QString& text);

} // namespace kb::ClipOverrides
