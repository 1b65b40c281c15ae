/*
 * Tests the dictionary's view model, and the screen's view model on top of it, over a fake
 * repository that answers from queues filled by the test. A reply may carry a gate, which holds it
 * until the test opens it; that is how loads, saves and imports are made to overlap in a known
 * order. Lists that reach the entries listener collect in `pushed` and messages for the user in
 * `errors`, so tests can check what was published as well as what is held. Replies must be queued
 * before the call that takes them.
 */
#include "app/macros/dictionary/personal_dictionary_vm.h"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "app/macros/dictionary/personal_dictionary_screen_vm.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using test::entry;
using test::runTask;
using Entries = std::vector<PersonalDictionaryEntry>;

// Keeps the order of the entries, so comparing ids checks the sorting too.
std::vector<std::int64_t> idsOf(const Entries& entries) {
  std::vector<std::int64_t> out;
  for (const auto& e : entries) out.push_back(e->id);
  return out;
}

class PersonalDictionaryVmTest : public ::testing::Test {
 protected:
  // The first load answers `first` (hanging at `firstGate` when given).
  std::unique_ptr<PersonalDictionaryVM> build(Outcome<Entries> first,
                                              std::shared_ptr<test::ManualGate> firstGate = nullptr) {
    // Queued before the view model exists, because no test asks for the first load itself: it
    // starts without a further call.
    repository.lists.push_back({std::move(first), std::move(firstGate)});
    auto vm = std::make_unique<PersonalDictionaryVM>(repository, detached, logging.service);
    vm->listenEntries([this](const Entries& entries) { pushed.push_back(idsOf(entries)); });
    return vm;
  }
  // The "boom" here is the text the log test expects in its warning.
  static Outcome<Entries> failure() { return Outcome<Entries>(makeFailure<ServerFailure>("boom")); }

  test::RecordedLogging logging;
  DetachedTasks detached;
  test::FakeDictionaryRepository repository;
  // Every list the dictation controller would push.
  std::vector<std::vector<std::int64_t>> pushed;
  // Grows through the whole test; tests that check one step's messages clear it first.
  std::vector<std::string> errors;
  DictionaryErrorCallback onError = [this](const std::string& message) { errors.push_back(message); };
};

TEST_F(PersonalDictionaryVmTest, ChangesApplyToTheLoadedListInItsOrder) {
  // The newest change comes first: entry 2 at 9 stands before entry 1 at 5, although the reply had
  // them the other way round.
  auto vm = build(Entries{entry({.id = 1, .updatedMicros = 5}), entry({.id = 2, .updatedMicros = 9})});
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{2, 1}));

  // Time 7 falls between 9 and 5, so the new entry lands in the middle, giving 2, 3, 1. The update
  // then lifts entry 1 to 10 and moves it to the front: 1, 2, 3.
  repository.creates.push_back({entry({.id = 3, .updatedMicros = 7})});
  EXPECT_TRUE(runTask(vm->addEntry(U"c", U"h", onError)));
  repository.updates.push_back({entry({.id = 1, .correct = U"new", .updatedMicros = 10})});
  EXPECT_TRUE(runTask(vm->updateEntry(U"new", 1, U"h", onError)));
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(vm->entries()[0]->correctText, U"new");

  // A delete the backend no longer knows removes the entry and succeeds;
  // another failure changes nothing and reaches the callback.
  repository.removes.push_back({Outcome<Unit>(makeFailure<NotFoundFailure>("gone"))});
  EXPECT_TRUE(runTask(vm->deleteEntry(2, onError)));
  repository.removes.push_back({Outcome<Unit>(makeFailure<ServerFailure>("down"))});
  EXPECT_FALSE(runTask(vm->deleteEntry(3, onError)));
  repository.creates.push_back({Outcome<PersonalDictionaryEntry>(makeFailure<ValidationFailure>("exists"))});
  EXPECT_FALSE(runTask(vm->addEntry(U"c", U"h", onError)));
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{1, 3}));
  // "gone" is missing here because the delete of an unknown entry counted as done.
  EXPECT_EQ(errors, (std::vector<std::string>{"down", "exists"}));
  EXPECT_EQ(pushed.back(), (std::vector<std::int64_t>{1, 3}));
}

