// The command-line schema: the job file's form and the source of the option table.
#pragma once

namespace QorCmd {

// One JSON text (draft 7); its key order fixes the order of the options.
extern const char cliSchemaJson[];

} // namespace QorCmd
