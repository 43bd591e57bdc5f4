#include "store/ScanThreads.h"

#include "platform/Logging.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {
// Waking the threads and waiting for the last of them costs some 30 to 40
// microseconds. A scan of columns that stay in the processor's cache
// saves about that from 8 MB on, and twice that or more from 16 MB; once
// they no longer fit, the threads read memory at several times the speed
// of one core.
constexpr qsizetype kSplitFromBytes = 16 << 20;
// More pieces than threads, so that a thread that wakes late, or a core
// busy with something else, leaves its share to the others.
constexpr int kPiecesPerThread = 4;
constexpr int kMostThreads = 4;
// A test may ask for more threads than the machine has cores, up to this.
constexpr int kMostThreadsForTesting = 16;
// Some hundred microseconds, longer than a piece takes to scan.
constexpr int kSpinsBeforeYielding = 20000;

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

int coresToUse()
{
    int cores = int(std::thread::hardware_concurrency());
    // A program started on fewer cores than the machine has (taskset, a
    // container's limit) shares its scans among those alone.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        if (allowed > 0 && (cores == 0 || allowed < cores))
            cores = allowed;
    }
    return qBound(1, cores, kMostThreads);
}

ScanThreads::Split defaultSplit()
{
    const int threads = coresToUse();
    return {kSplitFromBytes, threads > 1 ? threads * kPiecesPerThread : 1, threads};
}

std::mutex g_splitMutex;

// Under g_splitMutex.
ScanThreads::Split &currentSplit()
{
    static ScanThreads::Split split = defaultSplit();
    return split;
}

// The calls of one run, shared by whoever takes them.
struct Job
{
    int count;
    void (*call)(void *, int);
    void *context;
    std::atomic<int> next{0};
    // Threads in work(): one joins under the pool's mutex while the job
    // is offered, and leaves once it has made its last call.
    std::atomic<int> joined{0};

    void work()
    {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            call(context, i);
    }
};

class Pool
{
public:
    Pool()
        : m_owner(getpid())
    {
    }

    ~Pool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    pid_t owner() const { return m_owner; }

    void run(Job &job, int threads)
    {
        // Scans from two threads at once: the later one scans alone.
        std::unique_lock busy(m_busy, std::try_to_lock);
        if (busy.owns_lock())
            startUpTo(threads - 1);
        if (!busy.owns_lock() || m_threads.empty()) {
            job.work();
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        job.work();
        {
            // A thread that wakes from now on finds nothing to do.
            const std::lock_guard lock(m_mutex);
            m_job = nullptr;
        }
        // Those that joined are each on their last piece at most: waiting
        // for them awake costs less than being woken when they are done.
        for (int spins = 0; job.joined.load(std::memory_order_acquire) != 0; ++spins) {
            if (spins < kSpinsBeforeYielding)
                pause();
            else
                std::this_thread::yield();
        }
    }

private:
    void startUpTo(int wanted)
    {
        while (!m_cannotStart && int(m_threads.size()) < wanted) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error &e) {
                // The scans go on with the threads there are.
                qCWarning(lcStore) << "Cannot start a thread for the search:" << e.what();
                m_cannotStart = true;
            }
        }
    }

    void serve()
    {
        pthread_setname_np(pthread_self(), "brevlo-scan");  // as a debugger or top shows it
        quint64 seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (m_job && m_generation != seen); });
            if (m_stopping)
                return;
            seen = m_generation;
            Job &job = *m_job;
            job.joined.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            job.work();
            // The last touch of the job: its caller may return from now on.
            job.joined.fetch_sub(1, std::memory_order_release);
            lock.lock();
        }
    }

    const pid_t m_owner;
    std::mutex m_busy;  // held by the run going on
    std::vector<std::thread> m_threads;  // changed only under m_busy
    bool m_cannotStart = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job or the end
    Job *m_job = nullptr;
    quint64 m_generation = 0;
    bool m_stopping = false;
};

// The pool is made on the first split scan. At exit its threads are
// stopped and joined; a child process forked from this one has none of
// them, and leaves the pool alone.
struct PoolHolder
{
    std::once_flag made;
    Pool *pool = nullptr;

    // Null once the program is ending.
    Pool *get()
    {
        std::call_once(made, [this] { pool = new Pool; });
        return pool;
    }

    ~PoolHolder()
    {
        if (pool && pool->owner() == getpid())
            delete pool;
        pool = nullptr;
    }
};

PoolHolder g_pool;
}

namespace ScanThreads {
void run(int count, void (*call)(void *, int), void *context)
{
    Job job{count, call, context};
    const int threads = qMin(split().threads, count);
    Pool *pool = threads > 1 ? g_pool.get() : nullptr;
    if (pool)
        pool->run(job, threads);
    else
        job.work();
}

Split split()
{
    const std::lock_guard lock(g_splitMutex);
    return currentSplit();
}

void useSplit(Split s)
{
    const std::lock_guard lock(g_splitMutex);
    currentSplit() = {qMax<qsizetype>(0, s.fromBytes), qMax(1, s.pieces),
                      qBound(1, s.threads, kMostThreadsForTesting)};
}

void useDefaultSplit()
{
    const std::lock_guard lock(g_splitMutex);
    currentSplit() = defaultSplit();
}
}
