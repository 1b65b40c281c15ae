#include "app/macros/dictionary/dictionary_enrichment_service.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "app/macros/dictionary/dictionary_controller_relay.h"
#include "app/macros/dictionary/enriched_dictionary_vm.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app {
namespace {

test::ScriptedReply reply(int status, std::string body) {
  test::ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  return out;
}

test::ScriptedReply closed() {
  test::ScriptedReply out;
  out.closeWithoutReply = true;
  return out;
}


using test::entry;
using Entries = std::vector<PersonalDictionaryEntry>;

constexpr const char* kPath = "/v1/tarvik/dareduziv/llm/enrich_dictionary";

class FixedClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(1'000'000); }
};

// The proxy's reply: "content" holding {"entries": items}.
std::string replyWith(const base::Json& items) {
  return base::Json{{"content", base::Json{{"entries", items}}.dump()}}.dump();
}

base::Json itemsFor(const Entries& entries) {
  base::Json items = base::Json::array();
  for (const auto& e : entries) items.push_back({{"entry_id", e->id}, {"preferred_display", toUtf8(e->correctText)}});
  return items;
}

Entries numbered(int count) {
  Entries out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(entry({.id = i, .heard = U"heard " + toText(std::to_string(i)), .correct = U"Word" + toText(std::to_string(i))}));
  }
  return out;
}

class DictionaryEnrichmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init();
    store.signIn(7);
  }
  std::vector<std::int64_t> cachedIds() {
    std::vector<std::int64_t> out;
    for (const auto& record : cache.readAll()) out.push_back(record.entryId);
    std::sort(out.begin(), out.end());
    return out;
  }
  Outcome<std::vector<DictionaryEnrichment>> enrich(const Entries& entries) {
    return test::runTask(service.enrich(entries));
  }

  test::RecordedLogging logging;
  test::SignedInStore store;
  DictionaryEnrichmentStoreProvider provider{store.store, store.secure};
  EnrichmentCacheStore cache{provider};
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {}}, network};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  FixedClock clock;
  DictionaryEnrichmentService service{cache, client, runner, clock, logging.service};
};

TEST(DictionarySignatureTest, IsOrderFreeAndFollowsTheTexts) {
  const Entries ab{entry({.id = 2, .correct = U"B"}), entry({.id = 1, .correct = U"A"})};
  const Entries ba{ab[1], ab[0]};
  EXPECT_EQ(dictionarySignature(ab), dictionarySignature(ba));
  EXPECT_EQ(dictionarySignature(ab), U"1:heard:A|2:heard:B");
  EXPECT_NE(dictionarySignature(ab), dictionarySignature(Entries{entry({.id = 2, .correct = U"C"}), ab[1]}));
}

TEST(DictionarySignatureTest, ACaseOnlyEntryHashesItsCaseForms) {
  const auto changed = [](test::EntrySpec before, std::optional<Text> correctCase) {
    test::EntrySpec after = before;
    after.correctCase = std::move(correctCase);
    return enrichmentContentHash(entry(before)) != enrichmentContentHash(entry(after));
  };
  EXPECT_TRUE(changed({.heard = U"ct", .correct = U"ct", .correctCase = U"CT"}, U"Ct"));
  EXPECT_FALSE(changed({.heard = U"tylenal", .correct = U"tylenol", .correctCase = U"Tylenol"}, U"TYLENOL"));
}

