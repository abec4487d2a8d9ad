#include "foundation/ReadWriteLock.h"

#include "foundation/ComException.h"

namespace KvMetaData {

template <class Condition>
void CReadWriteLock::Wait(std::unique_lock<std::mutex>& guard, size_t& waiting, Condition mayEnter) {
    if (mayEnter()) return;
    ++waiting;
    const bool entered = m_changed.wait_for(guard, m_patience, mayEnter);
    --waiting;
    if (entered) return;
    m_changed.notify_all();  // others may have stood back for this thread
    ThrowComException(E_UNEXPECTED, u"Avoiding deadlock");
}

void CReadWriteLock::AcquireShared() {
    std::unique_lock guard(m_mutex);
    Wait(guard, m_waitingReaders, [this] { return !m_writing && !m_writersTurn; });
    ++m_activeReaders;
}

void CReadWriteLock::ReleaseShared() {
    const std::lock_guard guard(m_mutex);
    if (m_activeReaders > 0 && --m_activeReaders == 0 && m_waitingWriters > 0) m_changed.notify_all();
}

void CReadWriteLock::AcquireExclusive() {
    std::unique_lock guard(m_mutex);
    Wait(guard, m_waitingWriters,
         [this] { return !m_writing && m_activeReaders == 0 && (m_writersTurn || m_waitingReaders == 0); });
    m_writing = true;
    m_writersTurn = false;
}

void CReadWriteLock::ReleaseExclusive() {
    const std::lock_guard guard(m_mutex);
    if (!m_writing) return;
    m_writing = false;
    m_writersTurn = m_waitingWriters > 0;
    m_changed.notify_all();
}

}  // namespace KvMetaData
