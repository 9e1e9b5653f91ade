// The work a child process and the processes it started have done, read
// from /proc.
//
// A child that may rightly run long (git on a large repository, a transfer)
// is ended once it stops working, not after a fixed time (process.h). Its
// output is one sign of work; the others are the CPU time and the I/O of the
// child and its processes, since git leaves much of the work to processes it
// starts (pack-objects, index-pack, ssh, remote helpers, and for a remote on
// this computer the receiving side with its hooks):
// - CPU: utime + stime of each process, plus cutime + cstime, the time of the
//   children it has waited for, so that a child that ended between two
//   readings still counts;
// - I/O: rchar + wchar (every read and write, pipes and sockets included)
//   and read_bytes + write_bytes (storage, pages faulted in through a
//   mapping included) from /proc/<pid>/io, which also holds the children
//   waited for, less what the process's TCP connections still hold to send
//   (/proc/<pid>/net/tcp and tcp6): a write to a connection counts once the
//   peer took it. An upload over a slow link is written into the kernel's
//   buffers in seconds and then leaves at the link's pace with no process
//   doing anything; the queue that shrinks is its progress.
// The processes read are the child's process group (the child leads it, and
// a process whose parent ended stays in it) and every descendant of the
// child, also one that left the group (`timeout` and `setsid` start their
// command in a group of its own). A process that detached itself and was
// handed to init (a daemon, ssh's shared master) is no longer the child's:
// when it works for the child, the caller names it (`outside_workers`), and
// it is read with its descendants.
// A process is known by its id and start time, so that a reused id reads as
// a new process. A process that cannot be read (gone meanwhile, another
// user's) adds nothing.
//
// A reading scans /proc once (a few milliseconds); callers take one about
// once a second. Free functions without state, safe on any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace penlore {

struct ProcessWork {
  // In clock ticks (sysconf(_SC_CLK_TCK) per second).
  uint64_t cpu_ticks = 0;
  uint64_t io_bytes = 0;
};

// The work of each of a child's processes so far, by (process id, start
// time).
using ChildWorkReading = std::map<std::pair<pid_t, uint64_t>, ProcessWork>;

// `child` must lead its process group and not have been reaped.
ChildWorkReading read_child_work(pid_t child, const std::vector<pid_t>& outside_workers = {});

// The work done between two readings: each process's growth since `before`,
// or all of its work when it is new. A process gone since `before` adds
// nothing (its parent's figures grow when it is waited for).
ProcessWork work_between(const ChildWorkReading& before, const ChildWorkReading& after);

}  // namespace penlore
