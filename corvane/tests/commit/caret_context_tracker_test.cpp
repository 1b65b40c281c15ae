// The caret context tracker on a fake clock: readings, the bridge of
// injections, watermarks, staleness and the boundary classes.
#include "corvane/commit/caret_context.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace corvane {
namespace {

// The tracker reads its time from now, so a test ages readings and entries by assigning that
// field. The clock lambda holds this, so a copied fixture would still read the first one's time.
struct TrackerFixture {
  double now = 0;
  CaretContextTracker tracker{std::nullopt, std::nullopt, [this] { return now; }};

  InjectionContext context() const { return tracker.context_for_commit(); }
};

InjectionContext ctx(std::u32string before, std::u32string after, std::string source, std::string_view boundary) {
  return InjectionContext(std::move(before), std::move(after), std::move(source), std::string(boundary));
}

TEST(CaretContextTracker, NothingIsKnownBeforeAReading) {
  TrackerFixture f;
  EXPECT_EQ(f.context(), InjectionContext());
  // With no reading to attach to, the text is not bridged and the context stays at its default.
  f.tracker.record_injected(U"Before any reading.", "k_0");
  EXPECT_EQ(f.context(), InjectionContext());
  // The last injection was noted: a reading ending in it is our own tail.
  f.tracker.update_caret(U"Before any reading.", U"", "", "");
  EXPECT_EQ(f.context().boundary(), BOUNDARY_OWN_TAIL);
}

TEST(CaretContextTracker, AReadingIsFreshForThirtySeconds) {
  TrackerFixture f;
  f.tracker.update_caret(U"Plan:", U"", "", "");
  // The limit is inclusive: an age of exactly 30 seconds still counts as fresh, and 30.001 does
  // not.
  f.now = 30.0;
  EXPECT_EQ(f.context(), ctx(U"Plan:", U"", "caret", BOUNDARY_AMBIGUOUS));
  f.now = 30.001;
  EXPECT_EQ(f.context(), InjectionContext());
  // Age is counted from the latest reading: one taken at 29 is 30 seconds old at 59, so it is
  // still usable.
  f.now = 29;
  f.tracker.update_caret(U"Plan:", U"", "", "");
  f.now = 59;
  EXPECT_EQ(f.context().source(), "caret");
}

TEST(CaretContextTracker, ABlankReadingIsACaretReadingWithNoBoundary) {
  TrackerFixture f;
  // An empty reading is not the same as no reading: the source is "caret", whereas the default
  // context stands for nothing known.
  f.tracker.update_caret(U"", U"", "f-1", "");
  EXPECT_EQ(f.context(), ctx(U"", U"", "caret", BOUNDARY_UNKNOWN));
  f.tracker.update_caret(U" \n", U"\t", "f-1", "");
  EXPECT_EQ(f.context(), ctx(U" \n", U"\t", "caret", BOUNDARY_UNKNOWN));
}

TEST(CaretContextTracker, WatermarksRetireWhatTheReadingShows) {
  TrackerFixture f;
  f.tracker.update_caret(U"The plan is", U"", "f-1", "");
  f.tracker.record_injected(U"to rest.", "c1");
  // The bridge supplies the space between "is" and "to", and the source is "mixed" as long as
  // bridged text is part of the context.
  EXPECT_EQ(f.context(), ctx(U"The plan is to rest.", U"", "mixed", BOUNDARY_OWN_TAIL));
  // The reading already contains "to rest.", so c1 has to leave the bridge or the words would
  // appear twice.
  f.tracker.update_caret(U"The plan is to rest.", U"", "f-1", "c1");
  EXPECT_EQ(f.context(), ctx(U"The plan is to rest.", U"", "caret", BOUNDARY_OWN_TAIL));

  f.tracker.record_injected(U"one", "c1");
  f.tracker.record_injected(U"two", "c2");
  f.tracker.record_injected(U"three", "c3");
  // Retirement goes by order, not by id alone: naming c2 also removes "one", recorded before it,
  // and leaves "three".
  f.tracker.update_caret(U"Seen", U"", "f-1", "c2");
  EXPECT_EQ(f.context(), ctx(U"Seen three", U"", "mixed", BOUNDARY_OWN_TAIL));
  // The same reading repeated with no watermark or the acknowledged one
  // leaves the bridge alone; one never recorded empties it.
  f.tracker.update_caret(U"Seen", U"", "f-1", "");
  f.tracker.update_caret(U"Seen", U"", "f-1", "c2");
  EXPECT_EQ(f.context().text_before(), U"Seen three");
  f.tracker.update_caret(U"Seen", U"", "f-1", "k_unknown");
  EXPECT_EQ(f.context(), ctx(U"Seen", U"", "caret", BOUNDARY_AMBIGUOUS));
}

// A command the app carries out bridges what it leaves typed, so that a
// commit formatted before the app's next reading starts its line; a
// reading that names the command keeps what was sent after it.
TEST(CaretContextTracker, ACarriedOutCommandBridgesItsEffectNotItsWords) {
  TrackerFixture f;
  f.tracker.update_caret(U"BP 130/80", U"", "f-1", "");
  // The flush join puts the period straight after "80"; a default join would have given "80 .".
  f.tracker.record_injected(U".", "c1", InjectedJoin{.flush = true});
  f.tracker.record_carried_out(U"\n", "c2");
  EXPECT_EQ(f.context(), ctx(U"BP 130/80.\n", U"", "mixed", BOUNDARY_AMBIGUOUS));
  f.tracker.record_injected(U"Continue lisinopril,", "c3");
  // A command that leaves nothing typed adds neither text nor a space.
  f.tracker.record_carried_out(U"", "c4");
  EXPECT_EQ(f.context().text_before(), U"BP 130/80.\nContinue lisinopril,");
  f.tracker.update_caret(U"BP 130/80.\n", U"", "f-1", "c2");
  // c3 follows the line break without a space. The boundary is ambiguous although the text ends in
  // the words of c3, with the command c4 recorded after them.
  EXPECT_EQ(f.context(), ctx(U"BP 130/80.\nContinue lisinopril,", U"", "mixed", BOUNDARY_AMBIGUOUS));
  // Before any reading nothing is bridged.
  TrackerFixture fresh;
  fresh.tracker.record_carried_out(U"\n", "c1");
  EXPECT_EQ(fresh.context(), InjectionContext());
}

TEST(CaretContextTracker, AMovedCaretWithoutAWatermarkRebasesTheBridge) {
  TrackerFixture f;
  f.tracker.update_caret(U"Seen", U"", "f-1", "");
  f.tracker.record_injected(U"more", "c1");
  // The text differs from the last reading and no commit is named, so "more" cannot be placed and
  // is dropped; the new reading stands alone.
  f.tracker.update_caret(U"Elsewhere", U"", "f-1", "");
  EXPECT_EQ(f.context(), ctx(U"Elsewhere", U"", "caret", BOUNDARY_AMBIGUOUS));
}

TEST(CaretContextTracker, CrlfAndLfReadingsAreTheSameSnapshot) {
  EXPECT_TRUE(same_caret_text(U"a\r\nb", U"a\nb"));
  // Only the pair CR LF counts as a line feed; a lone CR is a different text.
  EXPECT_FALSE(same_caret_text(U"a\rb", U"a\nb"));
  TrackerFixture f;
  f.tracker.update_caret(U"Plan:\r\nrest", U"", "f-1", "");
  f.tracker.record_injected(U"today", "c1");
  // This counts as the same snapshot, so "today" stays bridged, but the stored text becomes the
  // newer LF form.
  f.tracker.update_caret(U"Plan:\nrest", U"", "f-1", "");
  EXPECT_EQ(f.context().text_before(), U"Plan:\nrest today");
}

TEST(CaretContextTracker, AnotherFieldDropsTheBridgeAndTheLastInjection) {
  TrackerFixture f;
  f.tracker.update_caret(U"Note", U"", "f-1", "");
  f.tracker.record_injected(U"Note", "c1");
  // An empty field key is not taken as a change of field, so the last injection is still known and
  // the text counts as our own tail.
  f.tracker.update_caret(U"Note", U"", "", "");
  EXPECT_EQ(f.context().boundary(), BOUNDARY_OWN_TAIL);
  // The same text under another key is ambiguous, because "Note" was injected into f-1 and says
  // nothing about f-2.
  f.tracker.update_caret(U"Note", U"", "f-2", "c1");
  EXPECT_EQ(f.context(), ctx(U"Note", U"", "caret", BOUNDARY_AMBIGUOUS));
}

TEST(CaretContextTracker, BoundaryClasses) {
  struct Case {
    std::u32string before;
    std::u32string after;
    std::u32string last;
    std::string_view boundary;
  };
  // Blank text on both sides gives unknown whatever was last injected, and text after the caret
  // rules out own tail even on an exact match. The comparison ignores case and runs of blanks, and
  // agreement on the last six words is enough: "x" against "zero" in front of them does not
  // matter.
  const Case cases[] = {
      {U" ", U"\n", U"x", BOUNDARY_UNKNOWN},
      {U"anything", U" more", U"anything", BOUNDARY_AMBIGUOUS},
      {U"typed by hand", U"", U"", BOUNDARY_AMBIGUOUS},
      {U"blood pressure   is STABLE.", U"", U"Blood pressure is stable.", BOUNDARY_OWN_TAIL},
      {U"x one two three four five six", U"", U"zero one two three four five six", BOUNDARY_OWN_TAIL},
      {U"someone else wrote this", U"", U"Blood pressure is stable.", BOUNDARY_AMBIGUOUS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_boundary(c.before, c.after, c.last), c.boundary) << base::u32_to_utf8(c.before);
  }
}

TEST(CaretContextTracker, TheBridgeKeepsTheNewestEntriesAndSkipsStaleOnes) {
  TrackerFixture f;
  f.tracker.update_caret(U"Start", U"", "f-1", "");
  // One more than the 32 entries the bridge holds, so w0 falls out and the expected text starts at
  // w1. Entries need no commit id.
  for (int i = 0; i < 33; ++i) f.tracker.record_injected(base::utf8_to_u32("w" + std::to_string(i)), "");
  std::u32string expected = U"Start";
  for (int i = 1; i < 33; ++i) expected += base::utf8_to_u32(" w" + std::to_string(i));
  EXPECT_EQ(f.context().text_before(), expected);

  TrackerFixture g;
  g.tracker.update_caret(U"Start", U"", "f-1", "");
  g.tracker.record_injected(U"old", "c1");
  g.now = 20;
  // Repeating the reading renews its own age without touching the bridge. At 31 the reading and
  // "new" are 11 seconds old, while "old" is 31 and is skipped.
  g.tracker.update_caret(U"Start", U"", "f-1", "");
  g.tracker.record_injected(U"new", "c2");
  g.now = 31;
  EXPECT_EQ(g.context(), ctx(U"Start new", U"", "mixed", BOUNDARY_OWN_TAIL));
}

// Each entry is bridged as the app typed it, never joined with a space it
// does not hold.
TEST(CaretContextTracker, BackDeletesAndFlushJoinsAreReplayed) {
  struct Case {
    const char* name;
    InjectedJoin join;
    std::u32string expected;
  };
  // The join holds a count, a mark and the flush flag. With mark "." the final period is deleted;
  // with ";" nothing is, because the text does not end in it. An empty mark deletes whatever is
  // there: two characters take "e." and leave "stabl". The default join deletes nothing and puts a
  // space before the comma.
  const Case cases[] = {
      {"targeted delete, flush", {1, U".", true}, U"Blood pressure is stable, and he"},
      {"targeted delete whose mark is not there", {1, U";", true}, U"Blood pressure is stable., and he"},
      {"blind delete over a blank", {2, U"", true}, U"Blood pressure is stabl, and he"},
      {"kept space", {}, U"Blood pressure is stable. , and he"},
  };
  for (const Case& c : cases) {
    TrackerFixture f;
    f.tracker.update_caret(U"Blood pressure is stable.", U"", "f-1", "");
    f.tracker.record_injected(U", and he", "c1", c.join);
    EXPECT_EQ(f.context().text_before(), c.expected) << c.name;
  }
}

TEST(CaretContextTracker, ANewHoldKeepsTheReadingOnScreen) {
  TrackerFixture f;
  f.tracker.update_caret(U"Plan: rest.", U"", "f-1", "");
  f.tracker.record_injected(U"Fluids.", "c1");
  // Empties the bridge but keeps the reading, so "Fluids." goes and "Plan: rest." stays; clear()
  // below forgets the reading too.
  f.tracker.clear_session_injections();
  EXPECT_EQ(f.context(), ctx(U"Plan: rest.", U"", "caret", BOUNDARY_AMBIGUOUS));
  f.tracker.clear();
  EXPECT_EQ(f.context(), InjectionContext());
}

TEST(CaretContextTracker, WordLimitsClipReadingsAndContexts) {
  double now = 0;
  // Two words are kept before the caret and one after it.
  CaretContextTracker narrow(2, 1, [&] { return now; });
  narrow.update_caret(U"one two three", U" four five", "", "");
  narrow.record_injected(U"six", "");
  // The limit also applies after bridging: "two three" plus "six" is cut again to "three six". The
  // space in front of "four" survives the cut, and the text after the caret makes the boundary
  // ambiguous.
  EXPECT_EQ(narrow.context_for_commit(), ctx(U"three six", U" four", "mixed", BOUNDARY_AMBIGUOUS));
  // Limits of zero hide the text but not the fact of a reading, so the source is still "caret".
  CaretContextTracker none(0, 0, [&] { return now; });
  none.update_caret(U"one", U"two", "", "");
  EXPECT_EQ(none.context_for_commit(), ctx(U"", U"", "caret", BOUNDARY_UNKNOWN));
}

}  // namespace
}  // namespace corvane
