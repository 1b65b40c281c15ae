// The history's records and repository over a scripted server and a real
// signed-in store: the page's decoding and its refusals, the local
// statistics laid onto sessions the backend sent without any, the save's
// body, a dictation whose save fails kept and posted again, the resend
// leaving a copy whose own post is under way to it, passing over a copy
// refused for good, nothing of a signed-out account posted or kept for
// the next, the retry's round while anything is kept, and what a sign-out
// asks of the kept copies (posted within a bound, with progress, or
// deleted).
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_error.h"
#include "app/history/history_repo.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/stepped_clock.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using base::Json;
using uiruntime::testing::drainEvents;

Json record(const std::string& uuid, Json stats = nullptr, Json rating = nullptr) {
  return Json{{"id", "r-" + uuid},          {"dareduziv_uuid", uuid}, {"tarvik_account_id", 41},
              {"dareduziv_text", "text"},    {"start_timestamp", "2025-03-07T14:30:00.000Z"},
              {"duration_ms", 61000.9},      {"word_count", 12},      {"created_at", nullptr},
              {"updated_at", nullptr},       {"stats", stats},        {"rating", rating}};
}

Json page(std::vector<Json> records, std::int64_t total) {
  Json list = Json::array();
  for (Json& r : records) list.push_back(std::move(r));
  return Json{{"dictations", list}, {"total", total}};
}

class ScriptedHistoryServer final : public HistoryRemote {
 public:
  QCoro::Task<DareduzivPageDto> listDareduzivs(std::int64_t limit, std::int64_t offset) override {
    asked.emplace_back(limit, offset);
    const Json reply = pageReply;
    co_return readDareduzivPage(reply);
  }
  QCoro::Task<DareduzivDto> saveDareduziv(Json body) override {
    posted.push_back(body);
    const std::string uuid = body["dareduziv_uuid"].get<std::string>();
    if (holdSaves != nullptr) co_await holdSaves->wait();
    if (failSaves) throw std::runtime_error("Network is unreachable");
    if (const auto refusal = refusals.find(uuid); refusal != refusals.end()) {
      throw HttpError(HttpErrorInfo{.method = "POST", .path = "/v1/tarvik/dareduziv/history", .status = refusal->second,
                                    .body = R"({"detail": "refused"})", .type = TransportErrorType::badResponse,
                                    .message = "refused"});
    }
    Json reply = record(uuid);
    co_return readDareduzivDto(reply);
  }
  std::vector<std::string> postedIds() const {
    std::vector<std::string> ids;
    for (const Json& body : posted) ids.push_back(body["dareduziv_uuid"].get<std::string>());
    return ids;
  }

  Json pageReply = page({}, 0);
  bool failSaves = false;
  // The status a save of the uuid is answered with.
  std::map<std::string, int> refusals;
  // When set, each save waits at it before it is answered.
  ManualGate* holdSaves = nullptr;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  std::vector<Json> posted;
};

struct RepoRig {
  static constexpr std::int64_t kAccount = 41;
  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  RepoRig() { store.signIn(kAccount); }

  DareduzivSessionEntity storedRow(const std::string& id, std::string statsJson) {
    DareduzivSessionEntity row{.sessionId = toText(id), .statsJson = std::move(statsJson)};
    rows.put(row);
    return row;
  }
  std::vector<DareduzivSessionEntity> all() { return rows.query().find(); }

  OpenedStore store;
  UserScopedBox<DareduzivSessionEntity> rows{store.store, store.secure, &store.recovery};
  RecordedLogging logging;
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  // The copies kept for the signed-in account, and which of them wait
  // for the server.
  std::map<std::string, bool> pendingByIds() {
    std::map<std::string, bool> pending;
    for (const DareduzivSessionEntity& row : all()) pending[toUtf8(row.sessionId)] = row.uploadPending;
    return pending;
  }
  // An unsent copy, as a dictation whose save failed leaves it.
  void keepUnsent(const std::string& id, std::int64_t startMicros) {
    DareduzivSessionEntity row{.sessionId = toText(id),
                               .transcript = U"kept",
                               .timestamp = TimePoint::local(startMicros),
                               .uploadPending = true};
    rows.put(row);
  }

