#include "Platform/Core/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool lowerThisThreadToBackground() {
    // On Linux the nice value belongs to the thread: PRIO_PROCESS with a thread id changes that
    // thread alone, and new threads copy their creator's.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0) return false;
    if (now >= kBackgroundNice) return true;
    return setpriority(PRIO_PROCESS, self, kBackgroundNice) == 0;
}

}  // namespace platform
