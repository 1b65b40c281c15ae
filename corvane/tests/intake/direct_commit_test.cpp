/*
 * Drives a DirectCommitter against fakes and checks both the text it hands over and the order in
 * which it calls its collaborators. The source, the sink and the callbacks append to one shared
 * list of strings, so a single comparison covers the order across all of them. The source also
 * changes its buffer on these calls, which lets a split be followed from the trimmed head through
 * commit and reset to the reseeded tail. Blank text, a refusing sink and an engine hold are
 * covered as well.
 */
#include "corvane/intake/direct_commit.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/utf.h"

namespace corvane {
namespace {

using Split = std::pair<std::u32string, std::u32string>;

// A buffer manager and detector that log what they are asked to do.
struct RecordingSource final : CommitSource {
  std::u32string raw;
  bool at_turn_end = false;
  Split punct_split;  // empty rest: no mark qualifies
  Split word_split;
  // Not owned, and null until the test wires it; the logging methods dereference it unchecked, so
  // it must be set before the committer runs.
  std::vector<std::string>* calls = nullptr;

  std::u32string pending_raw_text() const override { return raw; }
  bool pending_at_turn_end() const override { return at_turn_end; }
  InjectCommit build_commit(std::optional<BoundaryKind> kind) override {
    calls->push_back("build " + base::u32_to_utf8(raw));
    InjectCommit commit;
    commit.final_text = raw;
    // MAX_AGE stands in when no kind is passed. Just text and kind are filled in here; the other
    // fields keep their defaults.
    commit.boundary_kind = kind.value_or(BoundaryKind::MAX_AGE);
    return commit;
  }
  void reset_buffer_and_holds() override {
    calls->push_back("reset");
    // Clears both fields, so a tail has to be seeded after the reset or it would be wiped with the
    // head.
    raw.clear();
    at_turn_end = false;
  }
  Split split_at_last_punctuation(std::u32string_view text) const override {
    // An unset split answers with the whole text as head and an empty rest, the sign that there is
    // nothing to cut off.
    return punct_split.second.empty() ? Split{std::u32string(text), U""} : punct_split;
  }
  Split split_at_word_boundary(std::u32string_view text) const override {
    return word_split.second.empty() ? Split{std::u32string(text), U""} : word_split;
  }
  void prepare_split_commit(std::u32string_view head) override {
    calls->push_back("prepare " + base::u32_to_utf8(head));
    // Narrows the buffer to the head, so the build that follows picks up just those words.
    raw = head;
  }
  void seed_held_back(std::u32string_view held_back, bool ends_turn) override {
    calls->push_back("seed " + base::u32_to_utf8(held_back) + (ends_turn ? " (turn end)" : ""));
    raw = held_back;
    at_turn_end = ends_turn;
  }
  void restamp_starter_hold_for_held_back(std::u32string_view held_back) override {
    calls->push_back("restamp " + base::u32_to_utf8(held_back));
  }
};

struct RecordingSink final : CommitSink {
  std::vector<std::string>* calls = nullptr;
  std::vector<InjectCommit> commits;
  bool refuses = false;
  void accept(InjectCommit commit) override {
    // Logged before the throw, so a refused hand-over still shows in the call order while commits
    // stays empty.
    calls->push_back("sink");
    if (refuses) throw std::runtime_error("commit path gone");
    commits.push_back(std::move(commit));
  }
};

struct Rig {
  std::vector<std::string> calls;
  RecordingSource source;
  RecordingSink sink;
  bool hold_waits = false;
  // Declared after everything it refers to, since members are built in order. The lambdas capture
  // this, so a copied or moved Rig would still call into the old one.
  DirectCommitter committer{source, sink, [this] { calls.push_back("cancel pause"); }, [this] { return hold_waits; }};
  Rig() {
    source.calls = &calls;
    sink.calls = &calls;
  }
};

TEST(DirectCommit, CancelsThePauseDispatchBuildsResetsAndHandsOver) {
  Rig rig;
  rig.source.raw = U"the patient is stable.";
  rig.committer.dispatch_or_commit_direct(BoundaryKind::SENTENCE_END);
  const std::vector<std::string> calls = {"cancel pause", "build the patient is stable.", "sink", "reset"};
  EXPECT_EQ(rig.calls, calls);
  ASSERT_EQ(rig.sink.commits.size(), 1u);
  EXPECT_EQ(rig.sink.commits[0].boundary_kind, BoundaryKind::SENTENCE_END);
  EXPECT_TRUE(rig.sink.commits[0].head_lookahead.empty());
}

// The session's part of a live commit: a held tail goes out before the
// commit is built (so it takes the number first), the stamps before the
// buffer is reset; a blank buffer asks for neither.
TEST(DirectCommit, TheSessionReleasesHeldWordsFirstAndStampsTheBuiltCommit) {
  struct RecordingHooks final : LiveCommitHooks {
    std::vector<std::string>* calls = nullptr;
    void before_live_commit() override { calls->push_back("release held words"); }
    void stamp_live_commit(InjectCommit& commit, std::u32string_view head_lookahead) override {
      calls->push_back("stamp " + base::u32_to_utf8(commit.final_text) + " / " + base::u32_to_utf8(head_lookahead));
    }
  };
  std::vector<std::string> calls;
  RecordingSource source;
  RecordingSink sink;
  RecordingHooks hooks;
  source.calls = sink.calls = hooks.calls = &calls;
  DirectCommitter committer{source, sink, [&] { calls.push_back("cancel pause"); }, {}, &hooks};
  source.raw = U"  ";
  committer.dispatch_or_commit_direct(BoundaryKind::HARD_PAUSE);
  EXPECT_EQ(calls, std::vector<std::string>{"cancel pause"});

  calls.clear();
  source.raw = U"the patient";
  // punct_split is unset, so the cut falls at the word boundary: head "the ", tail "patient".
  source.word_split = {U"the ", U"patient"};
  committer.max_age_dispatch_with_word_split();
  // The buffer is cut before the pause dispatch is cancelled, and the tail is seeded after the
  // reset. The stamp gets the tail as lookahead although it is no longer in the buffer.
  const std::vector<std::string> expected = {"prepare the ", "cancel pause", "release held words", "build the ",
                                             "stamp the  / patient", "sink", "reset", "seed patient",
                                             "restamp patient"};
  EXPECT_EQ(calls, expected);
}

// The commit is handed on before the buffer is emptied and the line
// written: a hand-over that fails keeps the words in the buffer.
TEST(DirectCommit, AFailedHandOverKeepsTheWords) {
  Rig rig;
  rig.sink.refuses = true;
  rig.source.raw = U"the patient is stable.";
  base::log::Capture capture;
  EXPECT_THROW(rig.committer.dispatch_or_commit_direct(BoundaryKind::SENTENCE_END), std::runtime_error);
  EXPECT_EQ(rig.source.raw, U"the patient is stable.");
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"cancel pause", "build the patient is stable.", "sink"}));
  // No line claims a dispatch that did not happen.
  EXPECT_TRUE(capture.messages().empty());

  // The second try needs no refill, because the words never left the buffer.
  rig.sink.refuses = false;
  rig.committer.dispatch_or_commit_direct(BoundaryKind::SENTENCE_END);
  EXPECT_EQ(rig.source.raw, U"");
  ASSERT_EQ(rig.sink.commits.size(), 1u);
  // The fake sets neither an age nor a word count, hence the zeros in the line.
  EXPECT_EQ(capture.messages("corvane.engine"),
            std::vector<std::string>{"Direct commit dispatched " + rig.sink.commits[0].commit_id +
                                     " [buffer_age=0ms, 0 words, boundary=sentence_end]"});
}

