// The assistant's message store: the message order, a double send kept
// once, the first 50 settled messages
// surviving a restart, a streamed reply growing, completing, failing and
// falling silent, the tool-step rules, saved messages replacing local ones
// with the stream following, the merge with the server's list, and the
// stored format's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/account/assistant/assistant_rig.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app::test {
namespace {

using base::Json;

// The defaults give a confirmed message of chat c1 without a time. A test that needs a local
// message passes true for optimistic, and one whose order or age matters passes a time as well.
// The designated initializers must stay in the order in which the fields are declared.
AssistantMessage message(const char32_t* id, AssistantMessageRole role, const char32_t* content,
                         std::optional<TimePoint> at = std::nullopt, bool optimistic = false,
                         const char32_t* chat = U"c1") {
  return AssistantMessage({.id = id, .chatId = chat, .content = content, .role = role, .isOptimistic = optimistic,
                           .createdAt = at});
}

constexpr auto kUser = AssistantMessageRole::user;
constexpr auto kReply = AssistantMessageRole::assistant;

// Turns a chat into its texts in list order, as UTF-8, so that one comparison checks both the
// contents and their order, and a failed one prints readable text.
std::vector<std::string> contents(const MessageList& list) {
  std::vector<std::string> out;
  for (const AssistantMessage& m : list) out.push_back(toUtf8(m->content));
  return out;
}

TEST(AssistantMessageStoreTest, MessageOrder) {
  const TimePoint early = TimePoint::fromLocalFields(2025, 3, 1, 9).value();
  const TimePoint late = TimePoint::fromLocalFields(2025, 3, 1, 10).value();
  // The id begins with a digit, so it sorts after 12 only if the whole id is examined: reading
  // just its leading number would give 0 and put it first.
  const char32_t* uuid = U"0a1b2c3d-0000-4000-8000-000000000000";
  struct Row {
    const char* name;
    AssistantMessage first;
    AssistantMessage second;
  };
  // Each row holds a pair in its expected order, with the weaker rules pointing the other way. In
  // the first, 9 is the later message and "10" comes before "9" as text, so only a comparison by
  // number passes. In the time and sender rows the first id is b and the second a, so falling
  // through to the id too early would swap them.
  const Row rows[] = {
      {"numeric ids by number", message(U"9", kReply, U"", late), message(U"10", kUser, U"", early)},
      {"a numeric id before a UUID whatever the times", message(U"12", kReply, U"", late),
       message(uuid, kUser, U"", early)},
      {"the earlier time", message(U"b", kReply, U"", early), message(U"a", kUser, U"", late)},
      {"a time before none", message(U"b", kReply, U"", early), message(U"a", kUser, U"")},
      {"the user first at equal times", message(U"b", kUser, U"", early), message(U"a", kReply, U"", early)},
      {"then by id", message(U"a", kReply, U""), message(U"b", kReply, U"")},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(compareMessages(r.first, r.second)) << r.name;
    // The reverse call must be false too. A comparison that is true both ways is no strict order,
    // and sorting with it would be undefined.
    EXPECT_FALSE(compareMessages(r.second, r.first)) << r.name;
  }
}

TEST(AssistantMessageStoreTest, MessagesMatch) {
  struct Row {
    AssistantMessage local;
    AssistantMessage saved;
    bool match;
  };
  // A user's text has to be equal once the outer spaces are trimmed, so "yes" does not match "yes
  // please". A local reply needs only to be the beginning of the saved one, with runs of white
  // space counted as one space: "The  dose\nis" reads as "The dose is" and begins "The dose is 5
  // mg". An empty reply therefore matches whatever its saved reply says, but the last row shows
  // that the sender must agree first.
  const Row rows[] = {
      {message(U"l", kUser, U" yes "), message(U"s", kUser, U"yes"), true},
      {message(U"l", kUser, U"yes"), message(U"s", kUser, U"yes please"), false},
      {message(U"l", kReply, U""), message(U"s", kReply, U"Anything"), true},
      {message(U"l", kReply, U"The  dose\nis"), message(U"s", kReply, U"The dose is 5 mg"), true},
      {message(U"l", kReply, U"other"), message(U"s", kReply, U"The dose"), false},
      {message(U"l", kReply, U""), message(U"s", kUser, U""), false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(messagesMatch(r.local, r.saved), r.match) << toUtf8(r.local->content) << " / " << toUtf8(r.saved->content);
  }
}

// A local message equal to a local one of the same sender made less than
// five whole seconds before it (a double send) is not added again.
TEST(AssistantMessageStoreTest, AnEqualLocalMessageWithinFiveSecondsIsNotAddedAgain) {
  const TimePoint at = TimePoint::fromLocalFields(2025, 3, 1, 9).value();
  // A TimePoint counts microseconds, hence the factor of 1000: later(4900) adds 4,900,000. A
  // negative argument gives an earlier time.
  const auto later = [&](std::int64_t ms) { return TimePoint::local(at.microsecondsSinceEpoch() + ms * 1000); };
  struct Row {
    const char* name;
    AssistantMessage second;
    bool added;
  };
  // The limit lies between the first two rows: 4.9 s is four whole seconds and is dropped, while
  // exactly 5 s is kept. The row dated before the first message shows that the message added
  // second need not carry the later time. Without a time there is no distance to measure, so the
  // message is kept.
  const Row rows[] = {
      {"the same text 4.9 s later", message(U"u2", kUser, U" yes ", later(4900), true), false},
      {"5 s later", message(U"u2", kUser, U"yes", later(5000), true), true},
      {"4.9 s earlier", message(U"u2", kUser, U"yes", later(-4900), true), false},
      {"another text", message(U"u2", kUser, U"yes please", later(1000), true), true},
      {"the other sender", message(U"u2", kReply, U"yes", later(1000), true), true},
      {"without a time", message(U"u2", kUser, U"yes", std::nullopt, true), true},
  };
  for (const Row& r : rows) {
    // A new rig for each row, because u1 and u2 left from the row before would change both the
    // count and the lookup.
    StoreRig rig;
    rig.store.addOptimisticMessage(message(U"u1", kUser, U"yes", at, true));
    rig.store.addOptimisticMessage(r.second);
    EXPECT_EQ(rig.store.getMessages(U"c1").size(), r.added ? 2U : 1U) << r.name;
    EXPECT_EQ(rig.store.getMessage(U"u2").has_value(), r.added) << r.name;
  }
  // Only a local message counts: a confirmed one of the same text does not.
  StoreRig rig;
  rig.store.addOptimisticMessage(message(U"41", kUser, U"yes", at));
  rig.store.addOptimisticMessage(message(U"u2", kUser, U"yes", later(1000), true));
  EXPECT_EQ(rig.store.getMessages(U"c1").size(), 2U);
  // Two empty reply placeholders a second apart: the second is not added.
  rig.store.addOptimisticMessage(message(U"a1", kReply, U"", at, true));
  rig.store.addOptimisticMessage(message(U"a2", kReply, U"", later(1000), true));
  EXPECT_FALSE(rig.store.getMessage(U"a2").has_value());
}

TEST(AssistantMessageStoreTest, TheFirstFiftySettledMessagesSurviveARestart) {
  StoreRig rig;
  rig.store.initialize();
  // The messages have no time, so their numeric ids alone order them, and m50 is the last one
  // kept. Ordered as text, 10 would come before 2 and the kept fifty would be others. They are not
  // optimistic and not streaming, so all sixty count as settled and only the limit removes some.
  for (int i = 1; i <= 60; ++i) {
    rig.store.addOptimisticMessage(
        message(toText(std::to_string(i)).c_str(), i % 2 ? kUser : kReply, toText("m" + std::to_string(i)).c_str()));
  }
  // The second store has seen none of the calls above, so whatever it returns must have come from
  // what the first one stored.
  const std::unique_ptr<AssistantMessageStore> again = rig.restarted();
  const MessageList kept = again->getMessages(U"c1");
  // Stops the test here on a wrong count, since front() and back() below need a list that is not
  // empty. Together with m50 as the last text it also ties the constant to fifty.
  ASSERT_EQ(kept.size(), kStoredMessagesPerChat);
  EXPECT_EQ(kept.front()->content, U"m1");
  EXPECT_EQ(kept.back()->content, U"m50");
  EXPECT_TRUE(rig.preferences.values.contains("assistant_last_updated_c1"));
}

TEST(AssistantMessageStoreTest, AReplyGrowsCompletesAndIsStoredOnlyOnceSettled) {
  StoreRig rig;
  rig.store.initialize();
  rig.store.addOptimisticMessage(message(U"u1", kUser, U"dose?", rig.clock.now(), true));
  // The question and the placeholder carry the same time, so the rule that puts the user first
  // decides their order. By id alone a1 would come before u1 and the expected lists below would be
  // reversed.
  rig.store.addOptimisticMessage(message(U"a1", kReply, U"", rig.clock.now(), true));
  std::vector<std::vector<std::string>> seen;
  rig.store.watchChat(U"c1", [&](const MessageList& list) { seen.push_back(contents(list)); });
  // The first list may arrive only once the event loop runs, so the test waits for it. After that,
  // each piece is expected to have reached the watcher by the time piece() returns, and
  // seen.back() is read without waiting.
  ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
  auto stream = std::make_shared<HandStream>();
  bool completed = false;
  rig.store.startStreaming(U"a1", stream, [&] { completed = true; }, [](const std::string&) {});
  EXPECT_TRUE(rig.store.hasActiveStreams());
  stream->piece(U"Five ");
  stream->piece(U"mg");
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"dose?", "Five mg"}));
  const AssistantMessage growing = rig.store.getMessage(U"a1").value();
  EXPECT_TRUE(growing->isStreaming);
  // The text received so far is in streamingText as well as in content, and it is the sum of the
  // pieces, not the last one. Completion clears streamingText and leaves content.
  EXPECT_EQ(growing->streamingText, Text(U"Five mg"));
  // The growing reply is left out of the stored chat.
  EXPECT_EQ(rig.restarted()->getMessages(U"c1").size(), 1U);
  stream->end();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(rig.store.hasActiveStreams());
  const AssistantMessage done = rig.store.getMessage(U"a1").value();
  EXPECT_EQ(done->status, MessageStatus::complete);
  EXPECT_FALSE(done->isStreaming);
  EXPECT_FALSE(done->streamingText.has_value());
  // The times are compared exactly, so the rig's clock must not be moved between the stream's end
  // and this line.
  EXPECT_EQ(done->streamEndTs, rig.clock.now());
  EXPECT_EQ(contents(rig.restarted()->getMessages(U"c1")), (std::vector<std::string>{"dose?", "Five mg"}));
}

