// What the request carries besides its target.
#include "app/postedit/background/request_content.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// A fixed present, in microseconds, so that ages in the tests are exact to the millisecond.
constexpr std::int64_t kNowMicros = 1'000'000'000'000;

// Builds a window `ageMs` older than the fixed present; an age of 2001 is recorded 2,001,000
// microseconds before it. The id comes from the start alone, so two windows at the same start
// share one. Command spans count from the window's own text, not from the field.
RecentEditWindow window(std::int64_t start, const Text& text, std::int64_t ageMs,
                        RecentEditSource source = RecentEditSource::dareduzivCommit,
                        List<CommandTextSpan> commands = {}) {
  return RecentEditWindow({.id = U"rew_" + toText(std::to_string(start)),
                           .start = start,
                           .afterText = text,
                           .source = source,
                           .recordedAt = TimePoint::local(kNowMicros - ageMs * 1000),
                           .commandSpans = std::move(commands)});
}

// Start and end delimit the target within the text; the defaults describe a sealed sentence that
// may be applied during speech.
struct ContentRig {
  Text text;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::vector<RecentEditWindow> windows{};
  bool allow = true;
  std::string reason = "sealed_sentence";

  RequestContent build() const {
    const FocusedTextInfo read({.text = text, .isTextField = true});
    ShapedTarget target;
    // The read holds the whole field from offset 0, so local and field offsets are the same
    // numbers here.
    target.localStart = start;
    target.localEnd = end;
    target.rangeStart = start;
    target.rangeEnd = end;
    PostEditCandidate candidate;
    candidate.reason = reason;
    candidate.allowApplyDuringSpeech = allow;
    // Left empty, as are the corrected regions, so the result depends on the text, the target, the
    // candidate and `windows` alone.
    const std::vector<RecentEditWindow> none;
    const std::vector<CorrectedRegion> regions;
    return buildRequestContent({read, target, windows, none, regions, candidate, TimePoint::local(kNowMicros)});
  }
};

TEST(RequestContentTest, AWindowReachingTheEndWithin2000msMakesTheRightEdgeFresh) {
  // The limit is inclusive: 2000 ms still counts as fresh, 2001 ms does not.
  for (const auto& [age, fresh] : {std::pair{2000, true}, std::pair{2001, false}}) {
    ContentRig rig{.text = U"one two three four", .start = 0, .end = 18};
    // The second window starts at 8 and has 10 characters, so it ends at 18, the target's end. The
    // first is old in both rounds, which leaves a settled part in front of the fresh edge.
    rig.windows = {window(0, U"one two ", 9000), window(8, U"three four", age)};
    const RequestContent content = rig.build();
    EXPECT_EQ(content.freshRightEdge, fresh) << age;
    EXPECT_EQ(content.stablePrefix, fresh) << age;
    // Both windows are described whatever their age; only the edge flags depend on it.
    EXPECT_EQ(content.spanMetadata.size(), 2U);
    EXPECT_EQ(content.spanMetadata[1]["offset"], 8);
    EXPECT_EQ(content.spanMetadata[1]["source"], "dareduzivCommit");
  }
}

TEST(RequestContentTest, PlaceholdersCommandsAndTheirHints) {
  // The target leaves out "before " and runs from 7 to the end of the text at 33.
  ContentRig rig{.text = U"before Dear [name], new line done", .start = 7, .end = 33};
  rig.windows = {window(0, U"before Dear [name], ", 9000),
                 window(20, U"new line", 9000, RecentEditSource::voiceCommand,
                        {CommandTextSpan({.start = 0, .end = 8, .trigger = U"new line"})}),
                 window(20, U"new line", 9000, RecentEditSource::voiceCommand,
                        {CommandTextSpan({.start = 0, .end = 8, .trigger = U"new line"})}),
                 window(0, U"before ", 9000)};  // ends at the start: nothing from it
  const RequestContent content = rig.build();
  // The candidate itself allows it, yet the content for this target comes back with it off.
  EXPECT_FALSE(content.allowApplyDuringSpeech);
  ASSERT_EQ(content.protectedSpans.size(), 1U);
  EXPECT_EQ(content.protectedSpans[0].kind, "placeholder");
  // Counted from the target's start: the bracket stands at 12 in the field, and 12 - 7 = 5.
  EXPECT_EQ(content.protectedSpans[0].start, 5);
  ASSERT_EQ(content.commandSpans.size(), 1U);  // the same span twice is one
  // The window starts at 20 and the span covers its characters 0-8, so the surface is field text
  // 20-28.
  EXPECT_EQ(content.commandSpans[0]["surface"], "new line");
  EXPECT_EQ(content.spanMetadata.size(), 1U);  // command windows give none
  EXPECT_EQ(content.structureHints.size(), 18U);
  EXPECT_EQ(content.structureHints["contains_placeholders"], true);
  EXPECT_NE(content.customInstructions.find("Leave placeholder tokens"), std::string::npos);
  EXPECT_NE(content.customInstructions.find("Preserve explicit voice-command spans exactly."), std::string::npos);
}

TEST(RequestContentTest, WithNothingSpecialOnlyTheStandingSentencesAreSent) {
  ContentRig rig{.text = U"The patient is stable.", .start = 0, .end = 22};
  const RequestContent content = rig.build();
  EXPECT_TRUE(content.customInstructions.starts_with("Use span_metadata timing as authoritative. "));
  EXPECT_TRUE(content.customInstructions.ends_with("otherwise prefer no change. Keep slash formatting tight with no "
                                                   "spaces around '/' when the underlying tokens stay the same."));
  // The target starts at 0, so no text lies before it.
  EXPECT_EQ(content.contextBefore, U"");
  EXPECT_EQ(content.structureHints["sealed_target"], true);
}

// A tail is unfinished when a bracket or a double quote is opened and not closed. A closing
// bracket without its opener does not count, nor does empty text.
TEST(RequestContentTest, UnfinishedDelimiterTails) {
  EXPECT_TRUE(hasUnfinishedDelimiterTail(U"the result ("));
  EXPECT_TRUE(hasUnfinishedDelimiterTail(U"he said \"stop"));
  // An apostrophe inside a word must not be taken for an opening quote.
  EXPECT_FALSE(hasUnfinishedDelimiterTail(U"the patient's chart"));
  EXPECT_FALSE(hasUnfinishedDelimiterTail(U"nothing open) here"));
  EXPECT_FALSE(hasUnfinishedDelimiterTail(U""));
}

}  // namespace
}  // namespace app
