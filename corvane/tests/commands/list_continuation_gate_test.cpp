#include "corvane/commands/list_continuation_gate.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/list_context.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// The text before the caret, as the app last reported it; counts its reads.
struct FakeCaret {
  std::u32string text_before;
  int reads = 0;

  ListContinuationGate::CaretTextBefore source() {
    return [this] {
      ++reads;
      return text_before;
    };
  }
};

TEST(ListContinuationGate, AnActiveTrackerAnswersWithoutReadingTheCaret) {
  ListStateTracker tracker;
  tracker.process_action(ListAction::START_NUMBERED);
  FakeCaret caret{U"The patient is stable."};
  ListContinuationGate gate(tracker, caret.source());
  EXPECT_TRUE(gate.is_active());
  EXPECT_EQ(caret.reads, 0);
}

TEST(ListContinuationGate, AnIdleTrackerFollowsTheListAtTheCaret) {
  struct Row {
    std::string text_before;
    bool allowed;
    ListSnapshot after;
    // The prefix of a plain next item afterwards.
    std::u32string next_prefix;
  };
  const std::vector<Row> rows = {
      {"Medications:\n1. Aspirin\n2. Lisinopril\n3. Atorvastatin", true, {ListStyle::NUMBERED, true, 3}, U"4. "},
      {"\u2022 Metformin", true, {ListStyle::BULLET_DOT, true, 1}, U"\u2022 "},
      {"- Lisinopril\n", true, {ListStyle::BULLET_DASH, true, 1}, U"- "},
      {"The next item on their plan is rest.", false, {ListStyle::NUMBERED, false, 0}, U"1. "},
      {"", false, {ListStyle::NUMBERED, false, 0}, U"1. "},
      {"3. Atorvastatin\n\n", false, {ListStyle::NUMBERED, false, 0}, U"1. "},
  };
  for (const Row& row : rows) {
    ListStateTracker tracker;
    FakeCaret caret{utf8_to_u32(row.text_before)};
    ListContinuationGate gate(tracker, caret.source());
    EXPECT_EQ(gate.is_active(), row.allowed) << row.text_before;
    EXPECT_EQ(caret.reads, 1) << row.text_before;
    EXPECT_EQ(tracker.snapshot(), row.after) << row.text_before;
    EXPECT_FALSE(tracker.pending_prefix()) << row.text_before;
    tracker.process_action(ListAction::NEXT);
    EXPECT_EQ(u32_to_utf8(tracker.consume_prefix()), u32_to_utf8(row.next_prefix)) << row.text_before;
  }
}

TEST(ListContinuationGate, SeedsOncePerIdlePeriod) {
  ListStateTracker tracker;
  FakeCaret caret{U"3. Atorvastatin"};
  ListContinuationGate gate(tracker, caret.source());
  const auto allowed = gate.predicate();
  EXPECT_TRUE(allowed());
  tracker.process_action(ListAction::NEXT);
  EXPECT_EQ(tracker.consume_prefix(), U"4. ");
  // Later checks answer from the tracker, which the caret no longer moves.
  caret.text_before = U"7. Metformin";
  EXPECT_TRUE(allowed());
  EXPECT_EQ(caret.reads, 1);
  EXPECT_EQ(tracker.snapshot(), (ListSnapshot{ListStyle::NUMBERED, true, 4}));

  // A reset (a new session) makes the next check read the document again.
  tracker.reset();
  EXPECT_TRUE(allowed());
  EXPECT_EQ(caret.reads, 2);
  EXPECT_EQ(tracker.snapshot(), (ListSnapshot{ListStyle::NUMBERED, true, 7}));
}

TEST(ListContinuationGate, NeedsACaretSource) {
  ListStateTracker tracker;
  EXPECT_THROW(ListContinuationGate(tracker, nullptr), std::invalid_argument);
}

// The lines of `text` without its sentinels, trimmed and lower-cased, so
// that only the list commands' line breaks and the spoken words count.
std::vector<std::string> lines_of(std::u32string_view text) {
  std::vector<std::string> lines;
  const std::u32string plain = strip_sentinels(text);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = plain.find(U'\n', start);
    const std::u32string_view line = std::u32string_view(plain).substr(start, end - start);
    lines.push_back(u32_to_utf8(base::unicode::to_lower(base::unicode::strip(line))));
    if (end == std::u32string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The gate over the real formatter and the built-in command table, with the
// list commands applied as the commit path applies the staged ones.
class GatedFormatting : public ::testing::Test {
 protected:
  GatedFormatting()
      : gate_(tracker_, caret_.source()),
        formatter_(std::make_shared<const commands::CommandProcessor>(
            std::make_shared<const commands::CommandRegistry>(), gate_.predicate())) {}

  // The prefix each list command of `spoken` leaves, in spoken order.
  std::vector<std::u32string> dictate(std::u32string_view spoken) {
    const FormattedText formatted = formatter_.format_tagged(spoken);
    last_text_ = formatted.text;
    std::vector<std::u32string> prefixes;
    for (const ListCommand& command : detect_commands(formatted.text)) {
      continue_visible_list_on_next(tracker_, caret_.text_before, command);
      tracker_.process_command(command);
      prefixes.push_back(tracker_.consume_prefix());
    }
    return prefixes;
  }

  ListStateTracker tracker_;
  FakeCaret caret_;
  ListContinuationGate gate_;
  RegexFormatter formatter_;
  std::u32string last_text_;
};

TEST_F(GatedFormatting, OneBufferStartsAListAndContinuesIt) {
  EXPECT_EQ(dictate(U"start numbered list aspirin next item statin"), (std::vector<std::u32string>{U"1. ", U"2. "}));
  EXPECT_EQ(detect_actions(last_text_), (std::vector<ListAction>{ListAction::START_NUMBERED, ListAction::NEXT}));
  EXPECT_EQ(lines_of(last_text_), (std::vector<std::string>{"", "aspirin", "statin"}));
  // The caret was in prose: the continuation rode on the start before it.
  EXPECT_EQ(caret_.reads, 0);
}

TEST_F(GatedFormatting, ANextItemContinuesTheListAtTheCaret) {
  caret_.text_before = U"Medications:\n1. Aspirin\n2. Lisinopril\n3. Atorvastatin";
  EXPECT_EQ(dictate(U"next item metformin"), (std::vector<std::u32string>{U"4. "}));
  EXPECT_EQ(lines_of(last_text_), (std::vector<std::string>{"", "metformin"}));
}

TEST_F(GatedFormatting, ANextItemInProseStaysLiteral) {
  caret_.text_before = U"Assessment: stable.";
  EXPECT_TRUE(dictate(U"the next item on their plan is rest").empty());
  EXPECT_EQ(lines_of(last_text_), (std::vector<std::string>{"the next item on their plan is rest"}));
  EXPECT_FALSE(tracker_.is_active());
  EXPECT_GE(caret_.reads, 1);

  // Once the app reports a caret inside a numbered list, the same words
  // render as the next item.
  caret_.text_before = U"1. Aspirin\n2. Lisinopril\n";
  EXPECT_EQ(dictate(U"next item rest"), (std::vector<std::u32string>{U"3. "}));
}

TEST_F(GatedFormatting, AnExplicitNextNumberNeverReadsTheCaret) {
  caret_.text_before = U"Assessment: stable.";
  EXPECT_EQ(dictate(U"next number three rest"), (std::vector<std::u32string>{U"3. "}));
  EXPECT_EQ(caret_.reads, 0);
}

}  // namespace
}  // namespace corvane
