// The thread that waits for the interrupting signals and ends the run cleanly.
#include "QorCmd/Interruption.h"

#include "QorCmd/OutputStaging.h"

#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace QorCmd {

namespace {

// Waits for one of `signals`, removes what the run has staged and ends the process by that signal.
void waitAndEnd(sigset_t signals) {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    OutputStaging::removeAllForExit();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void removeStagedOutputsOnInterruption() {
    sigset_t signals;
    ::sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaddset(&signals, signal);
    }
    if (::sigisemptyset(&signals))
        return;
    // Blocked everywhere and taken by sigwait on a thread of its own, the signals are handled outside
    // any signal handler: the clean-up may use the file system and locks, whatever the other threads
    // are doing (a write blocked on a full pipe included).
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(waitAndEnd, signals).detach();
    } catch (const std::exception&) {
        // Without the thread the signals keep their usual effect.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

} // namespace QorCmd
