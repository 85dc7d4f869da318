/*
 * Runs posted tasks on a fixed number of threads that share one queue, one mutex and two condition
 * variables. Post queues a task and wakes one thread, which runs it with the mutex released. Stop
 * empties the queue, then joins or detaches the threads.
 */
#include "platform/http/http_worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct THTTPWorkerPool::TShared {
  std::mutex Mutex;
  std::condition_variable Wake;     // a task came, or stop
  std::condition_variable Settled;  // a task ended
  std::deque<std::function<void()>> Tasks;
  int Running = 0;
  bool Stopping = false;

  void Run() {
    std::unique_lock Lock(Mutex);
    for (;;) {
      Wake.wait(Lock, [this] { return Stopping || !Tasks.empty(); });
      if (Stopping) return;
      std::function<void()> Task = std::move(Tasks.front());
      Tasks.pop_front();
      ++Running;
      Lock.unlock();
      Task();
      Task = nullptr;  // what the task holds goes before the pool hears it ended
      Lock.lock();
      --Running;
      Settled.notify_all();
    }
  }
};

THTTPWorkerPool::THTTPWorkerPool(int AThreads) : FShared(std::make_shared<TShared>()) {
  // Each thread holds its own reference to the shared state, so a detached one can still lock the
  // mutex after the pool is gone.
  for (int I = 0; I < AThreads; ++I) FThreads.emplace_back([Shared = FShared] { Shared->Run(); });
}

THTTPWorkerPool::~THTTPWorkerPool() { Stop(std::chrono::steady_clock::now()); }

void THTTPWorkerPool::Post(std::function<void()> ATask) {
  {
    std::lock_guard Lock(FShared->Mutex);
    FShared->Tasks.push_back(std::move(ATask));
  }
  FShared->Wake.notify_one();
}

bool THTTPWorkerPool::Stop(std::chrono::steady_clock::time_point ADeadline) {
  if (FThreads.empty()) return true;
  // Outlives the lock below, so that the dropped tasks' destructors run without it.
  std::deque<std::function<void()>> Dropped;
  bool Settled;
  {
    std::unique_lock Lock(FShared->Mutex);
    FShared->Stopping = true;
    Dropped.swap(FShared->Tasks);
    FShared->Wake.notify_all();
    Settled = FShared->Settled.wait_until(Lock, ADeadline, [this] { return FShared->Running == 0; });
  }
  for (std::thread& Thread : FThreads) {
    if (Settled) {
      Thread.join();
    } else {
      // Destroying a thread that is still joinable would end the process.
      Thread.detach();
    }
  }
  FThreads.clear();
  return Settled;
}
