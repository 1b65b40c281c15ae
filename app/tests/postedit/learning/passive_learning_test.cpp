/*
 * Exercises passive learning from a typed correction to the dictionary entry, the notice and the
 * undo. An edit, given directly or found by polling a field, becomes a pending candidate; a flush
 * has it classified, and a LEARN verdict is then checked against limits and duplicates before it
 * is written. Settings that matter during construction are made before build(). Scheduler time
 * moves only when a test advances it, and the local clock stands still, so intervals and calendar
 * days are exact. Most checks look at recorded requests, telemetry, log lines and dictionary
 * contents.
 */
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/tests/postedit/learning/passive_learning_rig.h"

namespace {

using namespace std::chrono_literals;
using app::LearningObservation;
using app::Text;
using app::toText;
using app::toUtf8;
using app::test::LearningRig;

// Misspellings the heuristics accept, each a separate candidate.
const std::pair<const char*, const char*> kCorrections[] = {
    {"hypertention", "hypertension"}, {"occured", "occurred"},       {"recieve", "receive"},
    {"seperate", "separate"},         {"definately", "definitely"},  {"accomodate", "accommodate"},
    {"tounge", "tongue"},             {"wierd", "weird"},            {"untill", "until"},
    {"begining", "beginning"},
};

// Renders each entry as misspelled>correct in list order, so a comparison also checks the order of
// writing.
std::vector<std::string> entryPairs(const std::vector<app::PersonalDictionaryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(toUtf8(e->misspelledText) + ">" + toUtf8(e->correctText));
  return out;
}

std::string reasonOf(const std::string& payload) { return base::parse_json(payload)["reason"].get<std::string>(); }

// Keeps the reasons in the order they were reported and leaves out the stage and the dropped
// count; tests that care about those compare the whole payload.
std::vector<std::string> reasons(const LearningRig& rig) {
  std::vector<std::string> out;
  for (const auto& e : rig.eventsOf("PASSIVE_LEARN_REJECTED")) out.push_back(reasonOf(e));
  return out;
}

// Follows one correction through each output: request, entry, metadata, telemetry and notice. The
// JSON is compared as text, so the order of the keys counts as well as their values.
TEST(PassiveLearningTest, LearnsAConfirmedCorrectionAndTellsTheOverlay) {
  LearningRig rig;
  rig.sessionUuid = "sess-1";
  rig.build();
  ASSERT_TRUE(rig.edit("Pt has hypertention.", "Pt has hypertension."));
  rig.flush();

  ASSERT_EQ(rig.remote.requests.size(), 1u);
  // The context is the sentence after the correction, not before it. The session id appears
  // because the test set one, and provider_name is absent because the rig has none here.
  EXPECT_EQ(rig.remote.requests[0].dump(),
            R"({"candidates":[{"candidate_id":1,"original_text":"hypertention","edited_text":"hypertension",)"
            R"("context":"Pt has hypertension."}],"session_uuid":"sess-1"})");
  ASSERT_EQ(rig.dictionary.entries.size(), 1u);
  const auto& entry = rig.dictionary.entries[0];
  EXPECT_EQ(entryPairs(rig.dictionary.entries), (std::vector<std::string>{"hypertention>hypertension"}));
  // The learning date comes from the local clock, not from the scheduler's time. The daily limit
  // later depends on this date.
  EXPECT_EQ(entry->correctTextMetadata->get().dump(),
            R"({"source":"passive_learning","learned_at":")" + rig.localNow.toIso8601() + R"("})");
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_LEARNED"),
            (std::vector<std::string>{R"({"misspelled":"hypertention","correct":"hypertension","created_new":true,)"
                                      R"("rule_type":"SPELL_CORRECTION","reason_code":"MISSPELLING",)"
                                      R"("confidence":"HIGH","flush_reason":"session_end"})"}));
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_DETECTED"),
            (std::vector<std::string>{R"({"original":"hypertention","edited":"hypertension","trigger":"stability"})"}));
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_EQ(rig.notices[0].first, "Learned 'hypertention' \u2192 'hypertension'");
  EXPECT_EQ(rig.notices[0].second, 16000);
  // One reload is asked for after the write, which is how the dictionary view gets to hold the new
  // entry.
  EXPECT_EQ(rig.refreshes, 1);
  EXPECT_TRUE(rig.learning->hasLearnBatch());
}

// The name changes after two calls, yet the third request still carries the first one: the lookup
// result is kept for the life of the instance.
TEST(PassiveLearningTest, TheProviderNameIsLookedUpOnceAndSentWithEveryCall) {
  LearningRig rig;
  rig.providerName = "Dana Tester";
  rig.build();
  // Each flush needs a new pair. A pair that already has a verdict is answered from the cache and
  // would make no request to inspect.
  for (const auto& [original, edited] : {kCorrections[0], kCorrections[1]}) {
    rig.edit(std::string("Pt ") + original + ".", std::string("Pt ") + edited + ".");
    rig.flush();
  }
  rig.providerName = "Someone Else";
  rig.edit("Pt recieve.", "Pt receive.");
  rig.flush();
  ASSERT_EQ(rig.remote.requests.size(), 3u);
  for (const auto& request : rig.remote.requests) EXPECT_EQ(request["provider_name"], "Dana Tester");
}

