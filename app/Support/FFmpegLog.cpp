// FFmpeg's log callback: whole lines, with FFmpeg's own "[component @ address]" prefix, to Qt's log.
#include "Support/FFmpegLog.h"

#include <QLoggingCategory>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <optional>
#include <string>

namespace kb::FFmpegLog {

namespace {

const QLoggingCategory& category() {
    static const QLoggingCategory ffmpeg("kestrelbay.ffmpeg", QtCriticalMsg);
    return ffmpeg;
}

// The Qt message type an FFmpeg level (AV_LOG_...) is logged as, keeping its weight; none for
// levels finer than debug and for AV_LOG_QUIET.
std::optional<QtMsgType> messageType(int level) {
    if (level < AV_LOG_PANIC)
        return std::nullopt;
    if (level <= AV_LOG_FATAL)
        return QtCriticalMsg;
    if (level <= AV_LOG_WARNING)
        return QtWarningMsg;
    if (level <= AV_LOG_INFO)
        return QtInfoMsg;
    if (level <= AV_LOG_DEBUG)
        return QtDebugMsg;
    return std::nullopt;
}

void write(QtMsgType type, const std::string& line) {
    const QMessageLogger logger(nullptr, 0, nullptr, category().categoryName());
    const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg: // never asked for: FFmpeg itself decides whether a fatal error ends anything
        logger.critical().noquote() << text;
        break;
    case QtWarningMsg:
        logger.warning().noquote() << text;
        break;
    case QtInfoMsg:
        logger.info().noquote() << text;
        break;
    case QtDebugMsg:
        logger.debug().noquote() << text;
        break;
    }
}

// FFmpeg writes a line in pieces (a prefix, then the text, the line feed last): each thread gathers
// its own pieces and logs the line once it is whole.
void forward(void* object, int level, const char* format, va_list arguments) {
    const std::optional<QtMsgType> type = messageType(level);
    if (!type || !category().isEnabled(*type))
        return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(object, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    pending += piece;
    // A line that never ends is logged in parts rather than gathered without bound.
    if ((pending.empty() || pending.back() != '\n') && pending.size() < sizeof piece)
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    if (!pending.empty())
        write(*type, pending);
    pending.clear();
}

} // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

} // namespace kb::FFmpegLog