  ScriptedHistoryServer server;
  SteppedClock clock;
  FakeScheduler scheduler;
  BackendHistoryRepo repo{server, runner, logging.service, rows, clock, scheduler};
};

const std::string kLocalStats = R"({"llm_request_count": 7})";

TEST(HistoryWire, ReadsRecordsAndRefusesPagesOfTheWrongShape) {
  const DareduzivPageDto read = readDareduzivPage(page({record("a", Json{{"llm_request_count", 3}}, 2.5)}, 9));
  ASSERT_EQ(read.dictations.size(), 1u);
  EXPECT_EQ(read.total, 9);
  EXPECT_EQ(read.dictations[0].durationMs, 61000) << "numbers truncate";
  const DareduzivSession session = sessionFromDto(read.dictations[0]);
  EXPECT_EQ(session->sentiment, DareduzivSentiment::negative) << "2.5 is below 3";
  EXPECT_FALSE(session->timestamp.isUtc());
  EXPECT_EQ(session->timestamp.microsecondsSinceEpoch(), 1741357800000000);
  ASSERT_TRUE(session->stats);
  EXPECT_EQ((*session->stats)->llmRequestCount, 3);
  std::vector<std::string> keys;
  const Json written = read.dictations[0].toJson();
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "dareduziv_uuid", "tarvik_account_id", "dareduziv_text",
                                            "start_timestamp", "duration_ms", "word_count", "created_at", "updated_at",
                                            "stats", "rating"}));

  EXPECT_EQ(sessionFromDto(readDareduzivDto(record("b", nullptr, 3.0)))->sentiment, DareduzivSentiment::positive);
  EXPECT_FALSE(sessionFromDto(readDareduzivDto(record("c")))->sentiment);
  EXPECT_FALSE(sessionFromDto(readDareduzivDto(record("d", Json::object())))->stats) << "an empty object is none";
  EXPECT_FALSE(sessionFromDto(readDareduzivDto(record("e", Json{{"llm_request_count", "x"}})))->stats);

  const struct {
    const char* name;
    Json value;
  } refused[] = {
      {"a missing key", [] { Json r = record("a"); r.erase("word_count"); return page({r}, 1); }()},
      {"a mistyped key", [] { Json r = record("a"); r["dareduziv_text"] = 4; return page({r}, 1); }()},
      {"a non-object element", Json{{"dictations", Json::array({1})}, {"total", 1}}},
      {"a number beyond 64 bits", [] { Json r = record("a"); r["duration_ms"] = 1e30; return page({r}, 1); }()},
      {"no total", Json{{"dictations", Json::array()}}},
      {"stats of another kind", [] { Json r = record("a"); r["stats"] = Json::array(); return page({r}, 1); }()},
  };
  for (const auto& c : refused) EXPECT_THROW(readDareduzivPage(c.value), std::runtime_error) << c.name;
  Json bad = record("a");
  bad["start_timestamp"] = "yesterday";
  EXPECT_THROW(sessionFromDto(readDareduzivDto(bad)), std::runtime_error);
}

TEST(HistoryWire, SaveBodyIsUtcWithMillisecondsAndStatsOnlyWhenPresent) {
  const DareduzivSession plain({.sessionId = U"s1", .transcript = U"Hello", .timestamp = TimePoint::utc(1741357800123000),
                                .durationMs = 5, .wordCount = 1});
  EXPECT_EQ(saveRequestBody(plain).dump(),
            R"({"dareduziv_uuid":"s1","dareduziv_text":"Hello","start_timestamp":"2025-03-07T14:30:00.123Z","duration_ms":5,"word_count":1})");
  const DareduzivSession precise({.sessionId = U"s2", .timestamp = TimePoint::local(1741357800123456),
                                  .stats = SessionStats({.llmRequestCount = 2})});
  const Json body = saveRequestBody(precise);
  EXPECT_EQ(body["start_timestamp"], "2025-03-07T14:30:00.123456Z");
  EXPECT_EQ(body["stats"]["llm_request_count"], 2);
  EXPECT_FALSE(body.contains("rating"));
  EXPECT_FALSE(body.contains("tarvik_account_id"));
}