// A change with no list loaded and no load running is applied to the list
// held then: none ever loaded, an empty one (the list is the new entry
// alone); after a reload that failed, the last list loaded. It is the list
// from then on, with no second load.
TEST_F(PersonalDictionaryVmTest, AChangeAfterAFailedLoadIsAppliedToTheListHeldThen) {
  // The callback is left empty in both changes, since the repository is scripted to accept them.
  const auto add = [](PersonalDictionaryVM& vm, test::FakeDictionaryRepository& repo) {
    repo.creates.push_back({entry({.id = 3})});
    return vm.addEntry(U"c", U"h", {});
  };
  const auto remove = [](PersonalDictionaryVM& vm, test::FakeDictionaryRepository& repo) {
    repo.removes.push_back({Unit{}});
    return vm.deleteEntry(1, {});
  };
  // `loadedBefore` chooses which load fails, the first or a later one, and `list` is what must be
  // both held and pushed after the change. A delete with nothing loaded still ends in a loaded
  // state, with an empty list.
  const struct {
    const char* name;
    bool loadedBefore;
    std::function<QCoro::Task<bool>(PersonalDictionaryVM&, test::FakeDictionaryRepository&)> change;
    std::vector<std::int64_t> list;
  } cases[] = {
      {"an add after the first load failed", false, add, {3}},
      {"a delete after the first load failed", false, remove, {}},
      {"an add after a reload failed", true, add, {1, 2, 3}},
      {"a delete after a reload failed", true, remove, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so what the case before pushed and counted must go, or the
    // checks below would read it.
    pushed.clear();
    repository.listCalls = 0;
    auto vm = c.loadedBefore ? build(Entries{entry({.id = 1}), entry({.id = 2})}) : build(failure());
    if (c.loadedBefore) {
      // The first load has to finish before the refresh, so that there is a last loaded list to
      // fall back on.
      ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
      repository.lists.push_back({failure(), nullptr});
      vm->refresh();
    }
    // The change must come after the failure has arrived. Made while the load still runs, it would
    // ask for the list again instead of being applied to the one held.
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().kind == DictionaryListState::Kind::error; }));
    EXPECT_TRUE(runTask(c.change(*vm, repository)));
    ASSERT_TRUE(vm->state().loaded());
    EXPECT_EQ(idsOf(vm->entries()), c.list);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back(), c.list);
    // Two calls are the first load and the refresh; one is the first load alone.
    EXPECT_EQ(repository.listCalls, c.loadedBefore ? 2 : 1) << "no load after the change";
  }
}

// A change while a load runs is not applied to a list that is not the
// backend's yet: the page and the engine would lose every other entry until
// the answer, and the answer, asked for before the change, would take it
// back. The list is asked for again, and the newest answer is the list.
TEST_F(PersonalDictionaryVmTest, AChangeWhileALoadRunsReloadsInsteadOfPublishingAPartialList) {
  // Holds the first load open, so that the add happens while it runs.
  auto first = std::make_shared<test::ManualGate>();
  auto vm = build(Entries{entry({.id = 1}), entry({.id = 2})}, first);
  repository.creates.push_back({entry({.id = 3})});
  // Second in the queue, behind the held reply, so the reload that the add causes takes this one.
  repository.lists.push_back({Entries{entry({.id = 1}), entry({.id = 2}), entry({.id = 3})}, nullptr});
  EXPECT_TRUE(runTask(vm->addEntry(U"c", U"h", {})));
  EXPECT_EQ(repository.listCalls, 2);
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  first->open();
  // The log line is the sign that the older answer has come and been dropped. Without this wait
  // the checks below could pass merely because it had not arrived yet.
  ASSERT_TRUE(test::waitUntil([&] {
    const std::vector<std::string> lines = logging.messages("PersonalDictionaryVM", LogLevel::fine);
    return std::find(lines.begin(), lines.end(), "Dropped an older dictionary load") != lines.end();
  }));
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{1, 2, 3}));
  // Exactly one push: neither the new entry alone, {3}, nor the older answer, {1, 2}, went out.
  EXPECT_EQ(pushed, (std::vector<std::vector<std::int64_t>>{{1, 2, 3}})) << "the older answer was published";
}

