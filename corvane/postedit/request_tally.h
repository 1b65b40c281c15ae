#pragma once
// Running counts of the post-edit calls that reached the proxy, and the
// summary line their owner logs every so many of them. Counts only grow;
// the tally itself logs nothing and has no lock (its owner records and
// reads it from one thread, with no suspension in between).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvane {

class PostEditRequestTally {
 public:
  static constexpr std::int64_t kDefaultLogEvery = 25;

  // An interval of 0 or less never makes a summary due.
  explicit PostEditRequestTally(std::int64_t log_every = kDefaultLogEvery) : log_every_(log_every) {}

  // One finished attempt; a success's kind is ignored, a failure's empty
  // kind counts in `failed` only.
  void record(bool ok, std::string_view error_kind = {});

  // 100 x failed / total, unrounded; 0 with nothing recorded.
  double failure_rate_pct() const;
  // The total has just reached a multiple of the interval (0 included).
  bool is_summary_due() const;
  // "post-edit agg: N reqs, N ok, N failed (R%) [kind=n ...]", kinds in
  // code-point order, "none" when no failure had a kind.
  std::string summary_line() const;

  std::int64_t total() const { return total_; }
  std::int64_t ok() const { return ok_; }
  std::int64_t failed() const { return failed_; }
  // Keyed by UTF-8 text, whose byte order is code-point order.
  const std::map<std::string, std::int64_t, std::less<>>& error_kinds() const { return error_kinds_; }

 private:
  std::int64_t log_every_;
  std::int64_t total_ = 0;
  std::int64_t ok_ = 0;
  std::int64_t failed_ = 0;
  std::map<std::string, std::int64_t, std::less<>> error_kinds_;
};

}  // namespace corvane
