// Clang's thread-safety annotations and a mutex that carries them: which mutex guards a field,
// which a function must hold or must not hold. The clang build checks them (-Wthread-safety, an
// error there): a guarded field touched without its mutex does not build. Other compilers read
// nothing.
#pragma once

#include <mutex>

#if defined(__clang__)
#define REELSMITH_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define REELSMITH_THREAD_ANNOTATION(x)
#endif

#define REELSMITH_CAPABILITY(x) REELSMITH_THREAD_ANNOTATION(capability(x))
#define REELSMITH_SCOPED_CAPABILITY REELSMITH_THREAD_ANNOTATION(scoped_lockable)
#define REELSMITH_GUARDED_BY(x) REELSMITH_THREAD_ANNOTATION(guarded_by(x))
#define REELSMITH_REQUIRES(...) REELSMITH_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REELSMITH_ACQUIRE(...) REELSMITH_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define REELSMITH_RELEASE(...) REELSMITH_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define REELSMITH_EXCLUDES(...) REELSMITH_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace engine {

// std::mutex as the analysis knows it. With std::condition_variable_any it waits like one.
class REELSMITH_CAPABILITY("mutex") Mutex {
public:
    void lock() REELSMITH_ACQUIRE() { mutex_.lock(); }
    void unlock() REELSMITH_RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its lifetime.
class REELSMITH_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) REELSMITH_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() REELSMITH_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace engine
