#pragma once
// Lockers for Qt's mutexes, and thread joins, that also tell ThreadSanitizer about the
// ordering they give. Qt's contended lock paths and QThread's bookkeeping live in the
// uninstrumented Qt library, so a ThreadSanitizer build would otherwise report the
// data they guard as races. In every other build the annotations are empty.

#include <QMutex>
#include <QReadWriteLock>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define ZV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZV_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace zv {

inline void syncAcquire(const void *object)
{
#ifdef ZV_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(object));
#else
    (void)object;
#endif
}

inline void syncRelease(const void *object)
{
#ifdef ZV_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(object));
#else
    (void)object;
#endif
}

class MutexLocker
{
public:
    explicit MutexLocker(QMutex *mutex) : mutex_(mutex)
    {
        mutex_->lock();
        syncAcquire(mutex_);
    }
    ~MutexLocker()
    {
        syncRelease(mutex_);
        mutex_->unlock();
    }
    MutexLocker(const MutexLocker &) = delete;
    MutexLocker &operator=(const MutexLocker &) = delete;

private:
    QMutex *const mutex_;
};

// Readers order after writers only; writers after both. Readers release to a second
// address next to the lock so that they are not ordered among themselves.
class ReadLocker
{
public:
    explicit ReadLocker(QReadWriteLock *lock) : lock_(lock)
    {
        lock_->lockForRead();
        syncAcquire(lock_);
    }
    ~ReadLocker()
    {
        syncRelease(reinterpret_cast<const char *>(lock_) + 1);
        lock_->unlock();
    }
    ReadLocker(const ReadLocker &) = delete;
    ReadLocker &operator=(const ReadLocker &) = delete;

private:
    QReadWriteLock *const lock_;
};

class WriteLocker
{
public:
    explicit WriteLocker(QReadWriteLock *lock) : lock_(lock)
    {
        lock_->lockForWrite();
        syncAcquire(lock_);
        syncAcquire(reinterpret_cast<const char *>(lock_) + 1);
    }
    ~WriteLocker()
    {
        syncRelease(lock_);
        lock_->unlock();
    }
    WriteLocker(const WriteLocker &) = delete;
    WriteLocker &operator=(const WriteLocker &) = delete;

private:
    QReadWriteLock *const lock_;
};

// Marks the end of a thread's run(), so that joinThread orders after everything it did.
inline void markRunEnded(const QThread *thread)
{
    syncRelease(thread);
}

// Waits up to ms for the thread to end; true when it has.
inline bool joinThread(QThread &thread, unsigned long ms)
{
    if (!thread.wait(ms))
        return false;
    syncAcquire(&thread);
    return true;
}

}  // namespace zv