TEST(DirectCommit, BlankBufferOnlyCancelsThePauseDispatch) {
  for (const std::u32string raw : {U"", U"  \t "}) {
    Rig rig;
    rig.source.raw = raw;
    rig.committer.dispatch_or_commit_direct(BoundaryKind::COMMA);
    // Adds nothing to the calls: the single cancel expected below comes from the direct call
    // above.
    rig.committer.max_age_dispatch_with_word_split();
    EXPECT_EQ(rig.calls, std::vector<std::string>{"cancel pause"});
    EXPECT_EQ(rig.source.raw, raw);
  }
}

TEST(MaxAgeWordSplit, CommitsTheHeadAndKeepsTheRestPending) {
  struct Case {
    const char* name;
    std::u32string raw;
    bool at_turn_end;
    Split punct;
    Split word;
    std::vector<std::string> calls;
    // The lookahead drops the leading space that the pending tail keeps: " and then" is handed
    // over as "and then".
    std::u32string lookahead;
    std::u32string left;
    std::vector<std::string> lines;
  };
  // The first case offers both splits and expects the mark to win; the second has just a word
  // boundary; the third has neither, so all the text goes and nothing is seeded.
  const Case cases[] = {
      {"at the last mark", U"stable, and then", true, {U"stable,", U" and then"}, {U"stable, and ", U"then"},
       {"prepare stable,", "cancel pause", "build stable,", "sink", "reset", "seed  and then (turn end)",
        "restamp  and then"},
       U"and then", U" and then", {"Max-age punct-split"}},
      {"at the last word boundary", U"the patient is sta", false, {}, {U"the patient is ", U"sta"},
       {"prepare the patient is ", "cancel pause", "build the patient is ", "sink", "reset", "seed sta",
        "restamp sta"},
       U"sta", U"sta", {"Max-age word-split"}},
      {"the whole buffer", U"the patient is stable.", false, {}, {},
       {"cancel pause", "build the patient is stable.", "sink", "reset"}, U"", U"", {}},
  };
  const base::log::Level threshold = base::log::threshold();
  // Lowered so that the split lines are captured too; the old threshold is put back after the
  // loop.
  base::log::set_threshold(base::log::Level::debug);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::log::Capture capture;
    Rig rig;
    rig.source.raw = c.raw;
    rig.source.at_turn_end = c.at_turn_end;
    rig.source.punct_split = c.punct;
    rig.source.word_split = c.word;
    rig.committer.max_age_dispatch_with_word_split();
    EXPECT_EQ(rig.calls, c.calls);
    ASSERT_EQ(rig.sink.commits.size(), 1u);
    EXPECT_EQ(rig.sink.commits[0].boundary_kind, BoundaryKind::MAX_AGE);
    EXPECT_EQ(rig.sink.commits[0].head_lookahead, c.lookahead);
    EXPECT_EQ(rig.source.raw, c.left);
    // The commit's line, then the split's, without the dictated words.
    std::vector<std::string> lines{"Direct commit dispatched " + rig.sink.commits[0].commit_id +
                                   " [buffer_age=0ms, 0 words, boundary=max_age]"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(capture.messages("corvane.engine"), lines);
  }
  base::log::set_threshold(threshold);
}

TEST(MaxAgeWordSplit, AnEngineHoldLeavesTheBufferAlone) {
  Rig rig;
  rig.source.raw = U"select";
  rig.hold_waits = true;
  rig.committer.max_age_dispatch_with_word_split();
  // The hold is asked before anything else happens, so not even the pause dispatch is cancelled.
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_EQ(rig.source.raw, U"select");
}

}  // namespace
}  // namespace corvane
