/*
 * Sets the calling thread's nice value, then its disk priority; both results are ignored, so a
 * refused call does not stop the work.
 */
#include "lib/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace penlore {

void lower_this_threads_priority(Background how) {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, tid, how == Background::lowest ? 19 : 10);
  // The class sits above the level's 13 bits: level 7 gives (2 << 13) | 7 = 16391.
  constexpr int kIoprioWhoProcess = 1;
  constexpr int kIoprioClassBestEffort = 2;
  constexpr int kIoprioClassShift = 13;
  const int level = how == Background::lowest ? 7 : 6;
  (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid,
                  (kIoprioClassBestEffort << kIoprioClassShift) | level);
}

}  // namespace penlore