// The stored pair is the verdict's text, even when it is wider than the span the user changed.
// Trimming removes outer spaces and keeps the case: "  Hypertention " becomes "Hypertention".
TEST(PassiveLearningTest, AVerdictLearnsItsOwnPairTrimmed) {
  const struct {
    const char* name;
    const char* misspelled;
    const char* correct;
    const char* learned;
  } rows[] = {
      {"the candidate's own texts", "hypertention", "hypertension", "hypertention>hypertension"},
      {"trimmed, as the verdict writes them", "  Hypertention ", "HYPERTENSION ", "Hypertention>HYPERTENSION"},
      {"a pair other than the typed spans", "Pt hypertention", "Pt hypertension", "Pt hypertention>Pt hypertension"},
  };
  for (const auto& row : rows) {
    LearningRig rig;
    // The callback holds row by reference. That works because the rig, and the callback with it,
    // ends within the same pass of the loop.
    rig.remote.respond = [&](const base::Json&) {
      return base::Json{{"verdicts",
                         {{{"candidate_id", 1},
                           {"decision", "LEARN"},
                           {"rule_type", "SPELL_CORRECTION"},
                           {"misspelled_text", row.misspelled},
                           {"correct_text", row.correct}}}}}
          .dump();
    };
    rig.build();
    ASSERT_TRUE(rig.edit("Pt has hypertention.", "Pt has hypertension.")) << row.name;
    rig.flush();
    EXPECT_EQ(entryPairs(rig.dictionary.entries), (std::vector<std::string>{row.learned})) << row.name;
    EXPECT_TRUE(rig.eventsOf("PASSIVE_LEARN_REJECTED").empty()) << row.name;
    EXPECT_EQ(rig.notices.size(), 1u) << row.name;
  }
}

// A verdict to learn still needs a rule type that can be learned. The first has GRAMMAR and is
// reported under its own code, G1; the second has neither rule type nor code and falls back to
// OTHER.
TEST(PassiveLearningTest, UnlearnableVerdictsAreRejectedWithTheirOwnReason) {
  LearningRig rig;
  rig.remote.respond = [](const base::Json&) {
    return R"({"verdicts": [{"candidate_id": 1, "decision": "LEARN", "rule_type": "GRAMMAR", "reason_code": "G1",
                             "misspelled_text": "hypertention", "correct_text": "hypertension"},
                            {"candidate_id": 2, "decision": "LEARN"},
                            {"candidate_id": 99, "decision": "LEARN", "rule_type": "SPELL_CORRECTION",
                             "misspelled_text": "left", "correct_text": "right"}]})";
  };
  rig.build();
  // Candidates are numbered from 1 in the order they were typed, so these two edits match ids 1
  // and 2 in the scripted reply.
  rig.edit("Pt has hypertention.", "Pt has hypertension.");
  rig.edit("It occured today.", "It occurred today.");
  rig.flush();
  EXPECT_TRUE(rig.dictionary.entries.empty());
  // The verdict for an id never sent is ignored.
  EXPECT_EQ(reasons(rig), (std::vector<std::string>{"G1", "OTHER"}));
}

// Limits and duplicates are judged against the dictionary's list, which
// reloads only after the batch: what the batch itself wrote is not in it.
TEST(PassiveLearningTest, TheLimitsAndDuplicatesAreJudgedAgainstTheListBeforeTheBatch) {
  const auto today = *app::TimePoint::fromLocalFields(2026, 12, 30, 8, 0, 0);
  // Only eleven hours before the rig's local time of 10:00, but on the previous date. These
  // entries tell a calendar day apart from a window of the last 24 hours.
  const auto yesterday = *app::TimePoint::fromLocalFields(2026, 12, 29, 23, 0, 0);
  // The limits compare the count in the list with 15 and 200 and reject once it is reached. With
  // 14 learned today, both edits see 14 and pass, which leaves 16; with 15, the single edit is
  // rejected. Likewise 199 entries grow to 201. In the first row the same misspelling passes
  // twice, since neither edit sees the other's write.
  const struct {
    const char* name;
    int learnedToday;
    int learnedYesterday;
    int others;
    std::vector<std::pair<const char*, const char*>> edits;
    std::size_t written;
    std::vector<std::string> rejected;
  } rows[] = {
      {"one misspelling twice", 0, 0, 0, {{"hypertention", "hypertension"}, {"Hypertention", "hypertensive"}}, 2, {}},
      {"the fifteenth of the day", 14, 0, 0, {{"occured", "occurred"}, {"recieve", "receive"}}, 2, {}},
      {"fifteen today", 15, 0, 0, {{"occured", "occurred"}}, 0, {"MAX_LEARNS_PER_DAY"}},
      {"yesterday's do not count", 0, 15, 0, {{"occured", "occurred"}}, 1, {}},
      {"the two hundredth entry", 0, 0, 199, {{"occured", "occurred"}, {"recieve", "receive"}}, 2, {}},
      {"two hundred entries", 0, 0, 200, {{"occured", "occurred"}}, 0, {"MAX_DICTIONARY_AUTO_ENTRIES"}},
  };
  for (const auto& row : rows) {
    LearningRig rig;
    std::int64_t id = 1;
    // The running id also makes the words differ (word1, word2 and so on), so the seeded entries
    // do not clash with each other or with the edits.
    for (int i = 0; i < row.learnedToday; ++i) rig.dictionary.entries.push_back(LearningRig::learnedEntry(id++, today));
    for (int i = 0; i < row.learnedYesterday; ++i) {
      rig.dictionary.entries.push_back(LearningRig::learnedEntry(id++, yesterday));
    }
    // These entries carry no learning metadata. They count towards the limit of two hundred, but
    // not towards the day's fifteen.
    for (int i = 0; i < row.others; ++i) {
      rig.dictionary.entries.push_back(app::PersonalDictionaryEntry(
          {.id = id, .misspelledText = toText("x" + std::to_string(id)), .correctText = U"y"}));
      ++id;
    }
    // Seeding the dictionary does not change the view by itself. Without this copy the batch would
    // be judged against an empty list and the limit rows would pass everything.
    rig.view = rig.dictionary.entries;
    // The rows seed different numbers of entries, so what was written is measured as growth.
    const std::size_t before = rig.dictionary.entries.size();
    rig.build();
    for (const auto& [original, edited] : row.edits) {
      ASSERT_TRUE(rig.edit(std::string("Pt ") + original + " now.", std::string("Pt ") + edited + " now."))
          << row.name;
    }
    rig.flush();
    EXPECT_EQ(rig.dictionary.entries.size() - before, row.written) << row.name;
    EXPECT_EQ(reasons(rig), row.rejected) << row.name;
  }
}

