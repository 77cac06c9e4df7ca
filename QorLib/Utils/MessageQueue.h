// Closable, unbounded first-in first-out queue that consumers block on; joins the render threads.
#pragma once

#include "Result.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace QorLib {

// Closing wakes every waiting consumer; from then on push and pop fail with END_OF_LIFE, pop also
// while elements remain, so a closed stage stops at once instead of draining. There is no reopening
// and no timeout.
template <typename T> class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    MessageQueue(MessageQueue&&) = delete;
    MessageQueue& operator=(MessageQueue&&) = delete;
    ~MessageQueue() = default;

    // On a closed queue the element is not added; it is destroyed with the failed call.
    void push(T item) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                QORLIB_THROW(ErrorCode::END_OF_LIFE, "push: queue closed");
            }
            m_elements.push_back(std::move(item));
        }
        m_wakeUp.notify_all();
    }

    T pop() {
        std::unique_lock lock(m_mutex);
        m_wakeUp.wait(lock, [this] { return m_closed || !m_elements.empty(); });
        if (m_closed) {
            QORLIB_THROW(ErrorCode::END_OF_LIFE, "pop: queue closed");
        }
        T item = std::move(m_elements.front());
        m_elements.pop_front();
        return item;
    }

    // Elements are destroyed under the mutex, so their destructors must not use this queue (they may
    // take other locks: queue first, then e.g. a semaphore). Waiting consumers keep waiting.
    void clear() {
        std::lock_guard lock(m_mutex);
        std::deque<T>().swap(m_elements);
    }

    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wakeUp.notify_all();
    }

private:
    std::mutex m_mutex;
    std::deque<T> m_elements;
    std::condition_variable m_wakeUp;
    bool m_closed = false;
};

} // namespace QorLib
