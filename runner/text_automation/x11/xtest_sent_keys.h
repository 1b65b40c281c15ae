#pragma once
// The key events this program sends itself through XTest, so that whatever
// watches the keyboard (the keyboard hook) ignores those and only those:
// every other XTest event is the user's (a test's keyboard, a remote desktop).
// Each event is noted before it is sent and taken back once when it is seen;
// one that is never seen is forgotten after a while.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace runner::text_automation {

class XTestSentKeys {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kForgetAfter{3000};

  // The process's one record.
  static XTestSentKeys& instance();

  void noteSent(std::uint8_t keycode, bool press, Clock::time_point now = Clock::now());
  // True (and the note is used up) when this event was sent by this program.
  bool takeIfOwn(std::uint8_t keycode, bool press, Clock::time_point now = Clock::now());
  std::size_t pending() const;

 private:
  struct Sent {
    std::uint8_t keycode;
    bool press;
    Clock::time_point at;
  };
  void forgetOld(Clock::time_point now);

  mutable std::mutex mutex_;
  std::deque<Sent> sent_;
};

}  // namespace runner::text_automation
