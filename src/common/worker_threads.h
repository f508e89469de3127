// The names the inspector knows the worker pool by (common/thread_pool.h):
// it makes a pool of its own for each command that reads in pieces.
#ifndef MORVEX_COMMON_WORKER_THREADS_H_
#define MORVEX_COMMON_WORKER_THREADS_H_

#include "common/thread_pool.h"

namespace morvex {

using BuildJob = PoolJob;
using BuildWorkers = ThreadPool;

}  // namespace morvex

#endif  // MORVEX_COMMON_WORKER_THREADS_H_
