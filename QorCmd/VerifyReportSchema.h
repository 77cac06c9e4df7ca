// The schema every verify report is checked against before it is written.
#pragma once

namespace QorCmd {

extern const char verifyReportSchemaJson[];

} // namespace QorCmd