TEST(HistoryRepo, LaysLocalStatsOnlyOntoSessionsWithoutTheBackendsOwn) {
  RepoRig rig;
  rig.storedRow("empty-stats", kLocalStats);
  rig.storedRow("backend-wins", kLocalStats);
  rig.storedRow("unreadable", R"({"llm_request_count": "many"})");
  rig.storedRow("array", "[1, 2]");
  rig.storedRow("broken", "{not json");
  rig.server.pageReply = page({record("empty-stats", Json::object()), record("backend-wins", Json{{"llm_request_count", 3}}),
                               record("unreadable"), record("array"), record("broken"), record("no-row")},
                              6);
  const Outcome<DareduzivPage> read = runTask(rig.repo.listDareduzivs(50, 0));
  ASSERT_TRUE(read.ok());
  const auto& sessions = read.value()->sessions;
  ASSERT_EQ(sessions.size(), 6u);
  EXPECT_EQ((*sessions[0]->stats)->llmRequestCount, 7) << "an empty backend object takes the local copy";
  EXPECT_EQ((*sessions[1]->stats)->llmRequestCount, 3) << "the backend's statistics win";
  for (std::size_t i = 2; i < 6; ++i) EXPECT_FALSE(sessions[i]->stats) << i;
  EXPECT_EQ(rig.logging.messages("HistoryRepo", LogLevel::info),
            (std::vector<std::string>{"Merged local stats onto 1 sessions",
                                      "Loaded 6 sessions (offset=0, total=6, 2 DTOs have stats, 2 domain objects have stats)"}));
  EXPECT_EQ(rig.server.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 0}}));
}