// While the dictionary view has no list (it reloads after every learn, or
// its load failed) a batch waits for one: judged against no list, the
// duplicate check and the limits would let everything through.
TEST(PassiveLearningTest, VerdictsAreJudgedAgainstALoadedList) {
  const auto today = *app::TimePoint::fromLocalFields(2026, 12, 30, 8, 0, 0);
  // A duplicate is skipped without a rejection event, and "Occured" matches the typed "occured",
  // so case does not matter. When no list can be loaded the batch is dropped with a warning in the
  // log and likewise no rejection event.
  const struct {
    const char* name;
    int learnedToday;
    bool duplicate;
    bool loadFails;
    std::size_t written;
    std::vector<std::string> rejected;
  } rows[] = {
      {"fifteen learned today", 15, false, false, 0, {"MAX_LEARNS_PER_DAY"}},
      {"already an entry", 0, true, false, 0, {}},
      {"nothing in the way", 0, false, false, 1, {}},
      {"no list to be had", 0, false, true, 0, {}},
  };
  for (const auto& row : rows) {
    LearningRig rig;
    for (int i = 0; i < row.learnedToday; ++i) rig.dictionary.entries.push_back(LearningRig::learnedEntry(i + 1, today));
    if (row.duplicate) {
      rig.dictionary.entries.push_back(
          app::PersonalDictionaryEntry({.id = 99, .misspelledText = U"Occured", .correctText = U"occurred"}));
    }
    const std::size_t before = rig.dictionary.entries.size();
    // An empty optional means no list yet, which is different from a list with no entries. It
    // makes the flush wait for the view to settle; that wait then copies the seeded entries into
    // the view, unless loadFails is set.
    rig.view.reset();
    rig.loadFails = row.loadFails;
    rig.build();
    ASSERT_TRUE(rig.edit("Pt occured now.", "Pt occurred now.")) << row.name;
    rig.flush();
    // One wait per batch, also when it brings no list: the flush does not try again.
    EXPECT_EQ(rig.loads, 1) << row.name;
    EXPECT_EQ(rig.dictionary.entries.size() - before, row.written) << row.name;
    EXPECT_EQ(reasons(rig), row.rejected) << row.name;
    EXPECT_EQ(rig.logging.messages(app::kLearningTag, app::LogLevel::warning),
              row.loadFails ? std::vector<std::string>{"Learn batch dropped: the dictionary list could not be loaded"}
                            : std::vector<std::string>{})
        << row.name;
  }
}

// Each learn reloads the list; the next batch is judged against the
// reloaded list, which holds what the first one wrote.
TEST(PassiveLearningTest, ABatchAfterALearnWaitsForTheReloadedList) {
  const auto today = *app::TimePoint::fromLocalFields(2026, 12, 30, 8, 0, 0);
  LearningRig rig;
  // Fourteen is one short of the daily limit, so the first learn fills the day and the second has
  // to be refused, provided the second batch sees the first one's entry.
  for (int i = 0; i < 14; ++i) rig.dictionary.entries.push_back(LearningRig::learnedEntry(i + 1, today));
  rig.view = rig.dictionary.entries;
  rig.reloadsLater = true;
  rig.build();
  ASSERT_TRUE(rig.edit("Pt hypertention.", "Pt hypertension."));
  rig.flush();
  ASSERT_EQ(rig.dictionary.entries.size(), 15u);
  // The learn asked for a reload, and with reloadsLater that empties the view until someone waits
  // for it. This check makes sure the second batch really starts without a list.
  ASSERT_FALSE(rig.view.has_value());
  ASSERT_TRUE(rig.edit("Pt occured.", "Pt occurred."));
  rig.flush();
  EXPECT_EQ(rig.dictionary.entries.size(), 15u);
  EXPECT_EQ(reasons(rig), (std::vector<std::string>{"MAX_LEARNS_PER_DAY"}));
  // The first batch had a list and did not wait, so the single load belongs to the second.
  EXPECT_EQ(rig.loads, 1);
}

// The session limit counts successful writes, not calls: the first batch writes five entries with
// one call. The daily limit of fifteen stays out of reach, so the rejection can only come from the
// session's own count.
TEST(PassiveLearningTest, FiveLearnsASessionUntilTheNextSessionStarts) {
  LearningRig rig;
  rig.build();
  for (int i = 0; i < 6; ++i) {
    const auto [original, edited] = kCorrections[i];
    ASSERT_TRUE(rig.edit(std::string("Pt ") + original + ".", std::string("Pt ") + edited + "."));
    // Flushes after the fifth edit, so the sixth stays alone for the flush after the loop. It is
    // refused at the write stage, after its verdict has come back.
    if (i == 4) rig.flush();
  }
  rig.flush();
  EXPECT_EQ(rig.dictionary.entries.size(), 5u);
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_REJECTED"),
            (std::vector<std::string>{R"({"reason":"MAX_LEARNS_PER_SESSION","stage":"write"})"}));
  // Starting a session sets the count back, and the next correction becomes the sixth entry.
  auto start = rig.learning->onSessionStart();
  EXPECT_TRUE(start.isReady());
  ASSERT_TRUE(rig.edit("Pt wierd.", "Pt weird."));
  rig.flush();
  EXPECT_EQ(rig.dictionary.entries.size(), 6u);
}

