/*
 * Pins down the audit trail of spellcheck runs, from one commit and its outcome to the JSON row
 * that is listed. build_entry combines an InjectCommit with the outcome, to_dict renders the entry
 * with long error details shortened, and the collector keeps entries until reset. The row tests
 * compare exact output, so member order, rounding and number types are part of what they hold
 * fixed. The collector is also filled and listed from several threads at once.
 */
#include "corvane/format/spellcheck_audit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/records/models.h"

namespace corvane {
namespace {

using Map = std::map<std::string, std::string>;

// Derives the id and the sequence number from one value, so a row can be recognised by either. The
// exact JSON expected further down relies on these defaults: k_7, max_age and a word count of 3.
InjectCommit commit_of(std::int64_t seq, BoundaryKind kind = BoundaryKind::MAX_AGE) {
  InjectCommit commit;
  commit.commit_id = "k_" + std::to_string(seq);
  commit.emit_seq = seq;
  commit.boundary_kind = kind;
  commit.word_count = 3;
  return commit;
}

TEST(SafePreview, ShortensLongTextsWithAMarker) {
  struct Case {
    std::size_t length;
    std::size_t kept;
    std::string marker;
  };
  // The limit and the kept length differ: 800 characters pass whole, but 801 are cut to 780, so
  // the marker reports 801 - 780 = 21 dropped characters, not 1.
  const Case cases[] = {{0, 0, ""}, {800, 800, ""}, {801, 780, "\u2026[+21ch]"}, {1000, 780, "\u2026[+220ch]"}};
  for (const Case& c : cases) {
    // Multi-byte characters: the limit counts characters, not bytes.
    const std::u32string text(c.length, U'\u00e9');
    const std::string expected = base::u32_to_utf8(std::u32string(c.kept, U'\u00e9')) + c.marker;
    EXPECT_EQ(base::u32_to_utf8(safe_preview(text)), expected) << c.length;
  }
}

TEST(SpellcheckEntry, RowHasItsMembersInOrder) {
  // The correction is written with its reason first, and a sorted map would give corrected,
  // original, reason. The row must list original, corrected, reason, so to_dict has to set that
  // order itself.
  SpellcheckEntry entry = build_entry(commit_of(7), {.status = "ok",
                                                     .input_text = U"teh dose",
                                                     .output_text = U"the dose",
                                                     .corrections = {{{"reason", "symspell"},
                                                                      {"original", "teh"},
                                                                      {"corrected", "the"}}},
                                                     .latency_ms = 12.3456,
                                                     .started_at_ms = 1'700'000'000'000});
  const base::Json row = entry.to_dict();
  // Compared as a whole string because member order counts. The latency 12.3456 comes out as
  // 12.35, and error_detail is absent while error_kind stays as an empty string.
  EXPECT_EQ(row.dump(),
            R"({"emit_seq":7,"commit_id":"k_7","boundary_kind":"max_age","word_count":3,"input_text":"teh dose",)"
            R"("output_text":"the dose","corrections":[{"original":"teh","corrected":"the","reason":"symspell"}],)"
            R"("latency_ms":12.35,"status":"ok","error_kind":"","started_at_ms":1700000000000})");

  entry.error_kind = "timeout";
  entry.error_detail = std::string(1000, 'x');
  // A whole number on purpose: the row must still carry it as a JSON float, so that the member
  // keeps one type for readers.
  entry.latency_ms = 500;
  const base::Json failed = entry.to_dict();
  // The detail is shortened by the same rule as safe_preview: 1000 characters become 780 plus a
  // marker for the other 220.
  EXPECT_EQ(failed["error_detail"], std::string(780, 'x') + "\u2026[+220ch]");
  EXPECT_EQ(failed.items().begin().key(), "emit_seq");
  EXPECT_EQ(std::prev(failed.end()).key(), "error_detail");
  EXPECT_TRUE(failed["latency_ms"].is_number_float());
}

TEST(BuildEntry, DefaultsAndCopies) {
  std::vector<Map> corrections = {{{"original", "a"}, {"corrected", "b"}, {"reason", "symspell"}}};
  const SpellcheckEntry copied =
      build_entry(commit_of(2, BoundaryKind::SENTENCE_END), {.status = "noop", .input_text = U"as is",
                                                             .corrections = corrections});
  // Emptying the source after the build shows that the entry holds its own copy of the
  // corrections.
  corrections.clear();
  // No output text was given, so the entry takes over the input text.
  EXPECT_EQ(copied.output_text, U"as is");
  EXPECT_EQ(copied.corrections.size(), 1u);
  EXPECT_EQ(copied.boundary_kind, "sentence_end");
  EXPECT_EQ(copied.status, "noop");

  const base::Json row = build_entry(commit_of(3), {.status = "skipped", .input_text = U"x"}).to_dict();
  // Without corrections the row holds an empty array, not null and not a missing member.
  EXPECT_EQ(row["corrections"], base::Json::array());
  EXPECT_FALSE(row.contains("error_detail"));
  EXPECT_EQ(row["error_kind"], "");
  EXPECT_EQ(row["latency_ms"], 0.0);
}

TEST(SpellcheckAuditCollector, RecordsResetsAndListsInRecordingOrder) {
  SpellcheckAuditCollector collector;
  EXPECT_EQ(collector.to_list(), base::Json::array());
  // Sequence 2 goes in before 1, so a collector that sorted by emit_seq would fail the checks
  // below.
  collector.record(build_entry(commit_of(2), {.status = "ok", .input_text = U"b"}));
  collector.record(build_entry(commit_of(1), {.status = "timeout", .input_text = U"a"}));
  const base::Json rows = collector.to_list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["emit_seq"], 2);
  EXPECT_EQ(rows[1]["status"], "timeout");
  EXPECT_EQ(collector.entries().size(), 2u);

  collector.reset();
  EXPECT_EQ(collector.to_list(), base::Json::array());
  collector.record(build_entry(commit_of(9), {.status = "emit_timeout", .input_text = U""}));
  EXPECT_EQ(collector.to_list().size(), 1u);
  EXPECT_EQ(collector.to_list()[0]["emit_seq"], 9);
}

TEST(SpellcheckAuditCollector, RecordsFromSeveralThreads) {
  SpellcheckAuditCollector collector;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&collector, t] {
      for (int i = 0; i < 200; ++i) {
        // The factor 1000 keeps the three number ranges apart: 0 to 199, 1000 to 1199 and 2000 to
        // 2199.
        collector.record(build_entry(commit_of(t * 1000 + i), {.status = "ok", .input_text = U"x"}));
        // Lists while other threads may be recording, so reads and writes overlap; each thread
        // does it four times, at i = 0, 50, 100 and 150.
        if (i % 50 == 0) collector.to_list();
      }
    });
  }
  // All writers must have finished before the count, and the threads hold a reference to the
  // collector. The total is 3 * 200 = 600 with no entry lost.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(collector.entries().size(), 600u);
}

TEST(NowWallMs, IsEpochMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t now = now_wall_ms();
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 60'000);
  // Thirteen digits rule out seconds, which have ten today, and microseconds, which have sixteen.
  EXPECT_EQ(std::to_string(now).size(), 13u);
}

}  // namespace
}  // namespace corvane