// A load that failed (the backend down at the start) is asked again when
// the list is wanted: the failure stays shown until the answer, and the
// list then reaches the engine. A list that loaded, or a load under way, is
// left alone.
TEST_F(PersonalDictionaryVmTest, AFailedLoadIsAskedAgainKeepingItsFailureShownUntilTheAnswer) {
  auto vm = build(failure());
  std::vector<DictionaryListState::Kind> kinds;
  vm->listenState([&](const DictionaryListState& state) { kinds.push_back(state.kind); });
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().kind == DictionaryListState::Kind::error; }));
  // Forgets the states up to the failure, so that what follows shows only what the second load
  // did.
  kinds.clear();

  auto answer = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Entries{entry({.id = 4})}, answer});
  // The second call finds the load of the first still held at its gate and must not start another,
  // so the count is 2: the failed load and this one.
  vm->reloadIfFailed();
  vm->reloadIfFailed();
  EXPECT_EQ(repository.listCalls, 2) << "one load at a time";
  EXPECT_EQ(vm->state().kind, DictionaryListState::Kind::error) << "the failure stays shown meanwhile";
  answer->open();
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  // A single state, data, means the retry went from the error straight to the list, with no
  // loading state shown in between.
  EXPECT_EQ(kinds, (std::vector<DictionaryListState::Kind>{DictionaryListState::Kind::data}));
  EXPECT_EQ(pushed, (std::vector<std::vector<std::int64_t>>{{4}}));

  vm->reloadIfFailed();
  EXPECT_EQ(repository.listCalls, 2) << "a loaded list is not asked again";
}

// Each listener is removed by its own id: the state listeners and the
// entries listeners are numbered alike, and removing one of the entries
// must not take away a state listener (the page's) of the same number.
TEST_F(PersonalDictionaryVmTest, RemovingAnEntriesListenerLeavesTheStateListenersAlone) {
  // Built by hand rather than with build(), whose own entries listener would take the first number
  // and spoil the match between the two kinds.
  auto answer = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Entries{entry({.id = 1})}, answer});
  PersonalDictionaryVM vm(repository, detached, logging.service);
  int states = 0;
  int lists = 0;
  vm.listenState([&](const DictionaryListState&) { ++states; });
  const uiruntime::ListenerId entries = vm.listenEntries([&](const Entries&) { ++lists; });
  vm.unlisten(entries);
  // Opened only after the removal, so the answer meets just the listeners that are left: the state
  // listener runs once and the entries listener not at all.
  answer->open();
  ASSERT_TRUE(test::waitUntil([&] { return vm.state().loaded(); }));
  EXPECT_EQ(states, 1);
  EXPECT_EQ(lists, 0);
}

