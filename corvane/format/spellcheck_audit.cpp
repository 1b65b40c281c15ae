/*
 * Turns the outcome of a spellcheck into an audit entry, stores it under a lock and renders the
 * stored entries as JSON on request. build_entry joins the commit's identity with the outcome, and
 * the collector keeps the full texts. Shortening and rounding happen only in to_dict, so entries
 * read back directly are uncut.
 */
#include "corvane/format/spellcheck_audit.h"

#include <utility>

#include "base/json.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/records/models.h"

namespace corvane {

namespace {

// Room kept for the marker, so that a shortened preview stays within the
// limit.
constexpr std::size_t kPreviewMarkerRoom = 20;

std::string preview_utf8(std::u32string_view text) { return base::u32_to_utf8(safe_preview(text)); }

base::Json correction_row(const std::map<std::string, std::string>& correction) {
  base::Json row = base::Json::object();
  for (const char* key : {"original", "corrected", "reason"}) {
    if (auto it = correction.find(key); it != correction.end()) row[key] = it->second;
  }
  // Keys beyond the three known ones are carried over too, and a known key that is absent gets no
  // placeholder.
  for (const auto& [key, value] : correction) {
    if (!row.contains(key)) row[key] = value;
  }
  return row;
}

}  // namespace

base::Json SpellcheckEntry::to_dict() const {
  base::Json row = base::Json::object();
  row["emit_seq"] = emit_seq;
  row["commit_id"] = commit_id;
  row["boundary_kind"] = boundary_kind;
  row["word_count"] = word_count;
  row["input_text"] = preview_utf8(input_text);
  row["output_text"] = preview_utf8(output_text);
  base::Json list = base::Json::array();
  for (const auto& correction : corrections) list.push_back(correction_row(correction));
  row["corrections"] = std::move(list);
  row["latency_ms"] = base::round_half_even(latency_ms, 2);
  row["status"] = status;
  row["error_kind"] = error_kind;
  row["started_at_ms"] = started_at_ms;
  // The detail is decoded first so that the limit counts characters and the cut cannot split a
  // UTF-8 sequence.
  if (!error_detail.empty()) row["error_detail"] = preview_utf8(base::utf8_to_u32(error_detail));
  return row;
}

SpellcheckEntry build_entry(const InjectCommit& commit, SpellcheckOutcome outcome) {
  SpellcheckEntry entry;
  entry.emit_seq = commit.emit_seq;
  entry.commit_id = commit.commit_id;
  entry.boundary_kind = std::string(wire_value(commit.boundary_kind));
  entry.word_count = commit.word_count;
  // This must run before input_text is moved from: without an output text the entry takes a copy
  // of the input, which would otherwise already be gone.
  entry.output_text = outcome.output_text ? std::move(*outcome.output_text) : outcome.input_text;
  entry.input_text = std::move(outcome.input_text);
  entry.corrections = std::move(outcome.corrections);
  entry.latency_ms = outcome.latency_ms;
  entry.status = std::move(outcome.status);
  entry.error_kind = std::move(outcome.error_kind);
  entry.error_detail = std::move(outcome.error_detail);
  entry.started_at_ms = outcome.started_at_ms;
  return entry;
}

std::u32string safe_preview(std::u32string_view text) {
  if (text.size() <= SPELLCHECK_AUDIT_MAX_TEXT_CHARS) return std::u32string(text);
  // With a limit of 800 and 20 kept for the marker, 780 characters remain: a text of 801 ends in
  // "[+21ch]", so slightly more is cut than the excess.
  constexpr std::size_t kKept = SPELLCHECK_AUDIT_MAX_TEXT_CHARS - kPreviewMarkerRoom;
  std::u32string out(text.substr(0, kKept));
  out += U"\u2026[+";
  out += base::utf8_to_u32(std::to_string(text.size() - kKept));
  out += U"ch]";
  return out;
}

std::int64_t now_wall_ms() { return now_ms(); }

void SpellcheckAuditCollector::reset() {
  std::lock_guard guard(mutex_);
  entries_.clear();
}

void SpellcheckAuditCollector::record(SpellcheckEntry entry) {
  std::lock_guard guard(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<SpellcheckEntry> SpellcheckAuditCollector::entries() const {
  std::lock_guard guard(mutex_);
  return entries_;
}

base::Json SpellcheckAuditCollector::to_list() const {
  // entries() takes the lock itself and mutex_ is not recursive, so it must not be held here.
  // Rendering from the copy also keeps record() from waiting on the JSON work.
  const std::vector<SpellcheckEntry> snapshot = entries();
  base::Json rows = base::Json::array();
  for (const SpellcheckEntry& entry : snapshot) rows.push_back(entry.to_dict());
  return rows;
}

}  // namespace corvane