TEST(PassiveLearningTest, ClassifyCallLimitAndFlushSpacing) {
  LearningRig rig;
  rig.build();
  // The first call's "LEARN" stays cached although its write failed.
  rig.dictionary.failCreates = true;
  rig.edit("Pt hypertention.", "Pt hypertension.");
  rig.flush();
  rig.dictionary.failCreates = false;
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::warning),
            std::vector<std::string>{"Entry create failed: create refused"});
  // Empty verdict lists let the loop use up calls without writing anything. With the first call,
  // the four passes make five, the session's limit.
  rig.remote.respond = [](const base::Json&) { return std::string(R"({"verdicts": []})"); };
  for (int i = 1; i < 5; ++i) {
    rig.edit(std::string("Pt ") + kCorrections[i].first + ".", std::string("Pt ") + kCorrections[i].second + ".");
    rig.flush();
  }
  ASSERT_EQ(rig.remote.requests.size(), 5u);
  EXPECT_EQ(rig.learning->classifyCallCount(), 5);
  EXPECT_TRUE(rig.dictionary.entries.empty());

  // The sixth call of the session is not made; the cached verdict in the
  // same batch is still handled.
  rig.remote.respond = app::test::learnEverything;
  // This pair has a cached verdict and needs no call, so it is learned now that creates succeed
  // again. The two edits after it would need the sixth call, which explains the dropped count of
  // 2.
  ASSERT_TRUE(rig.edit("Pt hypertention.", "Pt hypertension."));
  rig.edit("Pt tounge.", "Pt tongue.");
  rig.edit("Pt wierd.", "Pt weird.");
  rig.flush();
  EXPECT_EQ(rig.remote.requests.size(), 5u);
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_REJECTED"),
            (std::vector<std::string>{R"({"reason":"MAX_CLASSIFY_CALLS","stage":"flush","dropped":2})"}));
  EXPECT_EQ(entryPairs(rig.dictionary.entries), (std::vector<std::string>{"hypertention>hypertension"}));

  auto start = rig.learning->onSessionStart();
  EXPECT_TRUE(start.isReady());
  rig.edit("Pt untill.", "Pt until.");
  // The new session has its own call allowance, so this is request six. As an unforced flush it
  // also sets the mark from which the 30 seconds are counted.
  rig.flush(false, "quiescence");
  ASSERT_EQ(rig.remote.requests.size(), 6u);
  EXPECT_EQ(rig.dictionary.entries.size(), 2u);

  // An unforced flush 20 s after the last unforced one leaves the
  // candidates pending; a forced one runs and keeps the 30 s mark.
  rig.scheduler.advance(20s);
  rig.edit("Pt begining.", "Pt beginning.");
  rig.flush(false, "quiescence");
  EXPECT_EQ(rig.learning->buffer().pending().size(), 1u);
  rig.flush(true, "focus_leave");
  EXPECT_EQ(rig.remote.requests.size(), 7u);
  // 20 s and 9 s make 29 s since the unforced flush, one second too few, so the new candidate
  // stays pending.
  rig.scheduler.advance(9s);
  ASSERT_TRUE(rig.edit("Pt adress.", "Pt address."));
  rig.flush(false, "quiescence");
  EXPECT_EQ(rig.learning->buffer().pending().size(), 1u);
  // Now 30 s have passed and the flush runs. Had the forced flush moved the mark, only 10 s would
  // have gone by and the candidate would still be waiting.
  rig.scheduler.advance(1s);
  rig.flush(false, "quiescence");
  EXPECT_EQ(rig.learning->buffer().pending().size(), 0u);
}

// A server error and a refusal differ in what follows. After status 500 the candidate is dropped
// but learning goes on, as the next edit's call shows; status 403 switches the instance off.
TEST(PassiveLearningTest, FailuresOfTheClassifyCall) {
  LearningRig rig;
  rig.build();
  rig.remote.replies.push_back({"{}", 500});
  rig.edit("Pt hypertention.", "Pt hypertension.");
  rig.flush();
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_REJECTED"),
            (std::vector<std::string>{R"({"reason":"CLASSIFY_FAILED","stage":"flush","dropped":1})"}));
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::warning),
            (std::vector<std::string>{"Classify call failed: HTTP 500"}));

  // A 403 is taken as the server's feature flag being off, not as a failed call. It has its own
  // rejection reason and is logged as information instead of a warning.
  rig.remote.replies.push_back({"{}", 403});
  rig.edit("Pt occured.", "Pt occurred.");
  rig.flush();
  EXPECT_FALSE(rig.learning->isActive());
  EXPECT_TRUE(rig.dictionary.entries.empty());
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_REJECTED").back(),
            R"({"reason":"SERVER_DISABLED","stage":"flush","dropped":1})");
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::info),
            (std::vector<std::string>{"Passive learning disabled by server feature flag"}));
}

TEST(PassiveLearningTest, AFlushWhoseAccountChangedWritesNothing) {
  LearningRig rig;
  auto gate = std::make_shared<app::test::ManualGate>();
  // The rig opens the gates it holds when it is destroyed, so a call still waiting there can
  // finish before the instance is disposed.
  rig.gates.push_back(gate);
  // The reply carries a LEARN verdict for candidate 1, the id the edit below will get. Without the
  // account change it would lead to an entry, so an empty dictionary says something.
  rig.remote.replies.push_back(
      {app::test::learnEverything(base::Json{{"candidates",
                                              {{{"candidate_id", 1},
                                                {"original_text", "hypertention"},
                                                {"edited_text", "hypertension"}}}}}),
       std::nullopt, gate});
  rig.build();
  rig.edit("Pt hypertention.", "Pt hypertension.");
  // Called directly because the rig's flush() expects the task to be finished on return, and this
  // one has to stop at the gate.
  auto flush = rig.learning->flushCandidates(true, "session_end");
  EXPECT_FALSE(flush.isReady());
  // The account changes between sending the request and receiving the verdict. A correction typed
  // under account 7 must not end up in the dictionary of account 8.
  rig.account = 8;
  gate->open();
  EXPECT_TRUE(flush.isReady());
  EXPECT_TRUE(rig.dictionary.entries.empty());
  EXPECT_TRUE(rig.notices.empty());
}

