#pragma once
// A history repository whose pages the test hands out one by one, and the
// sessions the history tests build (UTC, days back from Wednesday
// 2025-03-12).
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/engine_link/one_shot.h"
#include "app/history/history_repo.h"

namespace app::test {

struct TzUtc {
  TzUtc() { setenv("TZ", "UTC", 1), tzset(); }
};

// 2025-03-12 (a Wednesday) at `hour`, minus `daysBack` days.
inline DareduzivSession at(const std::string& id, int daysBack, int hour = 12, std::int64_t durationMs = 1000,
                           Text transcript = {}) {
  const std::int64_t micros = (1741780800LL - daysBack * 86400LL + (hour - 12) * 3600LL) * 1000000LL;
  return DareduzivSession({.sessionId = toText(id), .transcript = std::move(transcript),
                           .timestamp = TimePoint::local(micros), .durationMs = durationMs});
}

inline std::vector<DareduzivSession> run(const char* prefix, int count, int firstDaysBack, int perDay = 1) {
  std::vector<DareduzivSession> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(at(std::string(prefix) + std::to_string(i), firstDaysBack + i / perDay, 20 - i % perDay));
  }
  return out;
}

class HeldHistoryRepo final : public HistoryRepo {
 public:
  struct Ask {
    std::int64_t limit;
    std::int64_t offset;
    OneShot<Outcome<DareduzivPage>> reply;
  };
  QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t limit, std::int64_t offset) override {
    asks.push_back({limit, offset, OneShot<Outcome<DareduzivPage>>()});
    const OneShot<Outcome<DareduzivPage>> reply = asks.back().reply;
    auto waiting = reply.wait();
    co_return co_await waiting;
  }
  QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession) override { co_return Unit{}; }

  // Answers the oldest unanswered ask.
  void answer(std::vector<DareduzivSession> sessions, std::int64_t total) {
    for (Ask& ask : asks) {
      if (ask.reply.isSet()) continue;
      ask.reply.set(DareduzivPage({.sessions = std::move(sessions), .total = total}));
      return;
    }
    ADD_FAILURE() << "no ask waits";
  }
  void answerAt(std::size_t index, std::vector<DareduzivSession> sessions, std::int64_t total) {
    asks[index].reply.set(DareduzivPage({.sessions = std::move(sessions), .total = total}));
  }
  void fail(const char* message) {
    for (Ask& ask : asks) {
      if (!ask.reply.isSet()) {
        ask.reply.set(makeFailure<NetworkFailure>(message));
        return;
      }
    }
  }
  std::size_t waiting() const {
    std::size_t n = 0;
    for (const Ask& ask : asks) n += ask.reply.isSet() ? 0 : 1;
    return n;
  }
  std::deque<Ask> asks;
};

}  // namespace app::test
