/*
 * Drives CaretContextSync through its two entry points, with fakes whose public fields show what
 * each call changed. A caret reading goes to the tracker first; then, until a commit has been
 * processed, it replaces the injected tail, and afterwards it is only offered to the tail for
 * terminator absorption. A context sync replaces both the tail and the ring's words. The last test
 * uses the real CaretContextTracker, because the fake's bridge adds nothing to the text. Tests
 * that need debug records lower the shared log threshold and put it back as their last step.
 */
#include "corvane/commit/caret_context_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/records/models.h"

namespace corvane {
namespace {

class FakeTracker : public CaretContextTrackerPort {
 public:
  void update_caret(std::u32string_view before, std::u32string_view after, std::string_view field_key,
                    std::string_view commit_id) override {
    // Throws before anything is stored, so a failed reading leaves no entry in readings.
    if (fail) throw std::runtime_error("tracker lock poisoned");
    readings.push_back({std::u32string(before), std::u32string(after), std::string(field_key), std::string(commit_id)});
  }
  // A fixed answer: "caret" and "sentence_start" in the expected trace line come from here, not
  // from the reading.
  InjectionContext context_for_commit() const override { return InjectionContext({}, {}, "caret", "sentence_start"); }
  void record_injected(std::u32string_view, std::string_view, const InjectedJoin&) override {}
  void record_carried_out(std::u32string_view, std::string_view) override {}
  std::u32string with_bridge(std::u32string_view text) const override { return std::u32string(text); }
  std::vector<CaretContextUpdate> readings;
  bool fail = false;
};

class FakeTail : public InjectedTailPort {
 public:
  bool has_processed_commit() const override { return processed; }
  void absorb_caret_terminator(std::u32string_view before) override { absorbed.emplace_back(before); }
  // Calls the real injected_tail_of, so the cut from 1000 to 600 characters seen below is that
  // function's work.
  void restore_prior_hold_tail(std::u32string_view before) override { tail = injected_tail_of(before); }
  void set_injected_tail(std::u32string value) override { tail = std::move(value); }
  bool processed = false;
  // Starts non-empty so that a tail left alone can be told from one that was emptied.
  std::u32string tail = U"old tail";
  std::vector<std::u32string> absorbed;
};

struct CaretFixture {
  CaretFixture() : sync(tracker, tail, ring, [this] { ++caret_readings; }) { ring.max_words = 5; }
  FakeTracker tracker;
  FakeTail tail;
  ContextRing ring;
  int caret_readings = 0;
  // Declared last, so the members it is handed are built before it and destroyed after it.
  CaretContextSync sync;
};

TEST(CaretContext, AReadingFeedsTheTrackerAndRebasesTheTailBeforeAnyCommit) {
  CaretFixture f;
  // Longer than the 600 characters a tail keeps, so a whole copy would fail the size check.
  const std::u32string before(1000, U'a');
  base::log::Capture capture;
  f.sync.update_caret_context({before, U"after", "", ""});
  ASSERT_EQ(f.tracker.readings.size(), 1u);
  EXPECT_EQ(f.tracker.readings[0].text_after, U"after");
  EXPECT_EQ(f.caret_readings, 1);
  EXPECT_EQ(f.tail.tail.size(), 600u);
  EXPECT_TRUE(f.tail.absorbed.empty());
  EXPECT_EQ(capture.messages("corvane.commit"),
            std::vector<std::string>{"[PRE_INJECT_TRACE] CARET_CONTEXT_UPDATE before_len=1000 after_len=5 "
                                     "source=caret boundary=sentence_start field_key_present=False "
                                     "watermark_present=False"});
}

TEST(CaretContext, AfterACommitOnlyATypedTerminatorIsAbsorbed) {
  CaretFixture f;
  // Switches the reading from replacing the tail to offering its text for absorption; "old tail"
  // must then survive.
  f.tail.processed = true;
  base::log::Capture capture;
  f.sync.update_caret_context({U"Patient stable.", U"", "field-7", "k_1"});
  EXPECT_EQ(f.tail.tail, U"old tail");
  EXPECT_EQ(f.tail.absorbed, std::vector<std::u32string>{U"Patient stable."});
  EXPECT_EQ(f.tracker.readings[0].field_key, "field-7");
  EXPECT_EQ(f.tracker.readings[0].observed_after_commit_id, "k_1");
  const auto lines = capture.messages("corvane.commit");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("field_key_present=True watermark_present=True"), std::string::npos);
  EXPECT_EQ(lines[0].find("Patient"), std::string::npos);  // lengths only, never the text
}

TEST(CaretContext, AFailingReadingIsLoggedAtDebugAndNotRaised) {
  // The failure is recorded at debug level, which the info threshold restored below would hide.
  base::log::set_threshold(base::log::Level::debug);
  CaretFixture f;
  f.tracker.fail = true;
  base::log::Capture capture;
  EXPECT_NO_THROW(f.sync.update_caret_context({U"x", U"y", "", ""}));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::log::Level::debug);
  // rfind from position 0 is a prefix test; the error detail after the line break is left open.
  EXPECT_EQ(records[0].message.rfind("update_caret_context failed\n", 0), 0u);
  // The callback counts only readings the tracker accepted, so it must run after update_caret has
  // returned.
  EXPECT_EQ(f.caret_readings, 0);
  base::log::set_threshold(base::log::Level::info);
}