TEST(PassiveLearningTest, UndoDeletesBlocksAndReportsFailures) {
  // Ids 101 and 102 are the first two the in-memory dictionary hands out. Each deleted entry gives
  // one undone event, while failures are summed up in one event and one toast for the batch, with
  // one warning per entry. With 101 failing, 102 is still deleted: one undone, one failed of two.
  const struct {
    const char* name;
    std::vector<std::int64_t> failing;
    std::vector<std::string> toasts;
    std::size_t undone;
    std::vector<std::string> undoFailed;
    std::vector<std::string> warnings;
  } rows[] = {
      {"all deleted", {}, {}, 2, {}, {}},
      {"one of two fails",
       {101},
       {"Passive learning | Some learned corrections could not be undone \u2014 check your Personal Dictionary."},
       1,
       {R"({"failed":1,"total":2})"},
       {"Undo delete failed for entry 101: offline"}},
      {"every delete fails",
       {101, 102},
       {"Passive learning | Undo failed \u2014 the learned correction is still in your Personal Dictionary. You can "
        "remove it there."},
       0,
       {R"({"failed":2,"total":2})"},
       {"Undo delete failed for entry 101: offline", "Undo delete failed for entry 102: offline"}},
  };
  for (const auto& row : rows) {
    LearningRig rig;
    rig.dictionary.failingRemoves = row.failing;
    rig.build();
    rig.edit("Pt hypertention.", "Pt hypertension.");
    rig.edit("It occured.", "It occurred.");
    rig.flush();
    ASSERT_EQ(rig.dictionary.entries.size(), 2u) << row.name;
    // A batch of several corrections is announced by its number; only a single one is spelled out
    // in the notice.
    EXPECT_EQ(rig.notices.at(0).first, "Learned 2 corrections");
    rig.learning->undoLastLearnBatch();
    // What remains is exactly what could not be deleted, so the number of failing ids is also the
    // expected size.
    EXPECT_EQ(rig.dictionary.entries.size(), row.failing.size()) << row.name;
    EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_UNDONE").size(), row.undone) << row.name;
    EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_UNDO_FAILED"), row.undoFailed) << row.name;
    std::vector<std::string> toasts;
    for (const auto& banner : rig.banners.banners) toasts.push_back(banner.title + " | " + *banner.message);
    EXPECT_EQ(toasts, row.toasts) << row.name;
    EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::warning), row.warnings) << row.name;
    // The batch is given up even when deletes failed. A second undo therefore finds nothing to do,
    // as the log line below confirms, and the user is sent to the dictionary instead.
    EXPECT_FALSE(rig.learning->hasLearnBatch()) << row.name;

    // The same correction typed again is not proposed.
    EXPECT_FALSE(rig.edit("Pt hypertention.", "Pt hypertension.")) << row.name;
    auto again = rig.learning->undoLastLearn();
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::fine).back(),
              "Undo requested but no learn batch to undo");
  }
}

TEST(PassiveLearningTest, WithTheOverlayDismissedTheToastOffersUndo) {
  LearningRig rig;
  // Makes the overlay notice throw. The learn itself stands, and the message moves to a toast that
  // brings its own Undo.
  rig.noticeFails = true;
  rig.build();
  rig.edit("Pt hypertention.", "Pt hypertension.");
  rig.flush();
  ASSERT_EQ(rig.banners.banners.size(), 1u);
  // Refers to an element of the rig's vector. Showing another toast could move the elements, so
  // this reference is good only while no further one is shown; a fully successful undo shows none.
  const auto& toast = rig.banners.banners[0];
  EXPECT_EQ(toast.title, "Added to dictionary");
  EXPECT_EQ(*toast.message, "Learned 'hypertention' \u2192 'hypertension'");
  EXPECT_EQ(toast.type, app::AlertType::success);
  EXPECT_EQ(*toast.actionLabel, "Undo");
  EXPECT_EQ(rig.banners.times[0], 8s);
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::warning),
            (std::vector<std::string>{
                "Overlay learn notice failed (Overlay dismissed this session); falling back to in-app toast"}));
  // Pressing the button takes the same path as an undo from elsewhere: the entry is deleted and
  // the batch is used up.
  toast.onAction();
  EXPECT_TRUE(rig.dictionary.entries.empty());
  EXPECT_FALSE(rig.learning->hasLearnBatch());
}

// A suspension empties the buffer whole, the corrections the user undid
// included: typed again afterwards, such a correction is proposed again.
TEST(PassiveLearningTest, SuspensionDropsObservationsCandidatesAndUndoneCorrections) {
  LearningRig rig;
  rig.build();
  rig.edit("Pt hypertention.", "Pt hypertension.");
  rig.flush();
  auto undo = rig.learning->undoLastLearn();
  ASSERT_TRUE(undo.isReady());
  // Shows that the undone correction really is blocked before the suspension; otherwise its
  // acceptance at the end would prove nothing.
  EXPECT_FALSE(rig.edit("Pt hypertention.", "Pt hypertension."));

  // Two commits into different fields open two observations, the number in the log line below. The
  // rig's edit() passes an observation of its own and adds none to the instance.
  for (const char* key : {"gedit:a", "gedit:b"}) {
    auto commit = rig.learning->onCommitInjected(
        app::InjectCommitEvent(),
        app::InjectionResult({.success = true,
                              .trackedWindows = {app::RecentEditWindow({.focusKey = toText(key)})}}));
    ASSERT_TRUE(commit.isReady());
  }
  // Three pairs left unflushed are the three dropped candidates.
  for (int i = 1; i <= 3; ++i) {
    rig.edit(std::string("Pt ") + kCorrections[i].first + ".", std::string("Pt ") + kCorrections[i].second + ".");
  }
  EXPECT_TRUE(rig.learning->polling());
  rig.diagnostics = true;
  rig.learning->suspend("diagnostics_session");
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::info),
            (std::vector<std::string>{
                "Suspended passive learning (diagnostics_session): droppedObservations=2 droppedCandidates=3"}));
  EXPECT_FALSE(rig.learning->polling());
  EXPECT_TRUE(rig.learning->observations().empty());
  EXPECT_TRUE(rig.learning->buffer().pending().empty());

  // Clearing the flag is enough for edits to count again; no separate call to resume is made.
  rig.diagnostics = false;
  EXPECT_TRUE(rig.edit("Pt hypertention.", "Pt hypertension."));
  EXPECT_TRUE(rig.edit("Pt untill.", "Pt until."));
}

// An instance created while the diagnostics flag is set suspends itself during construction, with
// a reason of its own. Both counts are zero because nothing has been observed yet.
TEST(PassiveLearningTest, BuiltWhileTheSystemCheckShows) {
  LearningRig rig;
  rig.diagnostics = true;
  rig.build();
  EXPECT_FALSE(rig.learning->isActive());
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::info),
            (std::vector<std::string>{
                "Suspended passive learning (diagnostics_session_already_active): droppedObservations=0 "
                "droppedCandidates=0"}));
}