TEST(ParseEnrichmentItemTest, ReadsItsItemAgainstTheBatch) {
  const std::map<std::int64_t, PersonalDictionaryEntry> batch{
      {12, entry({.id = 12, .heard = U"see tee", .correct = U"ct", .correctCase = U"CT"})}};
  const TimePoint at = TimePoint::local(5);
  const auto parse = [&](const char* item) { return parseEnrichmentItem(base::parse_json(item), batch, at); };
  const std::optional<DictionaryEnrichment> bare = parse(R"({"id": 12})");
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)->casingRule, U"preserve");
  EXPECT_EQ((*bare)->category, U"common");
  EXPECT_FALSE((*bare)->isAcronym);
  EXPECT_EQ((*bare)->contentHash, enrichmentContentHash(batch.at(12)));
  EXPECT_EQ((*bare)->enrichedAt, at);
  const std::optional<DictionaryEnrichment> full =
      parse(R"({"entry_id": 12, "id": 99, "preferred_display": "CT", "is_acronym": true, "category": "medical"})");
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)->preferredDisplay, U"CT");
  EXPECT_TRUE((*full)->isAcronym);

  // A casing rule or a category is taken as the model writes it, whatever its length.
  const std::string longLabel(65, 'x');
  const std::optional<DictionaryEnrichment> labelled =
      parse((R"({"id": 12, "casing_rule": ")" + longLabel + R"(", "category": ")" + longLabel + "\"}").c_str());
  ASSERT_TRUE(labelled);
  EXPECT_EQ((*labelled)->casingRule, toText(longLabel));
  EXPECT_EQ((*labelled)->category, toText(longLabel));
  for (const char* none : {R"({"preferred_display": "CT"})", R"({"id": 13})"}) EXPECT_FALSE(parse(none)) << none;

  // The model's written forms are taken as it writes them, also where they
  // differ from the correction beyond letter case.
  const std::map<std::int64_t, PersonalDictionaryEntry> bacteria{
      {4, entry({.id = 4, .heard = U"e colon", .correct = U"e coli"})}};
  const std::optional<DictionaryEnrichment> written = parseEnrichmentItem(
      base::parse_json(R"({"id": 4, "preferred_display": "E. coli", "sentence_start_display": "E. coli"})"), bacteria,
      at);
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)->preferredDisplay, U"E. coli");
  EXPECT_EQ((*written)->sentenceStartDisplay, U"E. coli");
  for (const char* wrong : {R"({"id": "12"})", R"({"id": 12, "preferred_display": 5})",
                            R"({"id": 12, "is_acronym": "yes"})"}) {
    EXPECT_ANY_THROW(parse(wrong)) << wrong;
  }
}

TEST_F(DictionaryEnrichmentTest, StaleEntriesGoInBatchesOfFiftyAndFreshOnesComeFromTheCache) {
  const Entries entries = numbered(120);
  server.script(kPath, reply(200, replyWith(itemsFor(entries))));
  const auto first = enrich(entries);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().size(), 120u);
  std::vector<std::size_t> batches;
  for (const auto& request : server.requests()) batches.push_back(base::parse_json(request.body).at("entries").size());
  EXPECT_EQ(batches, (std::vector<std::size_t>{50, 50, 20}));

  // Unchanged entries are fresh, with no call; an edited one is sent alone,
  // and a deleted one's record is pruned.
  Entries next(entries.begin() + 1, entries.end());
  next[0] = entry({.id = 2, .heard = U"heard 2", .correct = U"word2"});
  const auto second = enrich(next);
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(base::parse_json(server.requests().back().body).at("entries").size(), 1u);
  EXPECT_EQ(second.value().size(), 119u);
  EXPECT_EQ(second.value().back()->entryId, 2);
  // The edited entry's record was replaced, not doubled.
  EXPECT_EQ(cache.readAll().size(), 119u);
  EXPECT_EQ(cachedIds().front(), 2);
}

