// Finding the dispatched target again in the live field, and placing the
// reply's edits where the model's text now stands.
#include "app/postedit/background/contiguity.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

FocusedTextInfo read(const Text& text) { return FocusedTextInfo({.text = text, .isTextField = true}); }

DocumentPostEditSpan span(std::int64_t start, std::int64_t end, const Text& replacement) {
  return DocumentPostEditSpan({.start = start, .end = end, .replacementText = replacement});
}

class ContiguityTest : public PostEditRig {
 protected:
  std::optional<TargetContiguity> check(const Text& live, std::int64_t start, std::int64_t end, const Text& target,
                                        std::int64_t boundary = 0) {
    info = read(live);
    return checkTargetContiguity(*scheduler, *info, boundary, end, start,
                                 {.dispatchId = "bpe_1_1", .targetText = target, .targetRevision = "cand"});
  }
  // The field after the mapped edits are written, last first.
  Text applied(const Text& live, const TargetContiguity& found, const Text& target,
               const std::vector<DocumentPostEditSpan>& edits) {
    std::vector<LiveEdit> placed = mapEditsToLive(*scheduler, found, *info, target, edits);
    Text out = live;
    std::sort(placed.begin(), placed.end(), [](const LiveEdit& a, const LiveEdit& b) { return a.start > b.start; });
    for (const LiveEdit& edit : placed) {
      EXPECT_EQ(out.substr(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start)),
                edit.expected);
      out.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                  edit.replacement);
    }
    return out;
  }
  std::optional<FocusedTextInfo> info;
};

TEST_F(ContiguityTest, BrowserNormalisationsAreAcceptedInPlace) {
  const Text target = U"Hello world, it occured.";
  struct Case {
    const char* name;
    Text live;
    std::optional<ContiguityMatch> match;
    std::string counter;
  };
  const Case cases[] = {
      {"equal", target, ContiguityMatch::exact, ""},
      {"two spaces", U"Hello  world, it occured.", ContiguityMatch::whitespace,
       "contiguity_accepted_after_browser_normalization"},
      {"no-break space", U"Hello\u00A0world, it occured.", ContiguityMatch::whitespace,
       "contiguity_accepted_after_browser_normalization"},
      {"zero-width space in a word", U"Hel\u200Blo world, it occured.", ContiguityMatch::whitespace,
       "contiguity_accepted_after_browser_normalization"},
      // A leading run collapses to one space: equal only once trimmed.
      {"leading space", U" Hello world, it occured.", ContiguityMatch::edgeWhitespace,
       "contiguity_accepted_after_browser_edge_whitespace"},
      {"case and punctuation", U"hello world it occured", ContiguityMatch::semanticTokens,
       "contiguity_accepted_after_browser_semantic_tokens"},
      {"another word", U"Hello there, it occured.", std::nullopt, "dropped_stale_noncontiguous_target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler = makeScheduler();
    const auto found = check(c.live, 0, static_cast<std::int64_t>(c.live.size()), target);
    ASSERT_EQ(found.has_value(), c.match.has_value());
    if (found) {
      EXPECT_EQ(found->match, *c.match);
    }
    if (!c.counter.empty()) {
      EXPECT_EQ(count(c.counter), 1);
    }
  }
}

TEST_F(ContiguityTest, RightEdgeDriftPastTheLastEditIsAccepted) {
  const Text target = U"The patient denies any pains.";  // 29
  const Text live = U"The patient denies any chest";     // differs from 23
  ASSERT_EQ(firstDifference(live, target), 23);
  const auto accepted = check(live, 0, 28, target, 23);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->match, ContiguityMatch::rightEdgeDrift);
  scheduler = makeScheduler();
  EXPECT_FALSE(check(live, 0, 28, target, 25));  // an edit reaches past the difference
}

TEST_F(ContiguityTest, AMovedTargetIsReanchoredOnceAndAmbiguityDiscards) {
  const Text target = U"occured twice";
  const Text moved = Text(10, U'x') + U" " + target + U" tail";
  const auto found = check(moved, 0, 13, target);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->reanchored);
  EXPECT_EQ(found->match, ContiguityMatch::reanchoredExact);
  EXPECT_EQ(found->start, 11);
  EXPECT_EQ(found->liveEnd, 24);

  // CR LF in the snapshot, a lone LF now: only the normalised search finds it.
  scheduler = makeScheduler();
  const Text crlf = U"line one\r\nline two";
  const Text lf = Text(10, U'y') + U"line one\nline two";
  const auto normalised = check(lf, 0, 18, crlf);
  ASSERT_TRUE(normalised);
  EXPECT_EQ(normalised->match, ContiguityMatch::reanchoredNormalized);
  EXPECT_EQ(normalised->start, 10);
  EXPECT_EQ(normalised->end, 27);

  // Five before and five after the old start: no guess.
  scheduler = makeScheduler();
  write(0, U"Some words. ", 10s);
  scheduler->bumpWorkVersion();
  const Text twice = U"xxxwordxxxxxxwordxxx";  // "word" at 3 and 13
  EXPECT_FALSE(check(twice, 8, 12, U"word", 4));
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains("cand"));
  ASSERT_TRUE(scheduler->scheduledDueAt());
  EXPECT_EQ(*scheduler->scheduledDueAt() - clock.monotonicNow(), 500ms);
}