TEST(HistoryRepo, EmptyPagesAndNobodySignedIn) {
  RepoRig rig;
  ASSERT_TRUE(runTask(rig.repo.listDareduzivs(50, 0)).ok());
  EXPECT_EQ(rig.logging.messages("HistoryRepo", LogLevel::info).back(),
            "Loaded 0 sessions (offset=0, total=0, 0 DTOs have stats, 0 domain objects have stats)");

  rig.store.secure.delete_("tarvik_account_id");
  rig.server.pageReply = page({record("a")}, 1);
  const Outcome<DareduzivPage> read = runTask(rig.repo.listDareduzivs(50, 0));
  ASSERT_TRUE(read.ok()) << "the page comes back unmerged";
  EXPECT_EQ(read.value()->sessions.size(), 1u);
  const auto warnings = rig.logging.messages("HistoryRepo", LogLevel::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Failed to merge local stats: ")) << warnings[0];

  Json bad = record("a");
  bad["start_timestamp"] = "not a time";
  rig.server.pageReply = page({bad}, 1);
  EXPECT_FALSE(runTask(rig.repo.listDareduzivs(50, 0)).ok()) << "a start that is not ISO-8601 fails the page";
}

TEST(HistoryRepo, SaveUpdatesTheRowOfItsIdAndAFailedSaveIsPostedAgainLater) {
  RepoRig rig;
  const DareduzivSession first({.sessionId = U"s1", .transcript = U"first", .timestamp = TimePoint::local(1'000'000),
                                .stats = SessionStats({.llmRequestCount = 4})});
  ASSERT_TRUE(runTask(rig.repo.saveDareduziv(first)).ok());
  ASSERT_TRUE(runTask(rig.repo.saveDareduziv(first)).ok());
  ASSERT_EQ(rig.all().size(), 1u) << "a second save of an id writes over its row";
  EXPECT_FALSE(rig.all()[0].uploadPending);
  EXPECT_EQ(statsFromText(rig.all()[0].statsJson), first->stats);

  // No network at the end of two dictations: both stay, marked unsent.
  rig.server.failSaves = true;
  const DareduzivSession older({.sessionId = U"s2", .transcript = U"older", .timestamp = TimePoint::local(2'000'000)});
  const DareduzivSession newer({.sessionId = U"s3", .transcript = U"newer", .timestamp = TimePoint::local(3'000'000)});
  EXPECT_FALSE(runTask(rig.repo.saveDareduziv(newer)).ok());
  EXPECT_FALSE(runTask(rig.repo.saveDareduziv(older)).ok());
  EXPECT_EQ(rig.all().size(), 3u) << "nothing is lost locally";
  EXPECT_TRUE(rig.repo.keptUnsent(U"s2"));
  EXPECT_TRUE(rig.repo.keptUnsent(U"s3"));
  EXPECT_FALSE(rig.repo.keptUnsent(U"s1")) << "the server has it";
  EXPECT_FALSE(rig.repo.keptUnsent(U"s9")) << "never saved";
  int resentCount = 0;
  rig.repo.setResentListener([&](int n) { resentCount = n; });
  // The next page that loads posts them again, oldest first.
  rig.server.failSaves = false;
  rig.server.posted.clear();
  ASSERT_TRUE(runTask(rig.repo.listDareduzivs(50, 0)).ok());
  ASSERT_TRUE(waitUntil([&] { return resentCount == 2; }));
  ASSERT_EQ(rig.server.posted.size(), 2u);
  EXPECT_EQ(rig.server.posted[0]["dareduziv_uuid"], "s2");
  EXPECT_EQ(rig.server.posted[1]["dareduziv_uuid"], "s3");
  for (const DareduzivSessionEntity& row : rig.all()) EXPECT_FALSE(row.uploadPending) << toUtf8(row.sessionId);
  EXPECT_FALSE(rig.repo.keptUnsent(U"s2"));
  EXPECT_EQ(runTask(rig.repo.resendUnsent()), 0);
}

TEST(HistoryRepo, AResendLeavesACopyWhosePostIsUnderWayToIt) {
  RepoRig rig;
  ManualGate answer;
  rig.server.holdSaves = &answer;
  const DareduzivSession session({.sessionId = U"s1", .transcript = U"live", .timestamp = TimePoint::local(1'000'000)});
  bool saved = false;
  auto saving = [&]() -> QCoro::Task<> {
    const Outcome<Unit> outcome = co_await rig.repo.saveDareduziv(session);
    saved = outcome.ok();
  };
  QCoro::Task<> save = saving();
  ASSERT_TRUE(waitUntil([&] { return answer.waiting(); }));
  // A page loads while the save's own post waits for its answer: the copy
  // is marked unsent, but it is that post's to send.
  int resent = -1;
  auto resending = [&]() -> QCoro::Task<> { resent = co_await rig.repo.resendUnsent(); };
  QCoro::Task<> resend = resending();
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return saved && resent >= 0; }));
  EXPECT_EQ(resent, 0);
  EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"s1"})) << "the dictation was posted twice";
  EXPECT_EQ(rig.pendingByIds(), (std::map<std::string, bool>{{"s1", false}}));
}

