// Runs a loop body over pieces of a range of indices (rows, tiles, bands) on a small pool of threads
// of the process, the calling thread included. The pool starts at the first range worth splitting
// and has one thread per processor the process may use, less the caller's; its threads stay for the
// life of the process. Every index is given to the body exactly once; which thread gets which piece
// varies, so a body must write only what its own indices own.
#pragma once

#include <functional>

// Calls body(first, end) over pieces of [begin, end) of at least `grain` indices (the last may be
// shorter), and returns when all have run. The first exception a piece throws is rethrown here once
// every piece begun has finished; pieces not yet begun are then skipped. A call from inside a body
// runs its pieces on the calling thread.
void ParallelFor(int begin, int end, int grain, const std::function<void(int first, int end)>& body);

// The processors the process may use (when first asked): the threads a range is shared among, the
// caller's included, unless the system gives the pool fewer.
int ParallelThreads();
