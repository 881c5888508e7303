#include "platform/ThreadPriority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

bool LowerThisThreadsPriority() {
#if defined(__linux__)
    // Ten steps give a thread of normal priority about ten times the share of each worker.
    constexpr int LOWER_BY = 10;
    constexpr int LOWEST = 19;
    // On Linux the nice value belongs to the thread, and new threads copy their creator's.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return false;
    return setpriority(PRIO_PROCESS, thread, std::min(current + LOWER_BY, LOWEST)) == 0;
#else
    return false;  // elsewhere the priority is the whole process's
#endif
}