TEST_F(PersonalDictionaryVmTest, OnlyTheNewestLoadPublishesAndALoadOlderThanAChangeIsDropped) {
  auto vm = build(Entries{entry({.id = 1})});
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  // Drops the push of the first load, leaving the final check with only what the refreshes and the
  // import published.
  pushed.clear();

  // Two refreshes; the older reply arrives last and is dropped.
  auto older = std::make_shared<test::ManualGate>();
  auto newer = std::make_shared<test::ManualGate>();
  // Replies are taken in the order queued: the first refresh gets the older list, the second the
  // newer one.
  repository.lists.push_back({Entries{entry({.id = 1})}, older});
  repository.lists.push_back({Entries{entry({.id = 1}), entry({.id = 2})}, newer});
  vm->refresh();
  vm->refresh();
  newer->open();
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  older->open();
  runTask(vm->ensureLoaded());
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{1, 2}));

  // A load in flight when an import's new entries arrive is dropped: the
  // import's own reload is the one that publishes, and the import returns
  // once it has.
  auto stale = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Entries{entry({.id = 1})}, stale});
  vm->refresh();
  repository.imports.push_back({VocabularyImportResult({.wordsImported = 1})});
  auto reload = std::make_shared<test::ManualGate>();
  repository.lists.push_back({Entries{entry({.id = 1}), entry({.id = 2}), entry({.id = 9})}, reload});
  QTemporaryDir dir;
  const std::string path = dir.filePath("terms.txt").toStdString();
  std::ofstream(path) << "x\n";
  // The outer optional stays empty until the import returns; the inner one is its result, empty
  // when the import failed.
  std::optional<std::optional<VocabularyImportResult>> imported;
  // Spawned rather than run to its end, because the import waits for a reload whose gate this test
  // opens further down.
  detached.spawn([&]() -> QCoro::Task<> { imported = co_await vm->importVocabulary(path, onError); });
  // Once the reload waits at its gate the upload is over, so the stale load opened next is older
  // than the imported entries.
  ASSERT_TRUE(test::waitUntil([&] { return reload->waiting(); }));
  stale->open();
  EXPECT_FALSE(imported) << "returned before its reload";
  reload->open();
  ASSERT_TRUE(test::waitUntil([&] { return imported.has_value(); }));
  ASSERT_TRUE(*imported);
  EXPECT_TRUE(vm->state().loaded());
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{1, 2, 9}));
  // Two pushes for four loads: {1, 2} from the newer refresh and {1, 2, 9} from the import's
  // reload. The {1} of the older refresh and of the stale load never shows up.
  EXPECT_EQ(pushed, (std::vector<std::vector<std::int64_t>>{{1, 2}, {1, 2, 9}}));
}

TEST_F(PersonalDictionaryVmTest, UploadFailuresReachTheCallbackAsTheUsersTexts) {
  auto vm = build(Entries{});
  QTemporaryDir dir;
  const std::string path = dir.filePath("terms.txt").toStdString();
  std::ofstream(path) << "CT\n";
  // Network and expired-session failures get a fixed text in place of their own "socket" or "401",
  // while a validation message passes through as the server worded it.
  const struct {
    FailurePtr failure;
    const char* expected;
  } cases[] = {
      {makeFailure<NetworkFailure>("socket"), "Could not reach the server. Check your connection and try again."},
      {makeFailure<UnauthorizedFailure>("401"), "Your session expired. Sign in again to import vocabulary."},
      {makeFailure<ValidationFailure>("Not a text file"), "Not a text file"},
  };
  for (const auto& c : cases) {
    errors.clear();
    repository.previews.push_back({Outcome<VocabularyImportPreview>(c.failure)});
    EXPECT_FALSE(runTask(vm->previewVocabulary(path, onError)));
    repository.imports.push_back({Outcome<VocabularyImportResult>(c.failure)});
    EXPECT_FALSE(runTask(vm->importVocabulary(path, onError)));
    // The text appears twice because preview and import each report the same failure once.
    EXPECT_EQ(errors, (std::vector<std::string>{c.expected, c.expected}));
  }
}

// Each upload reads the file as it is then: a file changed after the
// preview is imported as it now stands, and one deleted fails the import
// with the file's error.
TEST_F(PersonalDictionaryVmTest, EachUploadSendsTheFileAsItIsThen) {
  auto vm = build(Entries{});
  QTemporaryDir dir;
  const std::string path = dir.filePath("terms.txt").toStdString();
  std::ofstream(path) << "CT\nMRI\n";
  repository.previews.push_back({VocabularyImportPreview({.wordCount = 2, .newWordCount = 2})});
  ASSERT_TRUE(runTask(vm->previewVocabulary(path, onError)));
  // Opening the file this way truncates it, so it now holds these three lines rather than five.
  std::ofstream(path) << "CT\nMRI\nEKG\n";
  repository.imports.push_back({VocabularyImportResult({.wordsImported = 3})});
  // An import that brought in words asks for the list again, and this is the reply to that reload.
  repository.lists.push_back({Entries{}});
  ASSERT_TRUE(runTask(vm->importVocabulary(path, onError)));
  EXPECT_EQ(repository.uploads, (std::vector<std::string>{"CT\nMRI\n", "CT\nMRI\nEKG\n"}));

  std::filesystem::remove(path);
  errors.clear();
  // No import reply is queued: the missing file decides the outcome, and its message is the one
  // the user sees.
  EXPECT_FALSE(runTask(vm->importVocabulary(path, onError)));
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0], "Couldn't read terms.txt: No such file or directory");
}