TEST_F(DictionaryEnrichmentTest, AFailedModelCallGivesTheFreshCachedEnrichmentsOnly) {
  const Entries entries = numbered(2);
  server.script(kPath, reply(200, replyWith(itemsFor({entries[0]}))));
  ASSERT_TRUE(enrich({entries[0]}).ok());
  const struct {
    const char* name;
    test::ScriptedReply reply;
  } cases[] = {
      {"unreachable", closed()},
      {"server error", reply(500, R"({"detail": "down"})")},
      {"empty content", reply(200, R"({"content": ""})")},
      {"wrong member type", reply(200, replyWith(base::parse_json(R"([{"id": "2"}])")))},
      {"content without an entries list", reply(200, R"({"content": "{}"})")},
      {"entries that are no list", reply(200, R"({"content": "{\"entries\": {}}"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t warningsBefore = logging.messages("DictionaryEnrichmentService", LogLevel::warning).size();
    server.script(kPath, c.reply);
    const auto outcome = enrich(entries);
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.value().size(), 1u);
    EXPECT_EQ(outcome.value()[0]->entryId, 1);
    EXPECT_EQ(cachedIds(), (std::vector<std::int64_t>{1}));
    const auto warnings = logging.messages("DictionaryEnrichmentService", LogLevel::warning);
    ASSERT_EQ(warnings.size(), warningsBefore + 1);
    EXPECT_TRUE(warnings.back().starts_with("Enrichment LLM call failed, returning cached-only: ")) << warnings.back();
  }
  // The proxy's own faults are told by the exception's name and message.
  for (const auto& [body, message] :
       {std::pair{std::string(), std::string("Empty response from enrichment proxy")},
        std::pair{std::string(R"({"content": ""})"), std::string("No content in enrichment proxy response")}}) {
    server.script(kPath, reply(200, body));
    ASSERT_TRUE(enrich(entries).ok());
    EXPECT_EQ(logging.messages("DictionaryEnrichmentService", LogLevel::warning).back(),
              "Enrichment LLM call failed, returning cached-only: DictionaryEnrichmentException: " + message);
  }
}

// A run that finishes last must be the newest: the view model runs one
// enrichment at a time and queues only the newest list.
TEST_F(DictionaryEnrichmentTest, TheViewModelRunsOneEnrichmentAtATimeWithTheNewestList) {
  const Entries all = numbered(3);
  server.script(kPath, reply(200, replyWith(itemsFor(all))));
  test::FakeDictionaryRepository repository;
  DetachedTasks detached;
  auto firstLoad = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Entries{all[0]}, firstLoad});
  PersonalDictionaryVM dictionary(repository, detached, logging.service);
  EnrichedDictionaryVm enriched(dictionary, service, cache, detached, logging.service);
  std::vector<std::size_t> published;
  enriched.listen([&](const auto& list) { published.push_back(list.size()); });

  firstLoad->open();
  ASSERT_TRUE(test::waitUntil([&] { return enriched.busy(); }));
  repository.creates.push_back({all[1]});
  test::runTask(dictionary.addEntry(U"c", U"h", {}));
  repository.creates.push_back({all[2]});
  test::runTask(dictionary.addEntry(U"c", U"h", {}));
  ASSERT_TRUE(test::waitUntil([&] { return !enriched.busy(); }));
  // The first run and one queued run with all three entries.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(published, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(cache.readAll().size(), 3u);

  // Deleting entries needs no call (their records are pruned), and
  // deleting the last one gives an empty list.
  for (std::int64_t id : {1, 2, 3}) {
    repository.removes.push_back({Unit{}});
    test::runTask(dictionary.deleteEntry(id, {}));
  }
  ASSERT_TRUE(test::waitUntil([&] { return !enriched.busy() && enriched.enrichments().empty(); }));
  EXPECT_EQ(server.requests().size(), 2u);
  // The last record stays until the next enrichment prunes it.
  EXPECT_EQ(cachedIds(), (std::vector<std::int64_t>{3}));
}

// The controller pushes what it hears as the whole dictionary: nothing
// before a list is loaded, no blank entries, the current list at install,
// and, across sign-ins, the lists of whichever dictionary is attached.
TEST_F(DictionaryEnrichmentTest, TheControllerRelayCarriesOnlyLoadedListsWithoutBlankEntries) {
  server.script(kPath, reply(200, replyWith(base::Json::array())));
  test::FakeDictionaryRepository repository;
  DetachedTasks detached;
  auto firstLoad = std::make_shared<test::ManualGate>();
  repository.lists.push_back(
      {Entries{entry({.id = 1}), entry({.id = 2, .heard = U" "}), entry({.id = 3, .correct = U""})}, firstLoad});
  auto dictionary = std::make_unique<PersonalDictionaryVM>(repository, detached, logging.service);
  auto enriched = std::make_unique<EnrichedDictionaryVm>(*dictionary, service, cache, detached, logging.service);
  DictionaryControllerRelay relay(logging.service);
  const DictionaryControllerFeeds feeds = relay.feeds();
  const auto ids = [](const Entries& entries) {
    std::vector<std::int64_t> out;
    for (const auto& e : entries) out.push_back(e->id);
    return out;
  };
  std::vector<std::vector<std::int64_t>> heard;
  const auto unsubscribe = feeds.listenDictionary([&](const Entries& entries) { heard.push_back(ids(entries)); });
  EXPECT_FALSE(feeds.dictionaryEntries()) << "nothing attached";
  relay.attach(dictionary.get(), enriched.get());
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(feeds.dictionaryEntries()) << "still loading";
  firstLoad->open();
  EXPECT_EQ(heard, (std::vector<std::vector<std::int64_t>>{{1}}));
  ASSERT_TRUE(feeds.dictionaryEntries());
  EXPECT_EQ(ids(*feeds.dictionaryEntries()), (std::vector<std::int64_t>{1}));
  const auto warnings = logging.messages("PersonalDictionaryVM", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Left dictionary entry 2 out of the engine's list: blank text"),
            warnings.end());
  // A listener installed later hears the loaded list at once.
  std::vector<std::vector<std::int64_t>> late;
  const auto unsubscribeLate = feeds.listenDictionary([&](const Entries& entries) { late.push_back(ids(entries)); });
  EXPECT_EQ(late, (std::vector<std::vector<std::int64_t>>{{1}}));
  unsubscribeLate();
  ASSERT_TRUE(test::waitUntil([&] { return !enriched->busy(); }));

  // Signed out: nothing is known; the next account's loaded list is heard
  // by the same listener.
  relay.attach(nullptr, nullptr);
  enriched.reset();
  dictionary.reset();
  EXPECT_FALSE(feeds.dictionaryEntries());
  EXPECT_TRUE(feeds.dictionaryEnrichments().empty());
  repository.lists.push_back({Entries{entry({.id = 9})}});
  PersonalDictionaryVM next(repository, detached, logging.service);
  ASSERT_TRUE(next.state().loaded());
  EnrichedDictionaryVm nextEnriched(next, service, cache, detached, logging.service);
  relay.attach(&next, &nextEnriched);
  EXPECT_EQ(heard.back(), (std::vector<std::int64_t>{9}));
  EXPECT_EQ(heard.size(), 2u);
  unsubscribe();
  ASSERT_TRUE(test::waitUntil([&] { return !nextEnriched.busy(); }));
  relay.attach(nullptr, nullptr);
}