TEST(AssistantMessageStoreTest, AFailedOrSilentReplyFailsItsMessage) {
  struct Case {
    const char* name;
    bool silent;
    std::string error;
  };
  const Case cases[] = {{"a stream error", false, "HTTP 503: busy"}, {"silence", true, kStreamingTimeout}};
  for (const Case& c : cases) {
    // The rig's argument is how long a stream may stay silent. Twenty milliseconds make the silent
    // case quick; five minutes in the other case keep the timeout from coming before the stream's
    // own error.
    StoreRig rig(c.silent ? std::chrono::milliseconds(20) : std::chrono::minutes(5));
    rig.store.initialize();
    rig.store.addOptimisticMessage(message(U"a1", kReply, U"", rig.clock.now(), true));
    auto stream = std::make_shared<HandStream>();
    std::optional<std::string> error;
    bool completed = false;
    rig.store.startStreaming(U"a1", stream, [&] { completed = true; }, [&](const std::string& e) { error = e; });
    stream->piece(U"Half");
    if (!c.silent) stream->fail(c.error);
    // In the silent case the timeout fires only while the event loop runs, which this wait
    // provides. It also guards the next line, where reading an empty optional would be undefined.
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); })) << c.name;
    EXPECT_EQ(*error, c.error) << c.name;
    // An end that comes after the failure must not complete the message or call the completion
    // callback.
    stream->end();
    EXPECT_FALSE(completed) << c.name;
    EXPECT_TRUE(stream->cancelled) << c.name;
    const AssistantMessage failed = rig.store.getMessage(U"a1").value();
    EXPECT_EQ(failed->status, MessageStatus::failed) << c.name;
    // A failed reply keeps isStreaming set, unlike a completed one, although the store no longer
    // counts an active stream. The flag alone therefore does not prove that a stream is running.
    // The reply is not settled either, so the restarted store finds the chat empty.
    EXPECT_TRUE(failed->isStreaming) << c.name;
    EXPECT_FALSE(rig.store.hasActiveStreams()) << c.name;
    EXPECT_TRUE(rig.restarted()->getMessages(U"c1").empty()) << c.name;
  }
  StoreRig rig;
  std::optional<std::string> error;
  // With no such message the error callback runs inside startStreaming itself, so the check below
  // needs no wait.
  rig.store.startStreaming(U"none", std::make_shared<HandStream>(), [] {}, [&](const std::string& e) { error = e; });
  EXPECT_EQ(error, "Message not found");
}

