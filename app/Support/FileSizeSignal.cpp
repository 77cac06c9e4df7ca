// The file-size signal's disposition.
#include "Support/FileSizeSignal.h"

#include <csignal>

namespace kb::FileSizeSignal {

void ignore() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace kb::FileSizeSignal