TEST_F(PersonalDictionaryVmTest, TheScreenStateEditsSavesAndLetsGoOfAVanishedEntry) {
  auto vm = build(Entries{entry({.id = 1}), entry({.id = 2})});
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  PersonalDictionaryScreenVm screen(*vm, logging.service);
  // The leading blank is kept and takes part in the match: at the end, with entry 2 left, " he"
  // finds no row and "he" finds one.
  screen.setPersonalSearchQuery(U" he");
  EXPECT_EQ(screen.state()->personalSearchQuery, U" he");

  // Editing holds the keep-alive. It is released further down, when the edited entry is deleted.
  screen.startEditing(1);
  EXPECT_TRUE(screen.keepAliveHeld());
  auto gate = std::make_shared<test::ManualGate>();
  repository.updates.push_back({Outcome<PersonalDictionaryEntry>(makeFailure<ServerFailure>("no")), gate});
  // The task runs up to the gate before it is awaited, which lets the next line see the row marked
  // as saving. Without the gate the save could be over by then.
  auto saving = screen.saveEntry(1, U" h ", U" c ", onError);
  EXPECT_EQ(screen.state()->savingEntryId, 1);
  gate->open();
  EXPECT_FALSE(runTask(std::move(saving)));
  // A failed save keeps the row in editing.
  EXPECT_EQ(screen.state()->editingEntryId, 1);
  EXPECT_FALSE(screen.state()->savingEntryId);

  // Two replies for three ids: entry 1 is deleted, entry 2 fails, and the loop stops before asking
  // about 3. Hence "1 of 3" in the message.
  repository.removes.push_back({Unit{}});
  repository.removes.push_back({Outcome<Unit>(makeFailure<ServerFailure>("stop"))});
  errors.clear();
  EXPECT_FALSE(runTask(screen.deleteEntries({1, 2, 3}, onError)));
  EXPECT_EQ(errors, (std::vector<std::string>{"Removed 1 of 3 spellings before an error. Delete the term again to "
                                              "remove the rest."}));
  // Entry 1 was the one being edited, and its deletion ends the editing even though the whole call
  // failed.
  EXPECT_FALSE(screen.state()->editingEntryId);
  EXPECT_FALSE(screen.keepAliveHeld());
  EXPECT_EQ(idsOf(vm->entries()), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(screen.filteredPersonalRows().size(), 0u);
  screen.setPersonalSearchQuery(U"he");
  EXPECT_EQ(screen.filteredPersonalRows().size(), 1u);
}

TEST_F(PersonalDictionaryVmTest, LoadsTellWhatTheyLoadedOrWhyTheyFailed) {
  auto vm = build(Entries{entry({.id = 1}), entry({.id = 2})});
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  repository.lists.push_back({failure()});
  vm->refresh();
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().kind == DictionaryListState::Kind::error; }));
  // The whole info log is compared: the second load adds its starting line but no count, and its
  // failure goes to the warnings instead.
  EXPECT_EQ(logging.messages("PersonalDictionaryVM", LogLevel::info),
            (std::vector<std::string>{"Loading personal dictionary entries", "Loaded 2 dictionary entries",
                                      "Loading personal dictionary entries"}));
  EXPECT_EQ(logging.messages("PersonalDictionaryVM", LogLevel::warning),
            (std::vector<std::string>{"Failed to load dictionary entries: boom"}));
}

