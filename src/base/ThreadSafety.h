// Lock requirements written into the code: under Clang (-Wthread-safety) they are checked at
// compile time; under other compilers they expand to nothing.
#pragma once

#if defined(__clang__)
#define PELLIX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PELLIX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) PELLIX_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY PELLIX_THREAD_ANNOTATION(scoped_lockable)
// A field read or written only with the lock held.
#define GUARDED_BY(lock) PELLIX_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read or written only with the lock held.
#define PT_GUARDED_BY(lock) PELLIX_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called only with the lock held.
#define REQUIRES(...) PELLIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the lock and returns with it held.
#define ACQUIRE(...) PELLIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that releases a lock held on entry.
#define RELEASE(...) PELLIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that takes the lock itself: not to be called with it held.
#define EXCLUDES(...) PELLIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that returns the lock of an object.
#define RETURN_CAPABILITY(x) PELLIX_THREAD_ANNOTATION(lock_returned(x))
// A function the analysis does not look into (say why where it is used).
#define NO_THREAD_SAFETY_ANALYSIS PELLIX_THREAD_ANNOTATION(no_thread_safety_analysis)
