/*
 * Moves the process between normal and low-priority CPU scheduling. SCHED_IDLE is chosen only when
 * the process could later return to SCHED_OTHER, which needs an RLIMIT_NICE allowing nice 0 or the
 * CAP_SYS_NICE capability.
 */
#include "Priority.h"

#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace horavex::platform {

namespace {

constexpr int CapSysNice = 23;

bool hasEffectiveCapability(int capability) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            unsigned long long mask = 0;
            // CapEff is a hexadecimal bit mask; the capability's bit number selects the bit to
            // test.
            std::istringstream(line.substr(7)) >> std::hex >> mask;
            return ((mask >> capability) & 1ULL) != 0;
        }
    }
    return false;
}

} // namespace

bool MayLeaveIdleScheduling() {
    rlimit limit{};
    // Nice 0 maps to the limit value 20 - 0.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20)) {
        return true;
    }
    return hasEffectiveCapability(CapSysNice);
}

bool SetIdlePriority(bool idle) {
    sched_param param{};
    param.sched_priority = 0;
    int policy = SCHED_OTHER;
    if (idle) {
        // Without the right to switch back, SCHED_BATCH is used instead.
        policy = MayLeaveIdleScheduling() ? SCHED_IDLE : SCHED_BATCH;
    }
    return sched_setscheduler(0, policy, &param) == 0;
}

} // namespace horavex::platform
