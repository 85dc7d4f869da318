// A fixed set of threads for request handlers that may take long (part look-ups, pictures),
// so that the connection loop never waits for them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class THTTPWorkerPool {
 public:
  explicit THTTPWorkerPool(int AThreads);
  ~THTTPWorkerPool();  // Stop with no time to wait
  THTTPWorkerPool(const THTTPWorkerPool&) = delete;
  THTTPWorkerPool& operator=(const THTTPWorkerPool&) = delete;

  void Post(std::function<void()> ATask);
  // Drops the tasks not yet started and waits until the running ones end or ADeadline
  // passes. Answers false when some still run: their threads are let go and end on their
  // own, owning what their tasks hold.
  bool Stop(std::chrono::steady_clock::time_point ADeadline);

 private:
  struct TShared;
  std::shared_ptr<TShared> FShared;
  std::vector<std::thread> FThreads;
};
