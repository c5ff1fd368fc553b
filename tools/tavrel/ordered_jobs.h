// Work spread over threads, its results handed on in order: each as soon
// as it and every one before it are done, whatever order the threads
// finish in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Calls work(i) for every i below `count` on `jobs` threads and
// deliver(i, result) on the calling thread in order of i. At most
// `ahead` results wait to be delivered, so memory stays flat however many
// there are; a thread that would run further ahead waits. While the next
// result is not ready, idle() runs on the calling thread about every
// `idle_every`.
template <class Result, class Work, class Deliver, class Idle>
void run_in_order(size_t count, unsigned jobs, size_t ahead, Work work, Deliver deliver, Idle idle,
                  std::chrono::milliseconds idle_every = std::chrono::milliseconds(100)) {
    if (ahead < 1) ahead = 1;
    std::vector<std::optional<Result>> slots(ahead);
    std::mutex mutex;
    std::condition_variable ready;  // a result was stored
    std::condition_variable room;   // a result was delivered
    size_t next = 0;       // the next index a thread takes
    size_t delivered = 0;  // results handed on

    const auto worker = [&] {
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return next >= count || next < delivered + ahead; });
                if (next >= count) return;
                index = next++;
            }
            Result result = work(index);
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[index % ahead] = std::move(result);
            }
            ready.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < (jobs < 1 ? 1 : jobs); ++i) threads.emplace_back(worker);
    for (size_t index = 0; index < count; ++index) {
        std::optional<Result> result;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            if (ready.wait_for(lock, idle_every, [&] { return slots[index % ahead].has_value(); })) {
                result = std::move(slots[index % ahead]);
                slots[index % ahead].reset();
                delivered = index + 1;
                break;
            }
            lock.unlock();
            idle();
        }
        room.notify_all();
        deliver(index, std::move(*result));
    }
    for (std::thread& thread : threads) thread.join();
}
