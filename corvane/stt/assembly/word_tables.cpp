#include "corvane/stt/assembly/word_tables.h"

#include "corvane/stt/assembly/anchoring_fallback.h"

namespace corvane::assembly {

void AssemblyWordTables::set_command_phrases(std::span<const std::u32string> phrases) {
  command_phrases = CommandPhraseTable::build(phrases);
}

void AssemblyWordTables::set_parameterized_starters(std::span<const std::u32string> phrases) {
  parameterized_starters = build_parameterized_starters(phrases);
}

void AssemblyWordTables::set_newline_command_phrases(std::span<const std::u32string> phrases) {
  newline = NewlineCommandTable::build(phrases);
}

void AssemblyWordTables::set_dedup_command_vocab(std::span<const std::u32string> phrases) {
  dedup_cmd_phrases = build_dedup_command_vocab(phrases);
}

}  // namespace corvane::assembly
