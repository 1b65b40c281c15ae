// The inject commit's joining-token check and its inject.commit payload.
#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/models.h"
#include "corvane/records/record_json.h"
#include "corvane/records/text_provenance.h"

namespace corvane {

namespace uc = base::unicode;

// Compares exactly, so the caller must fold case and strip blanks first, and a table entry must
// itself be in folded form to be found.
std::optional<char32_t> leading_join_char(std::string_view token) {
  for (const auto& entry : LEADING_JOIN_CHAR_BY_TOKEN) {
    if (entry.token == token) return entry.mark;
  }
  return std::nullopt;
}

// Accepts a declared join only if the text bears it out: after leading blanks, its first character
// must be the token's mark. Returns the normalized token, not the mark, and the empty text for a
// missing, unknown or unconfirmed declaration.
std::string validated_applied_leading_join(std::optional<std::u32string_view> text,
                                           std::optional<std::string_view> declared) {
  if (!declared) return {};
  const std::u32string folded = uc::case_fold(uc::strip(base::utf8_to_u32(*declared)));
  const std::string token = base::u32_to_utf8(folded);
  const auto mark = leading_join_char(token);
  if (!mark) return {};
  // An absent text becomes an empty view. The emptiness test below must stay ahead of front(),
  // which is undefined on an empty view.
  const std::u32string_view rest = text ? uc::lstrip(*text) : std::u32string_view{};
  if (rest.empty() || rest.front() != *mark) return {};
  return token;
}

// Takes the emit time as an argument, so the same commit and time give the same payload. Optional
// keys are left out rather than sent as zero, null or empty, so a reader has to treat a missing
// key as "none".
base::Json inject_commit_payload(const InjectCommit& commit, std::int64_t t_emit_ms) {
  base::Json out = base::Json::object();
  out["commit_id"] = commit.commit_id;
  out["boundary_kind"] = wire_value(commit.boundary_kind);
  out["text"] = base::u32_to_utf8(commit.final_text);
  out["char_count"] = commit.char_count;
  out["word_count"] = commit.word_count;
  out["prefix_action"] = wire_value(commit.prefix_action);
  if (commit.delete_preceding_count > 0) {
    out["delete_preceding_count"] = commit.delete_preceding_count;
  }
  if (!commit.delete_preceding_char.empty()) {
    out["delete_preceding_char"] = base::u32_to_utf8(commit.delete_preceding_char);
  }
  out["session_id"] = commit.session_id;
  out["emit_seq"] = commit.emit_seq;
  if (commit.turn_order) out["turn_order"] = *commit.turn_order;
  const WirePositions wire = commit_wire_positions(commit);
  // Rejected positions cost only this key: the text and the rest of the payload still go out.
  if (!wire.is_rejected() && !wire.positions.empty()) {
    out["command_positions"] = wire.positions;
  }
  if (!commit.corrections.empty()) out["corrections"] = commit.corrections;
  if (!commit.phonetic_corrections.empty()) {
    out["phonetic_corrections"] = commit.phonetic_corrections;
  }
  out["t_emit_ms"] = t_emit_ms;
  out["last_token_ts_ms"] = commit.last_token_ts_ms;
  out["buffer_age_ms_at_dispatch"] = commit.buffer_age_ms_at_dispatch;
  out["pause_state_at_emit"] = commit.pause_state_at_emit;
  out["last_speech_frame_ts_ms"] = commit.last_speech_frame_ts_ms;
  return out;
}

// Stamps the current time, so converting one commit twice can give different t_emit_ms values.
// Call inject_commit_payload directly where the time must be fixed.
void to_json(base::Json& json, const InjectCommit& commit) {
  json = inject_commit_payload(commit, now_ms());
}

namespace {

// A missing or non-list value leaves `out` as it was, while a list replaces it, an empty one
// included. Items that aren't objects are dropped: a list of one object and the number 5 yields
// one correction.
void read_corrections(const base::Json& json, std::string_view key,
                      std::vector<CorrectionDetail>& out) {
  const base::Json* list = record_json::member(json, key);
  if (!list || !list->is_array()) return;
  out.clear();
  for (const auto& item : *list) {
    if (item.is_object()) out.push_back(item.get<CorrectionDetail>());
  }
}

}  // namespace

// Fills `commit` in place without clearing it first, so start from a fresh one unless earlier
// values should show through. t_emit_ms is not read back.
void from_json(const base::Json& json, InjectCommit& commit) {
  using record_json::member;
  using record_json::read;
  read(json, "commit_id", commit.commit_id);
  if (auto* v = member(json, "boundary_kind"); v && v->is_string()) {
    // An unknown kind keeps the value already in `commit` instead of failing the read;
    // prefix_action below follows the same rule.
    if (auto kind = parse_boundary_kind(v->get_ref<const std::string&>())) {
      commit.boundary_kind = *kind;
    }
  }
  read(json, "text", commit.final_text);
  read(json, "char_count", commit.char_count);
  read(json, "word_count", commit.word_count);
  if (auto* v = member(json, "prefix_action"); v && v->is_string()) {
    if (auto action = parse_prefix_action(v->get_ref<const std::string&>())) {
      commit.prefix_action = *action;
    }
  }
  read(json, "delete_preceding_count", commit.delete_preceding_count);
  read(json, "delete_preceding_char", commit.delete_preceding_char);
  read(json, "session_id", commit.session_id);
  read(json, "emit_seq", commit.emit_seq);
  read(json, "turn_order", commit.turn_order);
  // Has to come after "text" is read, because the formatted text is built from final_text and the
  // positions belong to it. Without the key, `formatted` is left untouched.
  if (member(json, "command_positions")) {
    FormattedText formatted = FormattedText::from_plain(commit.final_text);
    read(json, "command_positions", formatted.command_positions);
    commit.formatted = std::move(formatted);
  }
  read_corrections(json, "corrections", commit.corrections);
  read_corrections(json, "phonetic_corrections", commit.phonetic_corrections);
  read(json, "last_token_ts_ms", commit.last_token_ts_ms);
  read(json, "buffer_age_ms_at_dispatch", commit.buffer_age_ms_at_dispatch);
  read(json, "pause_state_at_emit", commit.pause_state_at_emit);
  read(json, "last_speech_frame_ts_ms", commit.last_speech_frame_ts_ms);
}

}  // namespace corvane
