#pragma once
// The phrase tables the engine registers on the provider client before it
// streams. Each setter replaces one table whole; no reset clears them.
#include <span>
#include <string>
#include <vector>

#include "corvane/stt/assembly/command_holdback.h"
#include "corvane/stt/assembly/command_words.h"
#include "corvane/stt/assembly/transcript_hygiene.h"

namespace corvane::assembly {

struct AssemblyWordTables {
  CommandPhraseTable command_phrases = {};
  std::vector<CommandPhrase> parameterized_starters = {};
  NewlineCommandTable newline = {};
  // Model-formatted command triggers, more words first.
  std::vector<CommandPhrase> dedup_cmd_phrases = {};

  void set_command_phrases(std::span<const std::u32string> phrases);
  void set_parameterized_starters(std::span<const std::u32string> phrases);
  void set_newline_command_phrases(std::span<const std::u32string> phrases);
  void set_dedup_command_vocab(std::span<const std::u32string> phrases);

  CommandHoldTables hold_tables() const { return {command_phrases, parameterized_starters, newline}; }
};

}  // namespace corvane::assembly