// With the flag off the commit hook still completes normally, but it opens no observation and
// starts no polling.
TEST(PassiveLearningTest, FlagOffObservesNothing) {
  LearningRig rig;
  rig.enabled = false;
  rig.build();
  auto commit = rig.learning->onCommitInjected(
      app::InjectCommitEvent(),
      app::InjectionResult({.success = true, .trackedWindows = {app::RecentEditWindow({.focusKey = U"gedit:a"})}}));
  ASSERT_TRUE(commit.isReady());
  EXPECT_TRUE(rig.learning->observations().empty());
  EXPECT_FALSE(rig.learning->polling());
}

app::FocusedTextInfo fieldRead(const char* key, const char* text) {
  return app::FocusedTextInfo({.text = toText(text), .focusKey = toText(key)});
}

// Every field read of a poll reaches the read listeners with the poll's
// time, whichever field it is; the module's own fields, the pad and a
// disposed instance publish nothing.
TEST(PassiveLearningTest, PollReadsReachTheReadListenersUntilDisposal) {
  LearningRig rig;
  rig.build();
  std::vector<app::PassiveRead> heard;
  rig.learning->listenReads([&](const app::PassiveRead& read) { heard.push_back(read); });
  auto hook = rig.learning->onCommitInjected(
      app::InjectCommitEvent(),
      app::InjectionResult({.success = true, .trackedWindows = {app::RecentEditWindow({.focusKey = U"gedit:note"})}}));
  ASSERT_TRUE(hook.isReady());
  struct Case {
    const char* key;
    bool heard;
  };
  // The second field is not the observed one and its read is still heard: the listeners get what
  // the poll read, not only what learning can use. The last two keys are filtered out by the key
  // alone, since the text is the same in all four cases.
  for (const Case c : {Case{"gedit:note", true}, Case{"gedit:other", true}, Case{"skein_editable_search", false},
                       Case{"buffer:overlay-dictation-surface", false}}) {
    SCOPED_TRACE(c.key);
    heard.clear();
    // Leaving for another field ends the observation: each read opens it
    // again.
    if (rig.learning->observations().empty()) {
      auto again = rig.learning->onCommitInjected(
          app::InjectCommitEvent(), app::InjectionResult({.success = true,
                                                          .trackedWindows = {app::RecentEditWindow(
                                                              {.focusKey = U"gedit:note"})}}));
      ASSERT_TRUE(again.isReady());
    }
    rig.focused = fieldRead(c.key, "Pt has hypertention.");
    rig.scheduler.advance(1s);
    // Fatal on a mismatch, because the lines below read heard[0]. One second of scheduler time
    // gives exactly one poll.
    ASSERT_EQ(heard.size(), c.heard ? 1u : 0u);
    if (!c.heard) continue;
    EXPECT_EQ(toUtf8(heard[0].info->focusKey), c.key);
    EXPECT_EQ(heard[0].at, rig.localNow);
  }
  heard.clear();
  rig.focused = fieldRead("gedit:note", "Pt has hypertention.");
  // Disposal is checked three ways: the timer brings no more reads, a listener added later hears
  // nothing, and a tick called by hand publishes nothing although a field is still focused.
  rig.learning->dispose();
  rig.scheduler.advance(1s);
  EXPECT_TRUE(heard.empty());
  rig.learning->listenReads([&](const app::PassiveRead& read) { heard.push_back(read); });
  auto late = rig.learning->pollTick();
  EXPECT_TRUE(heard.empty());
}

// A browser page's read while a MEDITECH field is observed is read again
// through the MEDITECH bridge, and that field's observation takes the
// bridge's read; a failed re-read is a quiet debug line.
TEST(PassiveLearningTest, ABrowserPagesReadIsReadAgainThroughTheMeditechBridge) {
  LearningRig rig;
  std::vector<std::set<std::string>> asked;
  bool bridgeFails = false;
  // Takes the rig's own collaborators and adds the bridge, which the rig leaves unset. The
  // instance is therefore created here and not by build(), but it is stored in the rig so that the
  // rig disposes it.
  app::PassiveLearningDeps deps = rig.deps(rig.client, rig.writer);
  deps.readMeditech = [&](std::set<std::string> controls) -> QCoro::Task<std::optional<app::FocusedTextInfo>> {
    // Noted before the failure is thrown, so the count also covers the attempt that fails.
    asked.push_back(controls);
    if (bridgeFails) throw std::runtime_error("bridge gone");
    co_return app::FocusedTextInfo({.text = U"Pt has hypertention.", .focusKey = U"meditech:ctl-1"});
  };
  rig.learning = app::PassiveLearning::create(std::move(deps));
  auto hook = rig.learning->onCommitInjected(
      app::InjectCommitEvent(),
      app::InjectionResult({.success = true,
                            .trackedWindows = {app::RecentEditWindow({.focusKey = U"meditech:ctl-1"})}}));
  ASSERT_TRUE(hook.isReady());
  // The focused field is a browser page with a key other than the observed one. The flag
  // browserTextPattern marks it as such a page, and the poll then asks the bridge.
  rig.focused = app::FocusedTextInfo({.text = U"the page", .focusKey = U"chromium:page", .browserTextPattern = true});
  rig.scheduler.advance(1s);
  // The bridge is asked for the control's name alone: "meditech:ctl-1" becomes "ctl-1".
  ASSERT_EQ(asked, (std::vector<std::set<std::string>>{{"ctl-1"}}));
  ASSERT_EQ(rig.learning->observations().size(), 1u);
  EXPECT_EQ(rig.learning->observations()[0].snapshotText, std::optional<Text>(U"Pt has hypertention."))
      << "the bridge's read did not reach the MEDITECH field's observation";

  // The exception stays inside the poll and is logged at the fine level.
  bridgeFails = true;
  rig.scheduler.advance(1s);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::fine).back(),
            "MEDITECH field read failed: bridge gone");
}

