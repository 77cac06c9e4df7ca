// Closable counting semaphore.
#include "Utils/Semaphore.h"

#include "Result.h"

namespace QorLib {

Semaphore::Semaphore(int count) : m_count(count) {}

void Semaphore::acquire() {
    std::unique_lock lock(m_mutex);
    m_wakeUp.wait(lock, [this] { return m_closed || m_count > 0; });
    if (m_closed) {
        QORLIB_THROW(ErrorCode::END_OF_LIFE, "semaphore: closed");
    }
    --m_count;
}

void Semaphore::release() {
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    m_wakeUp.notify_all();
}

void Semaphore::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wakeUp.notify_all();
}

} // namespace QorLib
