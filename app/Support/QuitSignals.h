// SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl-C in a terminal) end the application through the
// same path as its Quit command, so that sessions with outside tools close cleanly.
#pragma once

#include <functional>

namespace kb::QuitSignals {

// Needs the application object. The handlers only write the signal to a pipe; the event loop reads
// it and calls `quit` once. Each handler then falls back to the default, so a second signal of
// the same kind ends the process at once should the orderly quit hang.
void install(std::function<void()> quit);

} // namespace kb::QuitSignals
