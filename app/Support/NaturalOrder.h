// The file browser's order of names: letters without regard to case, runs of digits by
// their numeric value, in the user's locale.
#pragma once

#include <QCollator>
#include <QString>

namespace kb {

// A collator for that order. Under the C/POSIX locale Qt compares plain code units, so
// the root collation (which English uses unchanged) stands in for it.
QCollator naturalOrderCollator();

} // namespace kb