TEST(AssistantMessageStoreTest, ToolSteps) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;
    std::vector<std::string> states;
  };
  // A step without status_type is a loading one. SUCCESS finishes the loading step and keeps its
  // text, so "Searching" followed by "Found" gives "Searching:done", whereas ERROR replaces the
  // text and gives "Failed:error". The same text sent again reuses a finished step but adds a
  // second entry beside one that is still loading.
  const Case cases[] = {
      {"a step loads then succeeds with its own text",
       {R"({"status":"Searching"})", R"({"status":"Found","status_type":"SUCCESS"})"}, {"Searching:done"}},
      {"success without a loading step appends", {R"({"status":"Found","status_type":"SUCCESS"})"}, {"Found:done"}},
      {"an error takes the new text", {R"({"status":"Searching"})", R"({"status":"Failed","status_type":"ERROR"})"},
       {"Failed:error"}},
      {"a finished step with the same text loads again",
       {R"({"status":"Searching"})", R"({"status_type":"SUCCESS"})", R"({"status":"Searching"})"},
       {"Searching:loading"}},
      {"a loading step with the same text gets a second",
       {R"({"status":"Searching"})", R"({"status":"Searching"})"}, {"Searching:loading", "Searching:loading"}},
      {"another type changes nothing", {R"({"status":"x","status_type":"OTHER"})"}, {}},
  };
  for (const Case& c : cases) {
    StoreRig rig;
    rig.store.addOptimisticMessage(message(U"a1", kReply, U"", rig.clock.now(), true));
    // A tool step names only its chat, so the store itself has to find the reply it belongs to.
    // The stream gets no piece and no end, which keeps a1 the streaming reply while the steps
    // arrive.
    rig.store.startStreaming(U"a1", std::make_shared<HandStream>(), [] {}, [](const std::string&) {});
    for (const char* step : c.steps) rig.store.handleToolStatus(U"c1", Json::parse(step));
    std::vector<std::string> states;
    // The message is kept in a named variable because held refers into it.
    const AssistantMessage target = rig.store.getMessage(U"a1").value();
    const auto& held = target->toolStates;
    if (held) {
      for (const ToolState& s : *held) states.push_back(toUtf8(s->message) + ":" + std::string(memberName(s->status)));
    }
    EXPECT_EQ(states, c.states) << c.name;
    // The store logs a step it cannot handle instead of throwing, so without this check the row
    // that expects no change would also pass on an error.
    for (const std::string& e : rig.logging.messages("AssistantMessageStore", LogLevel::severe)) ADD_FAILURE() << e;
  }
}

