// Clang's thread-safety annotations: which mutex guards a field, which a function must not
// hold. The clang build checks them (-Wthread-safety); other compilers read nothing.
#pragma once

#if defined(__clang__)
#define REELSMITH_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define REELSMITH_THREAD_ANNOTATION(x)
#endif

#define REELSMITH_GUARDED_BY(x) REELSMITH_THREAD_ANNOTATION(guarded_by(x))
#define REELSMITH_REQUIRES(...) REELSMITH_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REELSMITH_EXCLUDES(...) REELSMITH_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
