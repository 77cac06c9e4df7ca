// The report formats an export can write.
#pragma once

#include "Support/JsonCoding.h"

#include <array>

namespace kb {

// Raw value = identity; the files are written in this order.
enum class ExportFormat { html, pdf, csv, json };

template <> struct EnumTable<ExportFormat> {
    static constexpr std::array<EnumEntry<ExportFormat>, 4> entries{{
        {ExportFormat::html, "HTML"},
        {ExportFormat::pdf, "PDF"},
        {ExportFormat::csv, "CSV"},
        {ExportFormat::json, "JSON"},
    }};
};

} // namespace kb
