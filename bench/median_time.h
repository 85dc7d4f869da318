// The median wall time of a piece of work repeated, for the benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

template <typename F>
double MedianMs(int ARepeats, F AWork) {
  std::vector<double> Times;
  for (int I = 0; I < ARepeats; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    AWork();
    Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}