TEST(AssistantMessageStoreTest, SavedMessagesReplaceLocalOnesAndTheStreamFollows) {
  StoreRig rig;
  rig.store.initialize();
  rig.store.addOptimisticMessage(message(U"u-local", kUser, U"dose?", rig.clock.now(), true));
  rig.store.addOptimisticMessage(message(U"a-local", kReply, U"", rig.clock.now(), true));
  auto stream = std::make_shared<HandStream>();
  bool completed = false;
  rig.store.startStreaming(U"a-local", stream, [&] { completed = true; }, [](const std::string&) {});
  stream->piece(U"Five");
  // The saved reply arrives empty while the local one already holds "Five". The final "Five mg"
  // under id 102 shows that the text so far was carried over, and that the stream started for
  // a-local now writes to the new id. The server's numeric ids become text ids.
  rig.store.handleMessagesSaved(
      U"c1", {Json::parse(R"({"id":101,"chat_id":"c1","sender":"USER","content":"dose?"})"),
              Json::parse(R"({"id":102,"chat_id":"c1","sender":"ASSISTANT","content":"","status":"streaming"})")});
  EXPECT_FALSE(rig.store.getMessage(U"a-local").has_value());
  stream->piece(U" mg");
  stream->end();
  // The callback was given under the old id and must still be called after the replacement.
  EXPECT_TRUE(completed);
  const MessageList list = rig.store.getMessages(U"c1");
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0]->id, U"101");
  EXPECT_EQ(list[1]->id, U"102");
  EXPECT_EQ(list[1]->content, U"Five mg");
  EXPECT_EQ(list[1]->status, MessageStatus::complete);
  const std::vector<std::string> info = rig.logging.messages("AssistantMessageStore", LogLevel::info);
  EXPECT_NE(std::find(info.begin(), info.end(), "Promoted optimistic message a-local to real message 102"), info.end());
}

