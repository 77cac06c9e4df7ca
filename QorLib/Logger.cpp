// Storage of the process-wide log listener.
#include "Logger.h"

namespace QorLib {

namespace {
ILogListener* gLogListener = nullptr;
}

ILogListener* globalLogListener() noexcept {
    return gLogListener;
}

void setGlobalLogListener(ILogListener* listener) noexcept {
    gLogListener = listener;
}

} // namespace QorLib
