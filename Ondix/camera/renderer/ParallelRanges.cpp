/*
 * Cuts an index range into pieces that the caller and detached worker threads claim from a shared
 * counter. ParallelFor either loops in place or puts a Job on its own stack for Pool::Run, which
 * queues it, works on it too and waits. Workers use that Job by reference, so Run must not return
 * before the last has let go; the queue entry and the `users` count, both under the pool's mutex,
 * see to that.
 */
#include "camera/renderer/ParallelRanges.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Pieces per thread when the caller asks for no larger pieces: enough for threads that start late
// or are held up by other work to be made up by the others.
constexpr int kPiecesPerThread = 4;

// Set while this thread runs pieces of a pooled job, so that a nested ParallelFor loops in place
// instead of queueing another job.
thread_local bool tlsInPiece = false;

struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int begin = 0, end = 0, piece = 1, pieces = 0;
    std::atomic<int> next{0};
    // Guarded by the pool's mutex.
    int users = 0;
    bool queued = false;
    std::exception_ptr error;
};

class Pool {
public:
    // As many of `workers` threads as the system gives.
    explicit Pool(int workers) {
        // A failed start ends the loop with `workers_` counting the threads that did start; with
        // none, ParallelFor loops in place.
        try {
            for (; workers_ < workers; ++workers_) std::thread([this] { Work(); }).detach();
        } catch (const std::system_error&) {
        }
    }

    int Workers() const { return workers_; }

    void Run(Job& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(&job);
            job.queued = true;
        }
        wake_.notify_all();
        RunPieces(job);
        std::unique_lock<std::mutex> lock(mutex_);
        // Off the queue first: no worker can join now, so `users` can only fall, and at 0 the job
        // may leave the caller's stack.
        Dequeue(job);
        done_.wait(lock, [&] { return job.users == 0; });
        if (job.error) std::rethrow_exception(job.error);
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            Job& job = *jobs_.front();
            // Counted before the mutex is released, or Run could see 0 users and return while this
            // thread still uses the job.
            ++job.users;
            lock.unlock();
            RunPieces(job);
            lock.lock();
            // Every piece is taken: nobody else need look at this job.
            Dequeue(job);
            if (--job.users == 0) done_.notify_all();
        }
    }

    void RunPieces(Job& job) {
        tlsInPiece = true;
        for (int i = job.next.fetch_add(1); i < job.pieces; i = job.next.fetch_add(1)) {
            const int first = job.begin + i * job.piece;
            try {
                (*job.body)(first, first + std::min(job.piece, job.end - first));
            } catch (...) {
                // Moves the counter to the end so that no further piece is claimed. The mutex is
                // free to take here because both callers release it before RunPieces.
                job.next.store(job.pieces);
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job.error) job.error = std::current_exception();
            }
        }
        tlsInPiece = false;
    }

    void Dequeue(Job& job) {
        if (!job.queued) return;
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        job.queued = false;
    }

    int workers_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job*> jobs_;
};

int ProcessorsAllowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Made once and never destroyed: its threads may still be waiting when the process ends.
Pool* SharedPool() {
    static Pool* const pool = ParallelThreads() > 1 ? new Pool(ParallelThreads() - 1) : nullptr;
    return pool;
}

}  // namespace

int ParallelThreads() {
    static const int threads = ProcessorsAllowed();
    return threads;
}

void ParallelFor(int begin, int end, int grain, const std::function<void(int first, int end)>& body) {
    if (end <= begin) return;
    const long long count = static_cast<long long>(end) - begin;
    const long long share = static_cast<long long>(ParallelThreads()) * kPiecesPerThread;
    // Rounded up, so there are at most `share` pieces: with 4 threads, grain 1 and 100 indices,
    // share is 16, piece is 115 / 16 = 7, and the last of 15 pieces has 2 indices.
    const int piece = static_cast<int>(std::max({1LL, static_cast<long long>(grain), (count + share - 1) / share}));
    Pool* const pool = piece < count && !tlsInPiece ? SharedPool() : nullptr;
    if (pool == nullptr || pool->Workers() == 0) {
        for (int first = begin; first < end; first += std::min(piece, end - first))
            body(first, first + std::min(piece, end - first));
        return;
    }
    Job job;
    job.body = &body;
    job.begin = begin;
    job.end = end;
    job.piece = piece;
    job.pieces = static_cast<int>((count + piece - 1) / piece);
    pool->Run(job);
}