TEST(CaretContext, ATailSyncReplacesTheTailAndTheRollingWords) {
  base::log::set_threshold(base::log::Level::debug);
  CaretFixture f;
  base::log::Capture capture;
  f.sync.sync_context_tail(U"");
  EXPECT_EQ(f.tail.tail, U"");
  EXPECT_TRUE(f.ring.words.empty());

  // 595 characters plus the 34 added next make 629, so the kept 600 start 29 characters in. The
  // text has eight words, the run of x being the first, and the ring's limit of five leaves
  // "three" to "seven".
  std::u32string long_tail(595, U'x');
  long_tail += U" one two three four five six seven";
  f.sync.sync_context_tail(long_tail);
  EXPECT_EQ(f.tail.tail.size(), 600u);
  EXPECT_EQ(f.tail.tail, long_tail.substr(long_tail.size() - 600));
  EXPECT_EQ(f.ring.words, (std::vector<std::u32string>{U"three", U"four", U"five", U"six", U"seven"}));
  EXPECT_EQ(capture.messages("corvane.commit"),
            (std::vector<std::string>{"Synced engine context tail (chars=0, words=0)",
                                      "Synced engine context tail (chars=600, words=5)"}));
  base::log::set_threshold(base::log::Level::info);
}

// The app reads its tail with the reading it reports just before; what the
// engine sent after the commit that reading names is not typed yet and
// stays after the synced tail.
TEST(CaretContext, ATailSyncKeepsWhatWasSentAfterTheReading) {
  double now = 0;
  CaretContextTracker tracker(std::nullopt, std::nullopt, [&now] { return now; });
  FakeTail tail;
  ContextRing ring;
  CaretContextSync sync(tracker, tail, ring, {});
  sync.update_caret_context({U"BP 130/80.", U"", "f-1", ""});
  tracker.record_carried_out(U"\n", "k_2");
  tracker.record_injected(U"Continue lisinopril 10 mg daily,", "k_3");
  // Naming k_2 retires the line break, which this reading already shows, and leaves only k_3 in
  // the bridge. The sync then appends k_3 directly, with no space after the line break.
  sync.update_caret_context({U"BP 130/80.\n", U"", "f-1", "k_2"});
  sync.sync_context_tail(U"BP 130/80.\n");
  EXPECT_EQ(tail.tail, U"BP 130/80.\nContinue lisinopril 10 mg daily,");
  // A reading that names no commit of the bridge leaves nothing to add.
  sync.update_caret_context({U"Elsewhere", U"", "f-1", ""});
  sync.sync_context_tail(U"Elsewhere");
  EXPECT_EQ(tail.tail, U"Elsewhere");
}

}  // namespace
}  // namespace corvane
