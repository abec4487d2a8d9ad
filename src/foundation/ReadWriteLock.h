// A reader/writer lock whose waits are bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace KvMetaData {

/// Readers pass a waiting writer, so a thread may take the lock shared again while it holds it shared; some factories
/// re-enter their own handler. When a writer lets go, the next writer goes before the waiting readers.
/// A wait that runs out throws `CComException` with E_UNEXPECTED.
class CReadWriteLock {
public:
    explicit CReadWriteLock(std::chrono::milliseconds patience = std::chrono::minutes(1)) : m_patience(patience) {}

    void AcquireShared();
    void ReleaseShared();
    void AcquireExclusive();
    void ReleaseExclusive();

private:
    template <class Condition>
    void Wait(std::unique_lock<std::mutex>& guard, size_t& waiting, Condition mayEnter);

    const std::chrono::milliseconds m_patience;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_activeReaders = 0;
    size_t m_waitingReaders = 0;
    size_t m_waitingWriters = 0;
    bool m_writing = false;
    bool m_writersTurn = false;  // a writer has let go and another is on its way in
};

template <void (CReadWriteLock::*kAcquire)(), void (CReadWriteLock::*kRelease)()>
class CLockGuard {
public:
    explicit CLockGuard(CReadWriteLock& lock) : m_lock(lock) { (m_lock.*kAcquire)(); }
    ~CLockGuard() { (m_lock.*kRelease)(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CReadWriteLock& m_lock;
};

using CSharedLockGuard = CLockGuard<&CReadWriteLock::AcquireShared, &CReadWriteLock::ReleaseShared>;
using CExclusiveLockGuard = CLockGuard<&CReadWriteLock::AcquireExclusive, &CReadWriteLock::ReleaseExclusive>;

}  // namespace KvMetaData
