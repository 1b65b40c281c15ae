#pragma once
// One audit row per spellchecked commit, so that the spellcheck round trip
// stays observable after the session: how often it timed out, what it
// corrected and what latency it added. The app derives every metric from the
// rows; nothing is summarised here.
//
// Rows carry up to SPELLCHECK_AUDIT_MAX_TEXT_CHARS characters of dictated
// text each; they travel only to the app inside the session statistics.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

struct InjectCommit;

inline constexpr std::size_t SPELLCHECK_AUDIT_MAX_TEXT_CHARS = 800;

// One spellcheck of one commit, or an emit-watchdog event on its number.
struct SpellcheckEntry {
  std::int64_t emit_seq = 0;
  std::string commit_id = {};
  std::string boundary_kind = {};  // wire value
  std::int64_t word_count = 0;
  std::u32string input_text = {};   // sent to spellcheck
  std::u32string output_text = {};  // after spellcheck
  // Each {"original", "corrected", "reason"}.
  std::vector<std::map<std::string, std::string>> corrections = {};
  double latency_ms = 0.0;
  // "ok", "noop", "timeout", "error", "skipped", "emit_timeout" or
  // "dropped_post_force_skip".
  std::string status = "ok";
  std::string error_kind = {};
  std::string error_detail = {};
  std::int64_t started_at_ms = 0;  // wall clock, epoch milliseconds

  // The audit row: texts shortened to a preview, latency to two decimals,
  // "error_detail" only when there is one.
  base::Json to_dict() const;

  bool operator==(const SpellcheckEntry&) const = default;
};

// What build_entry takes besides the commit.
struct SpellcheckOutcome {
  std::string status = {};
  std::u32string input_text = {};
  std::optional<std::u32string> output_text = {};  // the input when absent
  std::vector<std::map<std::string, std::string>> corrections = {};
  double latency_ms = 0.0;
  std::string error_kind = {};
  std::string error_detail = {};
  std::int64_t started_at_ms = 0;
};

SpellcheckEntry build_entry(const InjectCommit& commit, SpellcheckOutcome outcome);

// A text as an audit row carries it: whole up to the limit, otherwise its
// first 780 characters and "…[+N ch]" for the N characters cut.
std::u32string safe_preview(std::u32string_view text);

// Wall-clock milliseconds since the Unix epoch.
std::int64_t now_wall_ms();

// The engine's append-only row buffer, reset at each session start. Rows come
// from the event loop and from the commit-producing thread.
class SpellcheckAuditCollector {
 public:
  void reset();
  void record(SpellcheckEntry entry);
  // A snapshot in recording order.
  std::vector<SpellcheckEntry> entries() const;
  // The rows of every entry, in recording order (a JSON array).
  base::Json to_list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SpellcheckEntry> entries_;
};

}  // namespace corvane