TEST(HistoryRepo, ACopyRefusedForGoodIsPassedOverAndTriedAgainAfterItsBackOff) {
  struct Case {
    int status;
    bool forGood;
  };
  for (const Case c : {Case{400, true}, Case{404, true}, Case{409, true}, Case{422, true}, Case{401, false},
                       Case{408, false}, Case{429, false}, Case{500, false}, Case{503, false}}) {
    SCOPED_TRACE(c.status);
    RepoRig rig;
    rig.keepUnsent("refused", 1'000'000);
    rig.keepUnsent("later", 2'000'000);
    rig.server.refusals["refused"] = c.status;
    const int posted = runTask(rig.repo.resendUnsent());
    if (!c.forGood) {
      // The network or the server may take it later: nothing after it is
      // posted before it, and the next resend tries it at once.
      EXPECT_EQ(posted, 0);
      EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"refused"}));
      runTask(rig.repo.resendUnsent());
      EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"refused", "refused"}));
      continue;
    }
    // Refused for good: the later one is posted all the same, the refused
    // one kept unsent.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"refused", "later"}));
    EXPECT_EQ(rig.pendingByIds(), (std::map<std::string, bool>{{"later", false}, {"refused", true}}));
    // It waits out its back-off (5 minutes), then twice as long.
    rig.server.posted.clear();
    rig.clock.advanceSeconds(299);
    runTask(rig.repo.resendUnsent());
    EXPECT_TRUE(rig.server.posted.empty()) << "tried again within its back-off";
    rig.clock.advanceSeconds(1);
    runTask(rig.repo.resendUnsent());
    EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"refused"}));
    rig.clock.advanceSeconds(599);
    runTask(rig.repo.resendUnsent());
    EXPECT_EQ(rig.server.posted.size(), 1u) << "the second back-off is not twice the first";
    // Taken at last.
    rig.server.refusals.clear();
    rig.clock.advanceSeconds(1);
    EXPECT_EQ(runTask(rig.repo.resendUnsent()), 1);
    EXPECT_EQ(rig.pendingByIds(), (std::map<std::string, bool>{{"later", false}, {"refused", false}}));
  }
}

TEST(HistoryRepo, NothingOfASignedOutAccountIsPostedOrKeptForTheNextOne) {
  RepoRig rig;
  rig.keepUnsent("first", 1'000'000);
  rig.keepUnsent("second", 2'000'000);
  ManualGate answer;
  rig.server.holdSaves = &answer;
  int resent = -1;
  auto resending = [&]() -> QCoro::Task<> { resent = co_await rig.repo.resendUnsent(); };
  QCoro::Task<> resend = resending();
  ASSERT_TRUE(waitUntil([&] { return answer.waiting(); }));
  // A dictation's save is under way too when the account signs out and
  // another signs in.
  const DareduzivSession live({.sessionId = U"live", .transcript = U"the first account's words",
                               .timestamp = TimePoint::local(3'000'000)});
  bool saved = false;
  auto saving = [&]() -> QCoro::Task<> { saved = (co_await rig.repo.saveDareduziv(live)).ok(); };
  QCoro::Task<> save = saving();
  rig.store.signIn(42);
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return resent >= 0 && saved; }));
  EXPECT_EQ(resent, 1);
  EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"first", "live"}))
      << "the last account's copy was posted with the next one's sign-in";
  EXPECT_TRUE(rig.all().empty()) << "the next account holds a copy of the last one's dictation";
}

// While a copy is kept the next resend is due within the retry's round,
// for whoever is signed in; once nothing is kept no round is due.
TEST(HistoryRepo, AKeptCopyIsPostedAgainWithinTheRetrysRound) {
  RepoRig rig;
  rig.server.failSaves = true;
  const DareduzivSession session({.sessionId = U"s1", .transcript = U"kept", .timestamp = TimePoint::local(1'000'000)});
  ASSERT_FALSE(runTask(rig.repo.saveDareduziv(session)).ok());
  rig.server.failSaves = false;
  rig.server.posted.clear();
  rig.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval - std::chrono::seconds(1));
  drainEvents();
  EXPECT_TRUE(rig.server.posted.empty()) << "posted before its round";
  rig.scheduler.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitUntil([&] { return !rig.server.posted.empty() && !rig.repo.keptUnsent(U"s1"); }));
  EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"s1"}));
  rig.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval * 4);
  drainEvents();
  EXPECT_EQ(rig.server.posted.size(), 1u) << "rounds went on with nothing kept";

  // Another account's copy waits for that account: the rounds go on, but
  // post nothing for whoever is signed in now.
  rig.keepUnsent("theirs", 2'000'000);
  rig.store.signIn(42);
  ASSERT_EQ(runTask(rig.repo.resendUnsent()), 0);
  rig.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval * 2);
  drainEvents();
  EXPECT_EQ(rig.server.posted.size(), 1u);
  EXPECT_EQ(rig.repo.unsentCount(), 0);
  EXPECT_EQ(rig.repo.unsentOnThisMachine(), 1);
  rig.store.signIn(RepoRig::kAccount);
  rig.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval);
  ASSERT_TRUE(waitUntil([&] { return rig.server.posted.size() == 2u; }));
  EXPECT_EQ(rig.server.postedIds().back(), "theirs");
}

