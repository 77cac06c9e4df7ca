// FFmpeg's own messages ("moov atom not found", a decoder's warnings) go to the program's log,
// Qt's message handler, under the category "kestrelbay.ffmpeg", instead of straight to the
// terminal. A file FFmpeg cannot read is already reported to the user in the program's own words
// (the clip's warning, the issue list), so by default only FFmpeg's fatal messages are shown;
// QT_LOGGING_RULES="kestrelbay.ffmpeg*=true" shows every line down to FFmpeg's debug level.
#pragma once

namespace kb::FFmpegLog {

// Hands FFmpeg the callback that writes to the log; the first call does it for the whole process,
// later calls change nothing. The callback may run on any thread, several at once.
void install();

} // namespace kb::FFmpegLog
