// Turns a burst of store changes into one redraw: views that recount the whole session (sidebar,
// issue list, menus) ask for a refresh on every change and run it at most once per interval, so
// a scan that changes every clip once costs a bounded number of recounts, not one per clip.
#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace kb {

class ScanStore;

class RefreshCoalescer : public QObject {
    Q_OBJECT
public:
    RefreshCoalescer(std::function<void()> refresh, QObject* parent);

    // Runs the refresh once the interval has passed since the first request not yet served. The
    // interval grows with the time the last refresh took.
    void request();
    // Runs a pending refresh now.
    void flush();
    // Requests a refresh on every change the scan session publishes, its clip list's included.
    void watch(const ScanStore& store);

    // The interval of coalescers made from now on; the windows use 60 ms, tests 0 (the next turn
    // of the event loop).
    static void setDefaultInterval(int milliseconds);

private:
    void run();

    std::function<void()> refresh_;
    QTimer* timer_;
    int interval_;
};

} // namespace kb