// What a sign-out does with the kept copies: a resend under way is let end
// first, each copy taken is told, the wait ends at its bound while a post
// hangs, and a deletion takes only the signed-in account's.
TEST(HistoryRepo, ASignOutsPostWaitsForTheResendUnderWayTellsItsProgressAndEndsAtItsBound) {
  RepoRig rig;
  rig.keepUnsent("older", 1'000'000);
  rig.keepUnsent("newer", 2'000'000);
  ManualGate answer;
  rig.server.holdSaves = &answer;
  int resent = -1;
  auto resending = [&]() -> QCoro::Task<> { resent = co_await rig.repo.resendUnsent(); };
  QCoro::Task<> resend = resending();
  ASSERT_TRUE(waitUntil([&] { return answer.waiting(); }));
  rig.server.failSaves = true;
  std::vector<std::pair<int, int>> progress;
  bool posted = false;
  auto posting = [&]() -> QCoro::Task<> {
    co_await rig.repo.postUnsent(std::chrono::seconds(20), [&](int done, int of) { progress.emplace_back(done, of); });
    posted = true;
  };
  QCoro::Task<> post = posting();
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return posted && resent == 0; }));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}})) << "the sign-out's own post began before the other's end";
  EXPECT_EQ(rig.server.postedIds(), (std::vector<std::string>{"older", "older"}));

  rig.server.failSaves = false;
  progress.clear();
  runTask(rig.repo.postUnsent(std::chrono::seconds(20), [&](int done, int of) { progress.emplace_back(done, of); }));
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(rig.repo.unsentCount(), 0);

  // A post that hangs: the wait ends at the bound.
  ManualGate hung;
  rig.server.holdSaves = &hung;
  rig.keepUnsent("hung", 3'000'000);
  posted = false;
  auto postingWhileHung = [&]() -> QCoro::Task<> {
    co_await rig.repo.postUnsent(std::chrono::seconds(20), {});
    posted = true;
  };
  QCoro::Task<> bounded = postingWhileHung();
  ASSERT_TRUE(waitUntil([&] { return hung.waiting(); }));
  rig.scheduler.advance(std::chrono::seconds(20));
  ASSERT_TRUE(waitUntil([&] { return posted; }));
  EXPECT_EQ(rig.repo.unsentCount(), 1);
  hung.open();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.unsentCount() == 0; })) << "the posting did not go on alone";

  // Deleting takes the signed-in account's unsent copies, no other.
  rig.server.holdSaves = nullptr;
  rig.keepUnsent("mine", 4'000'000);
  rig.store.signIn(42);
  rig.keepUnsent("theirs", 5'000'000);
  rig.store.signIn(RepoRig::kAccount);
  EXPECT_EQ(rig.repo.discardUnsent(), 1);
  EXPECT_EQ(rig.repo.unsentCount(), 0);
  EXPECT_EQ(rig.repo.unsentOnThisMachine(), 1);
  EXPECT_TRUE(rig.pendingByIds().contains("older")) << "a copy the server has went with the deletion";
}

}  // namespace
}  // namespace app::test
