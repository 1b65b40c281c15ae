/*
 * Checks that strip_stt_punct_near_commands drops recogniser punctuation beside command-produced
 * marks and moves the command positions to match. Table rows use a caret notation that parse turns
 * into text and positions, for input and expectation alike.
 */
#include "corvane/format/command_punct.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"

namespace corvane {
namespace {

// "^" marks the next character as command-produced.
struct Marked {
  std::u32string text;
  std::set<std::int64_t> commands;
};

Marked parse(std::string_view marked) {
  Marked out;
  bool command = false;
  for (const char32_t c : base::utf8_to_u32(marked)) {
    // Only a caret that is not itself marked opens a mark, so "^^" yields one command-produced
    // caret; a lone caret at the end vanishes.
    if (c == U'^' && !command) {
      command = true;
      continue;
    }
    // Taken before the push, the size is the index of the coming character with carets left out:
    // "today. ^," becomes "today. ," with position 7.
    if (command) out.commands.insert(static_cast<std::int64_t>(out.text.size()));
    out.text.push_back(c);
    command = false;
  }
  return out;
}

TEST(CommandPunct, Table) {
  struct Row {
    std::string input;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"today. ^,", "today^,"},
      {"today^. ^,", "today^. ^,"},
      {"today ^,", "today ^,"},
      {"done. . ^,", "done. ^,"},
      {"done.\n^,", "done.\n^,"},
      {"Plan^: . Continue", "Plan^: Continue"},
      {"a, ^/ b", "a ^/ b"},
      {"^(, (2 years", "^(2 years"},
      {"ago). ^)", "ago^)"},
      {"^(^(", "^(^("},
      {"( ^(2", "( ^(2"},
      {"^(; [x", "^(; [x"},
      {"^#, 5", "^# 5"},
      {"^# : 5", "^# : 5"},
      {"^#   word", "^#   word"},
      {"x, ^; y. ^: z", "x^; y^: z"},
  };
  for (const Row& row : rows) {
    const Marked in = parse(row.input);
    const Marked want = parse(row.expected);
    const PunctStripped got = strip_stt_punct_near_commands(in.text, in.commands);
    EXPECT_EQ(base::u32_to_utf8(got.text), base::u32_to_utf8(want.text)) << row.input;
    EXPECT_EQ(got.command_positions, want.commands) << row.input;
  }
}

TEST(CommandPunct, PositionsBeyondTheTextStayOnlyWhileNothingChanges) {
  EXPECT_EQ(strip_stt_punct_near_commands(U"today ,", {6, 50}).command_positions, (std::set<std::int64_t>{6, 50}));
  // Losing the period and the space moves the comma from 7 to 5, while 50 points at no character
  // and is dropped.
  const PunctStripped changed = strip_stt_punct_near_commands(U"today. ,", {7, 50});
  EXPECT_EQ(changed.text, U"today,");
  EXPECT_EQ(changed.command_positions, (std::set<std::int64_t>{5}));
}

}  // namespace
}  // namespace corvane