// One unreadable saved message fails the whole notice: nothing is replaced.
TEST(AssistantMessageStoreTest, ASavedMessagesNoticeWithAnUnreadableItemReplacesNothing) {
  StoreRig rig;
  rig.store.addOptimisticMessage(message(U"u-local", kUser, U"dose?", rig.clock.now(), true));
  // The readable item comes first on purpose: a store that replaced messages one by one would
  // already have exchanged u-local for 101 before it met the id that is an array.
  rig.store.handleMessagesSaved(
      U"c1", {Json::parse(R"({"id":101,"chat_id":"c1","sender":"USER","content":"dose?"})"), Json::parse(R"({"id":[1]})")});
  EXPECT_TRUE(rig.store.getMessage(U"u-local").has_value());
  EXPECT_FALSE(rig.store.getMessage(U"101").has_value());
  const std::vector<std::string> errors = rig.logging.messages("AssistantMessageStore", LogLevel::severe);
  ASSERT_EQ(errors.size(), 1U);
  // rfind with position 0 tests for a prefix, so the text of the parse error behind it may vary.
  EXPECT_EQ(errors[0].rfind("Error handling messages saved: ", 0), 0U) << errors[0];
}

TEST(AssistantMessageStoreTest, SyncPairsLocalMessagesWithTheServersList) {
  StoreRig rig;
  rig.store.addOptimisticMessage(message(U"u-local", kUser, U"dose?", rig.clock.now(), true));
  rig.store.addOptimisticMessage(message(U"a-one", kReply, U"Five", rig.clock.now(), true));
  // Both replies begin "Five mg daily", so each matches it. Their texts differ, so the double-send
  // rule keeps both although their times are equal.
  rig.store.addOptimisticMessage(message(U"a-two", kReply, U"Five mg", rig.clock.now(), true));
  rig.store.addOptimisticMessage(message(U"7", kReply, U"old copy"));
  rig.store.addOptimisticMessage(message(U"local-only", kUser, U"unsent", rig.clock.now(), true));
  // Message 7 is paired by id, since "old copy" and "server copy" would not match as texts, and
  // the server's content wins. The local "dose?" takes id 8 through its text. "unsent" has no
  // counterpart and stays, after the numeric ids.
  rig.store.syncFromBackend(U"c1", {message(U"7", kReply, U"server copy"), message(U"8", kUser, U"dose?"),
                                    message(U"9", kReply, U"Five mg daily")});
  std::vector<std::string> ids;
  for (const AssistantMessage& m : rig.store.getMessages(U"c1")) ids.push_back(toUtf8(m->id));
  // Both local replies match the same server reply and carry its id.
  EXPECT_EQ(ids, (std::vector<std::string>{"7", "8", "9", "9", "local-only"}));
  EXPECT_EQ(rig.store.getMessage(U"7").value()->content, U"server copy");
}

