/*
 * Gathers the engine state that the hop needs into shared snapshots that are const to their
 * readers. The command part can be built alone and is also embedded in the full snapshot, so both
 * take commands and macro triggers from the same place.
 */
#include "corvane/session/engine_pre_inject.h"

#include "base/ascii.h"
#include "corvane/commands/processor.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_mode.h"

namespace corvane {

// Without a command processor the snapshot is built with true as its enabled flag and a null
// registry.
std::shared_ptr<const PreInjectCommandSnapshot> pre_inject_command_snapshot(const Corvane::Impl& impl) {
  const commands::CommandProcessor* processor = impl.text.command_processor.get();
  return std::make_shared<const PreInjectCommandSnapshot>(
      processor ? processor->enabled() : true, processor ? processor->shared_registry() : nullptr,
      impl.recognition.macro_keyterms, impl.text.colon_command_mode);
}

std::shared_ptr<const PreInjectSnapshot> pre_inject_snapshot(const Corvane::Impl& impl,
                                                             std::shared_ptr<PreInjectFormatStats> stats,
                                                             std::int64_t timeout_ms) {
  auto snapshot = std::make_shared<PreInjectSnapshot>();
  snapshot->commands = pre_inject_command_snapshot(impl);
  snapshot->verbatim = impl.text.no_auto_punct_active;
  const std::string label = base::ascii_lower(wire_value(impl.recognition.stt_mode));
  snapshot->stt_mode_label = label.empty() ? "unknown" : label;
  snapshot->sync_slice_stt = impl.recognition.sync_slice_stt;
  // The formatter lives as long as the engine; its dictionary is swapped
  // as a whole, so reading it from a hop worker is safe.
  if (const RegexFormatter* formatter = impl.text.formatter.get()) {
    // A function, not a copy: each call reads the dictionary as it is then, so a swap made after
    // the snapshot was built is still seen. With no formatter the member keeps its default.
    snapshot->dictionary_entries = [formatter] {
      std::vector<DictionaryDisplayEntry> entries;
      for (const PersonalDictDisplayEntry& entry : formatter->personal_dictionary_display_entries()) {
        entries.push_back({entry.raw_replacement, entry.preferred, entry.sentence_start, entry.is_acronym});
      }
      return entries;
    };
  }
  // Null statistics or an empty session id leave the snapshot's own default in place.
  if (stats) snapshot->stats = std::move(stats);
  if (!impl.session.session_id.empty()) snapshot->session_uuid = impl.session.session_id;
  snapshot->timeout_ms = timeout_ms;
  return snapshot;
}

// Does nothing while the engine has no commit side.
void publish_pre_inject_commands(Corvane::Impl& impl) {
  if (impl.commit_side) impl.commit_side->publish_pre_inject();
}

}  // namespace corvane
