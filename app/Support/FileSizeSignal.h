// A write past the file-size limit (ulimit -f) fails with "File too large", as on a full disk, instead
// of ending the program with SIGXFSZ part way through an export.
#pragma once

namespace kb::FileSizeSignal {

// Ignores SIGXFSZ for the process, at its start. Programs it starts inherit the disposition, so
// their writes fail the same way and they report it.
void ignore();

} // namespace kb::FileSizeSignal