// An entry of blanks would reach the engine as a rule that rewrites
// nothing into nothing; the server is not asked.
TEST_F(PersonalDictionaryVmTest, AddAndUpdateRefuseBlankTextsAndSendTrimmedOnes) {
  auto vm = build(Entries{entry({.id = 1})});
  ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
  const struct {
    const char* name;
    std::function<QCoro::Task<bool>(PersonalDictionaryVM&, const DictionaryErrorCallback&)> change;
  } blanks[] = {
      {"add, blank misspelling", [](auto& vm, const auto& e) { return vm.addEntry(U"Correct", U"   ", e); }},
      {"add, blank correction", [](auto& vm, const auto& e) { return vm.addEntry(U"", U"heard", e); }},
      {"update, blank misspelling", [](auto& vm, const auto& e) { return vm.updateEntry(U"c", 1, U"\t ", e); }},
      {"update, blank correction", [](auto& vm, const auto& e) { return vm.updateEntry(U" ", 1, U"h", e); }},
  };
  for (const auto& c : blanks) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_FALSE(runTask(c.change(*vm, onError)));
    EXPECT_EQ(errors, (std::vector<std::string>{"Both fields are required"}));
  }
  EXPECT_TRUE(repository.sent.empty());

  repository.creates.push_back({entry({.id = 2})});
  EXPECT_TRUE(runTask(vm->addEntry(U" Secret word ", U"  heard ", onError)));
  repository.updates.push_back({entry({.id = 1})});
  EXPECT_TRUE(runTask(vm->updateEntry(U" new ", 1, U" old\n", onError)));
  // Each pair is the correction, then the misspelling. Blanks inside a text stay, as in "Secret
  // word"; those at its ends go, line breaks included.
  EXPECT_EQ(repository.sent, (std::vector<std::pair<Text, Text>>{{U"Secret word", U"heard"}, {U"new", U"old"}}));
  const std::vector<std::string> lines = logging.messages("PersonalDictionaryVM", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Updating dictionary entry: 1"), lines.end());
  // Matched by its beginning alone, because what follows the quote must not be the user's text.
  const auto adding = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("Adding dictionary entry: \""); });
  ASSERT_NE(adding, lines.end());
  // The user's words must stay out of the info log, so no line may hold a piece of either text
  // that was added.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("heard"), std::string::npos) << line;
  }
}

TEST_F(PersonalDictionaryVmTest, DeletingATermStopsAtTheFirstFailureAndSaysHowFarItGot) {
  const auto fails = [](const char* message) { return Outcome<Unit>(makeFailure<ServerFailure>(message)); };
  // `replies` has one outcome for each delete expected to reach the repository; a list shorter
  // than three ids means the loop stops there. The "Removed 1 of 3" text needs at least one
  // success before the failure. With none, the failure's own message is shown, or a general one
  // when that is empty.
  const struct {
    const char* name;
    std::vector<Outcome<Unit>> replies;
    bool result;
    std::vector<std::int64_t> left;
    std::vector<std::string> shown;
  } cases[] = {
      {"second fails", {Unit{}, fails("down")}, false, {2, 3},
       {"Removed 1 of 3 spellings before an error. Delete the term again to remove the rest."}},
      {"first fails", {fails("Server error 500")}, false, {1, 2, 3}, {"Server error 500"}},
      {"first fails without a message", {fails("")}, false, {1, 2, 3}, {"Failed to delete entry"}},
      {"a spelling already gone counts as deleted",
       {Unit{}, Outcome<Unit>(makeFailure<NotFoundFailure>("gone")), Unit{}}, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    repository.removes.clear();
    auto vm = build(Entries{entry({.id = 1}), entry({.id = 2}), entry({.id = 3})});
    ASSERT_TRUE(test::waitUntil([&] { return vm->state().loaded(); }));
    // Declared after the view model it refers to, so it is destroyed first.
    PersonalDictionaryScreenVm screen(*vm, logging.service);
    for (const auto& reply : c.replies) repository.removes.push_back({reply});
    EXPECT_EQ(runTask(screen.deleteEntries({1, 2, 3}, onError)), c.result);
    EXPECT_EQ(idsOf(vm->entries()), c.left);
    EXPECT_EQ(errors, c.shown);
  }
  const std::vector<std::string> lines = logging.messages("PersonalDictionaryScreenVm", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Deleting 3 dictionary entries"), lines.end());
}

}  // namespace
}  // namespace app
