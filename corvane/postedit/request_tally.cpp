#include "corvane/postedit/request_tally.h"

#include <cstdio>

namespace corvane {

void PostEditRequestTally::record(bool ok, std::string_view error_kind) {
  ++total_;
  if (ok) {
    ++ok_;
    return;
  }
  ++failed_;
  if (error_kind.empty()) return;
  auto it = error_kinds_.find(error_kind);
  if (it == error_kinds_.end()) it = error_kinds_.emplace(std::string(error_kind), 0).first;
  ++it->second;
}

double PostEditRequestTally::failure_rate_pct() const {
  if (total_ == 0) return 0.0;
  return 100.0 * static_cast<double>(failed_) / static_cast<double>(total_);
}

bool PostEditRequestTally::is_summary_due() const { return log_every_ > 0 && total_ % log_every_ == 0; }

std::string PostEditRequestTally::summary_line() const {
  // printf's fixed notation rounds the exact binary value to nearest, ties
  // to even.
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", failure_rate_pct());
  std::string kinds;
  for (const auto& [kind, count] : error_kinds_) {
    if (!kinds.empty()) kinds += ' ';
    kinds += kind + "=" + std::to_string(count);
  }
  if (kinds.empty()) kinds = "none";
  return "post-edit agg: " + std::to_string(total_) + " reqs, " + std::to_string(ok_) + " ok, " +
         std::to_string(failed_) + " failed (" + rate + "%) [" + kinds + "]";
}

}  // namespace corvane
