// Closable counting semaphore: bounds the frames in flight between the render threads.
#pragma once

#include <condition_variable>
#include <mutex>

namespace QorLib {

// Closing wakes every waiter; from then on acquire fails with END_OF_LIFE, also while slots are
// free. release has no upper limit and keeps working after close.
class Semaphore {
public:
    explicit Semaphore(int count);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void acquire();
    void release();
    void close();

private:
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    int m_count;
    bool m_closed = false;
};

} // namespace QorLib
