#pragma once
// What the commit path reads of the voice-command side to decide whether a
// commit is prose a language model may rewrite, or a command, a macro
// trigger or a run of them that bypasses it; and the local rules' view of
// the session. The loop builds one immutable snapshot whenever the command
// processor's switch, the registry, the macro triggers or the colon policy
// change (session start, `commands.configure`), so the inject thread and
// the hop workers never read state the loop is rewriting.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "corvane/commands/registry.h"
#include "corvane/records/colon_mode.h"

namespace corvane {

class PreInjectCommandSnapshot {
 public:
  // Voice commands on (off in literal-transcript and contextual-edit
  // capture). A null registry knows no command. The macro-trigger pattern
  // is compiled here, once per change.
  PreInjectCommandSnapshot(bool voice_commands_enabled, std::shared_ptr<const commands::CommandRegistry> registry,
                           const std::vector<std::string>& macro_triggers, ColonCommandMode colon_mode);

  bool voice_commands_enabled() const { return voice_commands_enabled_; }
  // "standard" or "explicit".
  std::string_view colon_command_mode_value() const { return wire_value(colon_mode_); }

  // A letter, and not only a command, macro trigger or a run of them.
  bool commit_has_prose(std::u32string_view text) const;
  bool commit_bypasses_pre_inject(std::u32string_view text) const;
  bool commit_is_voice_command(std::u32string_view text) const;
  // One command word, and that word is "colon", "period" or "quote".
  static bool is_lone_ambiguous_spoken_mark(std::u32string_view text);
  bool is_command_run(std::u32string_view text) const;
  bool is_macro_trigger_phrase(std::u32string_view text) const;

 private:
  bool voice_commands_enabled_;
  std::shared_ptr<const commands::CommandRegistry> registry_;
  std::vector<std::u32string> macro_triggers_;
  // Each trigger as the command matching words it, joined and lowered.
  std::vector<std::u32string> normalized_macro_triggers_;
  std::shared_ptr<const base::Regex> macro_pattern_;
  ColonCommandMode colon_mode_;
};

}  // namespace corvane
