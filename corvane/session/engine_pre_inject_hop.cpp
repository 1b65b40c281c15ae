#include "corvane/session/engine_pre_inject_hop.h"

#include <cstdint>
#include <utility>

#include "base/json.h"
#include "corvane/config/engine_log.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/records/text_provenance.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {
namespace {

using engine_log::logger;

constexpr std::string_view kMergeStage = "pre_inject_merge";

}  // namespace

EnginePreInjectHop::EnginePreInjectHop(const InjectionContextProvider& context,
                                       std::shared_ptr<const PreInjectCommandSnapshot> commands)
    : context_(context), commands_(std::move(commands)) {}

void EnginePreInjectHop::publish(std::shared_ptr<const PreInjectCommandSnapshot> commands) {
  commands_.store(std::move(commands));
}

bool EnginePreInjectHop::commit_has_prose(std::u32string_view text) const {
  return commands_.load()->commit_has_prose(text);
}

bool EnginePreInjectHop::apply(InjectCommit& commit) {
  resolve_locally(commit, "hop_skipped");
  return false;
}

void EnginePreInjectHop::resolve_locally(InjectCommit& commit, std::string_view reason) {
  const std::shared_ptr<const PreInjectCommandSnapshot> commands = commands_.load();
  // Literal transcript: "period" and "colon" stay spoken words.
  if (!commands->voice_commands_enabled()) return;
  const std::u32string text = commit.final_text;
  // An exact command or macro trigger that merely holds such a word is
  // already a command.
  if (commands->commit_is_voice_command(text) && !PreInjectCommandSnapshot::is_lone_ambiguous_spoken_mark(text)) {
    return;
  }
  if (!contains_ambiguous_spoken_punctuation(text) || contains_macro_placeholders(text)) return;
  const InjectionContext context = context_.context_for_commit();
  LocalResolution resolution = resolve_ambiguous_spoken_punctuation(
      text, {.context_before = context.text_before(), .context_after = context.text_after()});
  log_ambiguous_verdicts(reason, resolution.describe());
  merge_ambiguous_command_positions(commit, std::move(resolution.text), resolution.positions());
}

void EnginePreInjectHop::finish_unjudged_candidates(InjectCommit& commit, std::string_view reason) const {
  if (!commands_.load()->voice_commands_enabled()) return;
  const std::u32string text = commit.final_text;
  const std::set<std::int64_t> judged = commit.ambiguous_command_positions;
  bool unjudged = false;
  for (const std::int64_t position : candidate_positions(text)) unjudged = unjudged || !judged.contains(position);
  if (!unjudged || contains_macro_placeholders(text)) return;
  const InjectionContext context = context_.context_for_commit();
  LocalResolution resolution = resolve_ambiguous_spoken_punctuation(
      text, {.context_before = context.text_before(), .context_after = context.text_after(), .already_judged = judged});
  log_ambiguous_verdicts(std::string(reason) + "_backstop", resolution.describe());
  const std::set<std::int64_t> carried =
      resolution.text != text ? remap_command_positions(text, judged, resolution.text) : judged;
  std::set<std::int64_t> all(carried);
  for (const std::int64_t position : resolution.positions()) all.insert(position);
  merge_ambiguous_command_positions(commit, std::move(resolution.text), {all.begin(), all.end()});
}

FormattedText EnginePreInjectHop::resolve_reconcile_ambiguity(const FormattedText& formatted,
                                                              std::u32string_view turn_start_prev_text,
                                                              std::string_view path) const {
  if (!commands_.load()->voice_commands_enabled()) return formatted;
  if (!contains_ambiguous_spoken_punctuation(formatted.text) || contains_macro_placeholders(formatted.text)) {
    return formatted;
  }
  LocalResolution resolution =
      resolve_ambiguous_spoken_punctuation(formatted.text, {.context_before = turn_start_prev_text});
  log_ambiguous_verdicts(path, resolution.describe());
  std::set<std::int64_t> positions = formatted.command_positions;
  if (resolution.text != formatted.text && !positions.empty()) {
    positions = remap_command_positions(formatted.text, positions, resolution.text);
  }
  for (const std::int64_t position : resolution.positions()) positions.insert(position);
  FormattedText out;
  out.text = std::move(resolution.text);
  out.command_positions = std::move(positions);
  return out;
}

void EnginePreInjectHop::merge_ambiguous_command_positions(InjectCommit& commit, std::u32string new_text,
                                                           const std::vector<std::int64_t>& ambiguous_positions) {
  std::set<std::int64_t> valid;
  for (const std::int64_t position : ambiguous_positions) {
    if (position >= 0 && position < static_cast<std::int64_t>(new_text.size())) valid.insert(position);
  }
  // A commit without provenance leaves with the verdicts as its provenance.
  if (!commit.formatted) commit.formatted = FormattedText::from_plain(commit.final_text);
  rewrite_commit_text(commit, std::move(new_text), kMergeStage, valid);
  commit.ambiguous_command_positions = std::move(valid);
}

std::vector<std::int64_t> EnginePreInjectHop::positions_from_json(const base::Json& positions) {
  std::vector<std::int64_t> out;
  if (!positions.is_array()) return out;
  for (const base::Json& value : positions) {
    if (value.is_number_unsigned()) {
      const auto unsigned_value = value.get<std::uint64_t>();
      if (unsigned_value <= static_cast<std::uint64_t>(INT64_MAX)) out.push_back(static_cast<std::int64_t>(unsigned_value));
    } else if (value.is_number_integer()) {
      out.push_back(value.get<std::int64_t>());
    }
  }
  return out;
}

void EnginePreInjectHop::log_ambiguous_verdicts(std::string_view path, std::string_view verdicts) {
  if (verdicts.empty()) return;
  logger().info("[AMBIGUOUS_PUNCT] path={} verdicts={}", path, verdicts);
}

}  // namespace corvane