TEST(PassiveLearningTest, PollsSetABaselineThenEvaluateAStableEdit) {
  LearningRig rig;
  rig.build();
  // Used before each baseline. A fatal assertion in here leaves only the lambda, not the test.
  const auto commit = [&] {
    auto hook = rig.learning->onCommitInjected(
        app::InjectCommitEvent(),
        app::InjectionResult({.success = true,
                              .trackedWindows = {app::RecentEditWindow({.focusKey = U"gedit:note"})}}));
    ASSERT_TRUE(hook.isReady());
    // Marks the first 40 characters as dictated. The longest text below has 33, so attribution
    // does not get in the way and only the timing decides.
    rig.learning->observationsForTest().back().ownedRanges = {{0, 40}};
  };
  commit();
  rig.focused = fieldRead("gedit:note", "Pt has hypertention.");
  rig.scheduler.advance(1s);  // the baseline
  EXPECT_TRUE(rig.eventsOf("PASSIVE_LEARN_DETECTED").empty());
  rig.focused = fieldRead("gedit:note", "Pt has hypertension.");
  rig.scheduler.advance(1s);  // pending since 2 s
  rig.scheduler.advance(2s);  // 2 s stable: still waiting
  EXPECT_TRUE(rig.eventsOf("PASSIVE_LEARN_DETECTED").empty());
  rig.scheduler.advance(1s);  // 3 s stable
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_DETECTED"),
            (std::vector<std::string>{R"({"original":"hypertention","edited":"hypertension","trigger":"stability"})"}));

  // A commit makes the next read the baseline: an edit still pending from
  // before it is dropped, not judged.
  rig.focused = fieldRead("gedit:note", "Pt has hypertension. It occurred.");
  // Lets the longer text settle first, so that the misspelling typed next is the only difference
  // still waiting when the commit arrives.
  rig.scheduler.advance(1s);  // the commit's text read as an edit
  rig.scheduler.advance(3s);
  rig.focused = fieldRead("gedit:note", "Pt has hypertension. It occured.");
  rig.scheduler.advance(1s);  // pending
  // Earlier steps have already reported detections, so the check is that the commit adds none.
  const std::size_t detected = rig.eventsOf("PASSIVE_LEARN_DETECTED").size();
  commit();
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_DETECTED").size(), detected);
  // A second commit into the same field reuses its observation instead of adding one, and clears
  // both the baseline and the pending read.
  ASSERT_EQ(rig.learning->observations().size(), 1u);
  EXPECT_FALSE(rig.learning->observations()[0].snapshotText);
  EXPECT_FALSE(rig.learning->observations()[0].pendingRead);

  // Moving to another field judges what waits there.
  rig.focused = fieldRead("gedit:note", "Pt has hypertension. It occured.");
  rig.scheduler.advance(1s);  // the new baseline
  // Seen in a single read and far from three seconds old. Only the move to the other field gets it
  // judged, which the focus_leave trigger confirms.
  rig.focused = fieldRead("gedit:note", "Pt has hypertension. It ocurred.");
  rig.scheduler.advance(1s);
  rig.focused = fieldRead("gedit:other", "unrelated");
  rig.scheduler.advance(1s);
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_DETECTED").back(),
            R"({"original":"occured","edited":"ocurred","trigger":"focus_leave"})");
}

// The baseline's window start is where the read's text starts in the field,
// as the read's own offsets count it: a long edit control's slice that
// hands over offsets into the slice itself starts at 0.
TEST(PassiveLearningTest, ABaselinesWindowStartIsTheReadsSliceBase) {
  struct Case {
    const char* name;
    bool win32Edit;
    std::int64_t windowStart;
  };
  // Both cases read the same 5000 characters, said to start at 1000, with the caret at 10. Only
  // win32Edit differs: the browser slice keeps 1000 as its start, while the edit control's offsets
  // count from the slice itself and give 0.
  for (const Case c : {Case{"browser slice", false, 1000}, Case{"edit control slice of local offsets", true, 0}}) {
    SCOPED_TRACE(c.name);
    LearningRig rig;
    rig.build();
    auto hook = rig.learning->onCommitInjected(
        app::InjectCommitEvent(),
        app::InjectionResult({.success = true, .trackedWindows = {app::RecentEditWindow({.focusKey = U"gedit:note"})}}));
    ASSERT_TRUE(hook.isReady());
    rig.focused = app::FocusedTextInfo({.text = Text(5000, U'a'),
                                        .caret = 10,
                                        .selectionStart = 10,
                                        .selectionEnd = 10,
                                        .focusKey = U"gedit:note",
                                        .win32Edit = c.win32Edit,
                                        .windowed = true,
                                        .textSliceStartOffset = 1000,
                                        .textWindowClippedEnd = true});
    rig.scheduler.advance(1s);
    ASSERT_EQ(rig.learning->observationsForTest().size(), 1u);
    // Confirms that the poll did take a baseline, so that a start of 0 is a result and not just a
    // field nobody read.
    EXPECT_TRUE(rig.learning->observationsForTest().back().snapshotText.has_value());
    EXPECT_EQ(rig.learning->observationsForTest().back().windowStart, c.windowStart);
  }
}