// A dictation starting while the list had failed to load asks for it
// again and is told, once the load has ended, whether a list is there; a
// loaded list is told at once, and a sign-out meanwhile tells nothing.
TEST_F(DictionaryEnrichmentTest, TheStartOfADictationAsksAgainForAListThatFailed) {
  server.script(kPath, reply(200, replyWith(base::Json::array())));
  test::FakeDictionaryRepository repository;
  DetachedTasks detached;
  repository.lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Connection refused"))});
  PersonalDictionaryVM dictionary(repository, detached, logging.service);
  EnrichedDictionaryVm enriched(dictionary, service, cache, detached, logging.service);
  ASSERT_TRUE(test::waitUntil([&] { return dictionary.state().kind == DictionaryListState::Kind::error; }));
  DictionaryControllerRelay relay(logging.service);
  const DictionaryControllerFeeds feeds = relay.feeds();
  std::vector<bool> told;
  const auto tell = [&](bool loaded) { told.push_back(loaded); };
  feeds.reloadIfFailed(tell);
  EXPECT_TRUE(told.empty()) << "nothing attached: signed out";
  relay.attach(&dictionary, &enriched);

  // Still down: asked again, and told that there is no list.
  repository.lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Connection refused"))});
  feeds.reloadIfFailed(tell);
  ASSERT_TRUE(test::waitUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, (std::vector<bool>{false}));
  EXPECT_EQ(repository.listCalls, 2);

  // Back: the list loads and reaches the engine's feed.
  told.clear();
  repository.lists.push_back({Entries{entry({.id = 5})}});
  feeds.reloadIfFailed(tell);
  ASSERT_TRUE(test::waitUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, (std::vector<bool>{true}));
  ASSERT_TRUE(feeds.dictionaryEntries());
  told.clear();
  feeds.reloadIfFailed(tell);
  EXPECT_EQ(told, (std::vector<bool>{true})) << "a loaded list is told at once";
  EXPECT_EQ(repository.listCalls, 3);

  // Signed out while the load runs: the waiting start hears nothing.
  auto held = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Connection refused")), held});
  dictionary.refresh();
  told.clear();
  feeds.reloadIfFailed(tell);
  relay.attach(nullptr, nullptr);
  held->open();
  ASSERT_TRUE(test::waitUntil([&] { return dictionary.state().kind == DictionaryListState::Kind::error; }));
  EXPECT_TRUE(told.empty());
  ASSERT_TRUE(test::waitUntil([&] { return !enriched.busy(); }));
}

// A sign-out ends the service while the model still answers: the late
// answer is not written into the box, which may by then be another
// account's.
TEST_F(DictionaryEnrichmentTest, AnAnswerAfterTheServiceEndedIsNotCached) {
  test::ScriptedReply late = reply(200, replyWith(itemsFor(numbered(2))));
  late.delayMs = 300;
  server.script(kPath, late);
  auto ending = std::make_unique<DictionaryEnrichmentService>(cache, client, runner, clock, logging.service);
  bool finished = false;
  Outcome<std::vector<DictionaryEnrichment>> outcome = makeFailure<UnknownFailure>("not run");
  const auto run = [&]() -> QCoro::Task<> {
    auto call = ending->enrich(numbered(2));
    outcome = co_await std::move(call);
    finished = true;
  };
  QCoro::Task<> running = run();
  ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
  ending.reset();
  ASSERT_TRUE(test::waitUntil([&] { return finished; }));
  EXPECT_FALSE(outcome.ok());
  EXPECT_TRUE(cache.readAll().empty());
}

}  // namespace
}  // namespace app
