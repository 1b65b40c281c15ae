// The assistant's chat API readings: a new chat's title from the first
// message, the shown title, the create, list and message replies with their
// defaults and their wrong member types, and ids told apart as UUIDs.
#include <gtest/gtest.h>

#include <string>

#include "app/account/assistant/assistant_chat_api.h"
#include "app/account/assistant/assistant_repository.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

// Pins the pure helpers behind the assistant's chat API, feeding them literal text or JSON and
// comparing exact values. Missing or unknown values are expected to fall back to defaults, while a
// member of the wrong type throws std::runtime_error. Titles end at the first sentence mark that
// leaves text before it, and hold at most 50 characters including the dots. The tests share no
// state, and the current time is passed in, so results don't depend on the clock.
TEST(AssistantChatApiTest, DeriveChatTitle) {
  const std::u32string fifty(50, U'a');
  struct Case {
    std::u32string text;
    std::u32string title;
  };
  // The 50 limit is inclusive: fifty letters before the full stop stay whole, while fifty-one
  // become 47 plus three dots. A leading "?" doesn't end the sentence, as that would leave an
  // empty title, but it counts towards the length, so only 46 letters follow it.
  const Case cases[] = {
      {U"Dose of amoxicillin. And for children?", U"Dose of amoxicillin"},
      {std::u32string(60, U'b'), std::u32string(47, U'b') + U"..."},
      {U"?" + std::u32string(60, U'c'), U"?" + std::u32string(46, U'c') + U"..."},
      {U"? short", U"? short"},
      {U"    ", U"New Chat"},
      {fifty + U". next", fifty},
      {fifty + U"a. next", std::u32string(47, U'a') + U"..."},
      {U"  Why now?!  ", U"Why now"},
  };
  for (const Case& c : cases) EXPECT_EQ(deriveChatTitle(c.text), c.title) << toUtf8(c.text);
}

TEST(AssistantChatApiTest, DisplayTitleAndUuids) {
  EXPECT_EQ(displayTitle(AssistantChat({.title = U"Notes"})), U"Notes");
  EXPECT_EQ(displayTitle(AssistantChat({.title = U"  "})), U"Untitled Chat");
  // An empty title alone doesn't decide the fallback: a temporary chat shows "New Chat", where the
  // blank one above shows "Untitled Chat".
  EXPECT_EQ(displayTitle(AssistantChat({.title = U"", .status = ChatStatus::temporary})), U"New Chat");
  EXPECT_TRUE(isUuid(U"0A1B2C3D-0000-4000-8000-00000000000F"));
  EXPECT_TRUE(isUuid(U"0a1b2c3d-0000-4000-8000-00000000000f"));
  EXPECT_FALSE(isUuid(U"12345"));
  // The text isn't trimmed first, so a leading space is enough to fail an otherwise valid id.
  EXPECT_FALSE(isUuid(U" 0a1b2c3d-0000-4000-8000-00000000000f"));
  EXPECT_FALSE(isUuid(U"0a1b2c3d-0000-4000-8000-00000000000g"));
}

TEST(AssistantChatApiTest, CreateChatReply) {
  const TimePoint now = TimePoint::fromLocalFields(2025, 3, 1, 9).value();
  const CreateChatResponse numeric = readCreateChatResponse(Json::parse(R"({"id":42})"), now);
  EXPECT_EQ(numeric.id, U"42");
  EXPECT_EQ(numeric.title, U"New Chat");
  EXPECT_EQ(numeric.createdAt, now);
  // With both ids present "chat_id" wins over "id". The missing updated_at falls back to the
  // passed time, not to the created_at of the same reply.
  const CreateChatResponse both =
      readCreateChatResponse(Json::parse(R"({"chat_id":"c7","id":"x","title":"T","created_at":"2025-01-02T03:04:05Z"})"), now);
  EXPECT_EQ(both.id, U"c7");
  EXPECT_EQ(both.title, U"T");
  EXPECT_EQ(both.createdAt, TimePoint::fromUtcFields(2025, 1, 2, 3, 4, 5)->toLocal());
  EXPECT_EQ(both.updatedAt, now);
  // A reply without an id doesn't throw; callers get an empty id and have to check for it.
  EXPECT_EQ(readCreateChatResponse(Json::parse("{}"), now).id, U"");
  EXPECT_THROW(readCreateChatResponse(Json::parse(R"({"title":5})"), now), std::runtime_error);
  EXPECT_THROW(readCreateChatResponse(Json::parse("[]"), now), std::runtime_error);
  const AssistantChat chat = chatFromCreated(both);
  EXPECT_EQ(chat->status, ChatStatus::active);
  EXPECT_FALSE(chat->isOptimistic);
}