TEST(PassiveLearningTest, OwnedRangesFollowEditsAndDecideAttribution) {
  LearningObservation field;
  field.focusKey = U"gedit:note";
  // The edit replaces 12 to 15 by two characters. The owned part before it, 10 to 12, stays; the
  // part after it, 15 to 20, moves back by one to 14 to 19. What the user typed, 12 to 14, is no
  // longer owned.
  field.ownedRanges = {{10, 20}};
  app::PassiveLearning::shiftOwnedRanges(
      field, {app::ExtractedEditRegion({.originalSpan = U"abc", .editedSpan = U"xy", .baselineStart = 12,
                                        .baselineEnd = 15, .currentStart = 12, .currentEnd = 14})});
  EXPECT_EQ(field.ownedRanges, (std::vector<app::OwnedRange>{{10, 12}, {14, 19}}));

  LearningRig rig;
  rig.build();
  LearningObservation pad;
  pad.focusKey = toText(app::kPadFocusKey);
  // Ranges that touch count as one, so 2 to 11 is covered across the border at 5. In the second
  // pair position 5 belongs to neither range, and one gap is enough to refuse the whole edit.
  pad.ownedRanges = {{0, 5}, {5, 12}};
  EXPECT_TRUE(rig.learning->isVoiceOwned(pad, 2, 11));
  pad.ownedRanges = {{0, 5}, {6, 12}};
  EXPECT_FALSE(rig.learning->isVoiceOwned(pad, 2, 11));

  // The tracker knows the field and the edit lies outside what it wrote.
  rig.owned.recordWindow(app::RecentEditWindow({.id = U"rew_1",
                                                .start = 30,
                                                .beforeText = U"",
                                                .afterText = U"dictated",
                                                .source = app::RecentEditSource::dareduzivCommit,
                                                .focusKey = U"gedit:note"}));
  ASSERT_FALSE(rig.owned.rangesFor(U"gedit:note").empty());
  // The word lies at 3 to 15, while the tracker's window starts at 30. The rig's edit() claims the
  // whole text as owned, yet the edit is refused: once the tracker knows a field, its ranges
  // decide. In tests that record no window the observation's own ranges are used.
  EXPECT_FALSE(rig.edit("Pt hypertention.", "Pt hypertension."));
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_REJECTED"),
            (std::vector<std::string>{R"({"reason":"NOT_VOICE_OWNED","stage":"attribution"})"}));
}

TEST(PassiveLearningTest, PostEditChangesAreNotTheUsersForAMinute) {
  LearningRig rig;
  rig.build();
  // Reports that the program itself changed the first text into the second. For a minute the same
  // change in a field is credited to it: refused at 30 s, accepted at 61 s.
  rig.learning->onPostEditApplied({{U"Pt has hypertention.", U"Pt has hypertension."}});
  rig.scheduler.advance(30s);
  EXPECT_FALSE(rig.edit("Pt has hypertention.", "Pt has hypertension."));
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::fine),
            (std::vector<std::string>{"Edit attributed to BPE apply; ignoring"}));
  rig.scheduler.advance(31s);
  EXPECT_TRUE(rig.edit("Pt has hypertention.", "Pt has hypertension."));
  // The applied pair is also the chain of the corrected text.
  ASSERT_TRUE(rig.learning->correctionChainFor(U"Pt has hypertension."));
  // Found with a small "pt" as well, so the lookup ignores case.
  EXPECT_EQ((*rig.learning->correctionChainFor(U"pt has hypertension."))->layer, app::CorrectionChainLayer::bpe);
}

TEST(PassiveLearningTest, CorrectionChainsKeepTheNewestFifty) {
  LearningRig rig;
  rig.build();
  for (int i = 0; i < 51; ++i) {
    rig.learning->recordCorrectionChain(
        toText("word" + std::to_string(i)),
        app::EditCorrectionChain({.rawSttText = U"raw", .layer = app::CorrectionChainLayer::phonetic}));
    // By now word0 to word49 fill the fifty places. "Word0 " is the same key once trimmed and
    // lowered, so it replaces the oldest chain and makes it the newest. When word50 arrives, word1
    // is the oldest and is dropped; without the refresh it would have been word0.
    if (i == 49) {
      rig.learning->recordCorrectionChain(
          U"Word0 ", app::EditCorrectionChain({.rawSttText = U"again", .layer = app::CorrectionChainLayer::spellcheck}));
    }
  }
  EXPECT_EQ(rig.learning->correctionChainCount(), 50u);
  EXPECT_FALSE(rig.learning->correctionChainFor(U"word1"));
  // A chain is also found when its text is only part of the text asked for.
  ASSERT_TRUE(rig.learning->correctionChainFor(U"the word0 here"));
  EXPECT_EQ((*rig.learning->correctionChainFor(U"the word0 here"))->rawSttText, U"again");
}

// The tracker throws, but the exception does not reach the caller of edit(), and repeated edits
// add no further warnings.
TEST(PassiveLearningTest, FailingTelemetryIsLoggedOnce) {
  LearningRig rig;
  rig.telemetryFails = true;
  rig.build();
  for (int i = 0; i < 10; ++i) rig.edit("Pt hypertention.", "Pt hypertension.");
  EXPECT_EQ(rig.logging.messages("PassiveLearning", app::LogLevel::warning),
            (std::vector<std::string>{"Telemetry tracking failed (first occurrence): tracking offline"}));
}

TEST(PassiveLearningHooksTest, HooksReachTheAttachedInstanceAndLogItsFailures) {
  LearningRig rig;
  rig.build();
  app::PassiveLearningHooks hooks(rig.tasks, rig.logging.service);
  const auto injected = app::InjectionResult(
      {.success = true, .trackedWindows = {app::RecentEditWindow({.focusKey = U"gedit:note"})}});
  // The rig's instance exists but is not attached yet, so the hook does nothing and does not fail.
  hooks.onInjection(app::InjectCommitEvent(), injected);  // nothing attached
  EXPECT_TRUE(rig.learning->observations().empty());

  hooks.attach(rig.learning);
  hooks.onInjection(app::InjectCommitEvent(), injected);
  EXPECT_EQ(rig.learning->observations().size(), 1u);

  // Makes the enabled check throw inside the session-end work. The hooks catch it and log it under
  // their own tag, so the caller of onSessionEnd() sees no exception.
  rig.flagFails = true;
  hooks.onSessionEnd();
  EXPECT_EQ(rig.logging.messages("Dareduziv", app::LogLevel::warning),
            (std::vector<std::string>{"Passive learning session-end failed: flag store closed"}));
  // With the flag readable again, the inactivity checked below comes from detach() and not from
  // the failing flag.
  rig.flagFails = false;

  // Detaching also shuts the instance down, although the rig still holds a shared pointer to it.
  hooks.detach();
  EXPECT_FALSE(rig.learning->isActive());
  EXPECT_FALSE(rig.learning->polling());
}

}  // namespace
