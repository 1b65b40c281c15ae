#pragma once
// The tests' one wait for what another process does (a service answering
// on its socket, a download's partial file growing): nothing signals those
// to the test, so the condition is asked again every few milliseconds until
// it holds or the bound passes.
#include <chrono>
#include <functional>
#include <thread>

namespace ovelin::updater::testing {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ovelin::updater::testing
