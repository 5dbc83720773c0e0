/*
 * Reads the process's descriptor limit, works out a higher soft one and writes it back only if it
 * differs.
 */
#include "app/OpenFileLimit.h"

#include <algorithm>

rlim_t RaisedSoftLimit(rlim_t soft, rlim_t hard, rlim_t wanted) {
    if (soft != RLIM_INFINITY && soft >= wanted) return soft;
    if (soft == RLIM_INFINITY) return soft;
    // Soft 256, wanted 1024 and hard 512 give 512.
    return hard == RLIM_INFINITY ? wanted : std::min(wanted, hard);
}

bool RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t soft = RaisedSoftLimit(limit.rlim_cur, limit.rlim_max, wanted);
    if (soft == limit.rlim_cur) return true;
    limit.rlim_cur = soft;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