TEST(AssistantChatApiTest, ChatAndMessageDtos) {
  // Ids may arrive as numbers and become text, and the status matches in any letter case. A null
  // title takes the default, but an empty string below is kept as it is.
  const AssistantChat nullTitle = readChatDto(Json::parse(R"({"id":3,"title":null,"status":"DELETED","user_id":9})"));
  EXPECT_EQ(nullTitle->id, U"3");
  EXPECT_EQ(nullTitle->title, U"New Chat");
  EXPECT_EQ(nullTitle->status, ChatStatus::deleted);
  EXPECT_EQ(nullTitle->userId, Text(U"9"));
  EXPECT_EQ(readChatDto(Json::parse(R"({"title":""})"))->title, U"");
  EXPECT_EQ(readChatDto(Json::parse(R"({"status":"odd"})"))->status, ChatStatus::active);
  EXPECT_THROW(readChatDto(Json::parse(R"({"is_optimistic":"yes"})")), std::runtime_error);

  struct Row {
    const char* json;
    AssistantMessageRole role;
    AssistantSupportedModel model;
    MessageStatus status;
  };
  // The first row shows that sender, model and status ignore letter case. The others leave out the
  // sender, which reads as assistant, and a missing model or the unlisted "gpt" reads as claude.
  const Row rows[] = {
      {R"({"sender":"user","model":"OpenAI","status":"Complete"})", AssistantMessageRole::user,
       AssistantSupportedModel::openai, MessageStatus::complete},
      {R"({"status":"done"})", AssistantMessageRole::assistant, AssistantSupportedModel::claude, MessageStatus::complete},
      {R"({"status":"FAILED","model":"gpt"})", AssistantMessageRole::assistant, AssistantSupportedModel::claude,
       MessageStatus::failed},
  };
  for (const Row& r : rows) {
    const AssistantMessage m = readMessageDto(Json::parse(r.json));
    EXPECT_EQ(m->role, r.role) << r.json;
    EXPECT_EQ(m->model, r.model) << r.json;
    EXPECT_EQ(m->status, r.status) << r.json;
    EXPECT_FALSE(m->isStreaming);
  }
  const AssistantMessage tools = readMessageDto(
      Json::parse(R"({"id":12,"chat_id":4,"tool_states":[{"message":"Search","status":"Done"},{"status":"error"}]})"));
  EXPECT_EQ(tools->id, U"12");
  EXPECT_EQ(tools->chatId, U"4");
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(tools->toolStates->size(), 2U);
  // "Done" reads as loading here, although the message status "done" above reads as complete: the
  // two statuses have separate readings.
  EXPECT_EQ((*tools->toolStates)[0]->status, ToolStateStatus::loading);
  EXPECT_EQ((*tools->toolStates)[1]->status, ToolStateStatus::error);
  EXPECT_EQ((*tools->toolStates)[1]->message, U"");
  // Numbers are accepted for ids but not for content, which must be a string.
  EXPECT_THROW(readMessageDto(Json::parse(R"({"content":3})")), std::runtime_error);
  EXPECT_THROW(readMessageDto(Json::parse(R"({"tool_states":["x"]})")), std::runtime_error);
}

TEST(AssistantChatApiTest, ReplyRequestBody) {
  // Passed as local time to show that sent_ts is written in UTC whatever the machine's zone.
  const TimePoint whole = TimePoint::fromUtcFields(2025, 3, 1, 12, 0, 0, 120000).value().toLocal();
  const Json plain = assistantMessageRequest(U"Hi", AssistantSupportedModel::openai, whole, std::nullopt);
  // Comparing the whole dump also proves that regenerate_message_id is left out, not sent as null,
  // when no id is given.
  EXPECT_EQ(plain.dump(),
            R"({"user_message":"Hi","model":"OPENAI","product":"DAREDUZIV","sent_ts":"2025-03-01T12:00:00.120Z"})");
  // Five microseconds past the millisecond force six fraction digits, .120005, where the whole
  // millisecond above is written with three, .120.
  const TimePoint micro = TimePoint::fromUtcFields(2025, 3, 1, 12, 0, 0, 120005).value();
  const Json again = assistantMessageRequest(U"Hi", AssistantSupportedModel::claude, micro, Text(U"m9"));
  EXPECT_EQ(again["sent_ts"], "2025-03-01T12:00:00.120005Z");
  EXPECT_EQ(again["regenerate_message_id"], "m9");
}

}  // namespace
}  // namespace app