TEST(AssistantMessageStoreTest, StoredVersionAndUnreadableChats) {
  struct Case {
    const char* name;
    std::optional<int> version;
    std::size_t loaded;
    bool keysCleared;
  };
  const Case cases[] = {{"absent", std::nullopt, 1, false}, {"current", 1, 1, false}, {"old", 0, 0, true}};
  for (const Case& c : cases) {
    StoreRig rig;
    // A chat is stored as JSON text inside a string value, not as a JSON array. This entry has no
    // sender and no time and must still load.
    rig.preferences.values["assistant_messages_c1"] = Json(R"([{"id":"5","chat_id":"c1","content":"kept"}])");
    // An unreadable chat must not keep the others from loading: c1 is still expected in the first
    // two cases.
    rig.preferences.values["assistant_messages_bad"] = Json("not json");
    rig.preferences.values["assistant_other"] = Json(1);
    if (c.version) rig.preferences.values["assistant_message_store_version"] = Json(*c.version);
    rig.store.initialize();
    EXPECT_EQ(rig.store.getMessages(U"c1").size(), c.loaded) << c.name;
    // An old version clears even this key, which holds no chat, so the clearing is not limited to
    // the message keys.
    EXPECT_EQ(!rig.preferences.values.contains("assistant_other"), c.keysCleared) << c.name;
    // An absent version is accepted and stays absent, since initialize does not write one here. In
    // the old case the key is present afterwards, although the other keys were cleared.
    EXPECT_EQ(rig.preferences.values.contains("assistant_message_store_version"), c.version.has_value()) << c.name;
  }
}

TEST(AssistantMessageStoreTest, MigrationMovesMessagesWatchersAndKeys) {
  StoreRig rig;
  rig.store.initialize();
  rig.store.addOptimisticMessage(message(U"u1", kUser, U"dose?", rig.clock.now(), true, U"local"));
  std::vector<std::string> seen;
  // The watcher registers under the old chat id and is never registered again, so seeing 501
  // proves that it was moved along with the messages. Empty lists are skipped because list[0]
  // needs an element.
  rig.store.watchChat(U"local", [&](const MessageList& list) {
    if (!list.empty()) seen.push_back(toUtf8(list[0]->chatId));
  });
  rig.store.migrateMessages(U"local", U"501", rig.store.getMessages(U"local"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "501");
  EXPECT_TRUE(rig.store.getMessages(U"local").empty());
  // Moving to another chat does not confirm a message: it keeps its id and stays local until the
  // server's copy replaces it.
  EXPECT_TRUE(rig.store.getMessage(U"u1").value()->isOptimistic);
  // An entry left under the old key would be loaded again at the next start and bring the local
  // chat back beside 501.
  EXPECT_FALSE(rig.preferences.values.contains("assistant_messages_local"));
  EXPECT_TRUE(rig.preferences.values.contains("assistant_messages_501"));
  rig.store.clearAll();
  for (const auto& [key, value] : rig.preferences.values) EXPECT_FALSE(key.starts_with("assistant_messages_")) << key;
}

}  // namespace
}  // namespace app::test