TEST_F(ContiguityTest, LinesCarryPositionsCodePointsAndShapesButNoFieldText) {
  const Text target = U"Patient Jones has diabetes";
  const Text live = U"Patient\u00A0Smith has diabetes";
  EXPECT_FALSE(check(live, 0, 26, target));
  ASSERT_FALSE(warnings.empty());
  for (const std::string& line : warnings) {
    EXPECT_EQ(line.find("Jones"), std::string::npos) << line;
    EXPECT_EQ(line.find("Smith"), std::string::npos) << line;
    EXPECT_EQ(line.find("diabetes"), std::string::npos) << line;
  }
  // The discard is one line: the positions, the code units, then the
  // texts by their shapes.
  EXPECT_NE(warnings.back().find("firstDiffPos=7, liveCodeUnit=0xa0, snapshotCodeUnit=0x20, "
                                 "snapshot=\"\u203926 chars\u203a\", live=\"\u203926 chars\u203a\", "
                                 "nearby=\"\u203926 chars\u203a\")"),
            std::string::npos)
      << warnings.back();
  const auto textsAtDebug = [this] {
    return std::count_if(debugLines.begin(), debugLines.end(),
                         [](const std::string& line) { return line.find("snapshot=") != std::string::npos; });
  };
  EXPECT_EQ(textsAtDebug(), 0);

  // A re-anchor names the texts' shapes in its own line.
  warnings.clear();
  debugLines.clear();
  scheduler = makeScheduler();
  const Text moved = Text(10, U'x') + U" " + target + U" tail";
  ASSERT_TRUE(check(moved, 0, 26, target));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Reanchored background post-edit target before apply (dispatchId=bpe_1_1, distance=11, exact=true, old=0-26, "
            "new=11-37, snapshot=\"\u203926 chars\u203a\", live=\"\u203926 chars\u203a\")");
  EXPECT_EQ(textsAtDebug(), 0);
}

TEST_F(ContiguityTest, EditsFollowTheLiveTextThroughNormalisation) {
  const Text target = U"It occured today and it hurt.";
  const std::vector<DocumentPostEditSpan> fix = {span(3, 10, U"occurred")};
  struct Case {
    const char* name;
    Text live;
    std::vector<DocumentPostEditSpan> edits;
    Text expected;
    std::int64_t unmapped;
  };
  const Case cases[] = {
      {"equal", target, fix, U"It occurred today and it hurt.", 0},
      // Two spaces before the edit: the word itself changes, not the
      // character before it.
      {"two spaces before", U"It  occured today and it hurt.", fix, U"It  occurred today and it hurt.", 0},
      {"a comma before", U"It, occured today and it hurt.", fix, U"It, occurred today and it hurt.", 0},
      // The user's comma inside the edit: dropped, the text stays.
      {"a comma inside", U"It occured, today and it hurt.", {span(3, 16, U"occurred today")},
       U"It occured, today and it hurt.", 1},
      {"a case change inside", U"It Occured today and it hurt.", fix, U"It Occured today and it hurt.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler = makeScheduler();
    const auto found = check(c.live, 0, static_cast<std::int64_t>(c.live.size()), target);
    ASSERT_TRUE(found);
    EXPECT_EQ(applied(c.live, *found, target, c.edits), c.expected);
    EXPECT_EQ(count("edit_unmapped_after_normalization"), c.unmapped);
  }
}

TEST_F(ContiguityTest, EditsOfAReanchoredTargetLandAtItsNewPlace) {
  const Text target = U"it occured";
  const Text live = U"typed text it occured";
  const auto found = check(live, 0, 10, target);
  ASSERT_TRUE(found);
  EXPECT_EQ(applied(live, *found, target, {span(3, 10, U"occurred")}), U"typed text it occurred");
}

TEST(ContiguityNormalisersTest, TheHelpersFollowTheirRules) {
  EXPECT_EQ(collapseWhitespaceRuns(U"  a\r\n\tb\u200B c "), U" a b c ");
  EXPECT_EQ(semanticTokenKey(U" Hello, World! it's \u2014 caf\u00E9 "), U"hello world it's caf\u00E9");
  EXPECT_EQ(firstDifference(U"abc", U"abc"), std::nullopt);
  EXPECT_EQ(firstDifference(U"abc", U"ab"), 2);
  const NormalizedSearchText mapped = normalizeWithOffsetMap(U"a\r\nb\u200Bc");
  EXPECT_EQ(mapped.text, U"a bc");
  EXPECT_EQ(mapped.offsets, (std::vector<std::int64_t>{0, 1, 3, 4, 6}));
  EXPECT_EQ(maxReplyEditEnd({span(1, 4, U""), span(0, 9, U"")}), 9);
}

}  // namespace
}  // namespace app::test
