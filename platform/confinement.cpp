#include "platform/confinement.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

void LimitChildResources() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    if (!kSanitized) {
        const rlimit memory{kChildMemoryLimitBytes, kChildMemoryLimitBytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
}

}  // namespace platform
