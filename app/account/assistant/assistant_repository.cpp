#include "app/account/assistant/assistant_repository.h"

#include <utility>

#include "app/account/assistant/assistant_message_store.h"
#include "app/account/assistant/assistant_sse_service.h"
#include "app/core/http/http_client.h"
#include "app/account/assistant/assistant_logging.h"
#include "app/store/records/json_out.h"
#include "base/json.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AssistantRepository";

// "2025-03-01T12:00:00.120Z", or six fraction digits when the microseconds
// are not zero.
std::string sentStamp(TimePoint at) {
  const TimePoint utc = at.toUtc();
  std::string text = utc.toIso8601();
  if (!text.ends_with('Z')) text += 'Z';
  return text;
}

}  // namespace

base::Json assistantMessageRequest(const Text& text, AssistantSupportedModel model, TimePoint sentAt,
                                   const std::optional<Text>& regenerateMessageId) {
  base::Json body = base::Json::object();
  body["user_message"] = jsonText(text);
  body["model"] = std::string(wireText(model));
  body["product"] = "DAREDUZIV";
  body["sent_ts"] = sentStamp(sentAt);
  if (regenerateMessageId) body["regenerate_message_id"] = jsonText(*regenerateMessageId);
  return body;
}

// One reply: sent when listened to; tool steps and saved messages go to the
// store, every other event's data is a piece of the reply.
class HttpAssistantRepository::Reply final : public ReplyStream,
                                             public SseListener,
                                             public std::enable_shared_from_this<Reply> {
 public:
  Reply(HttpAssistantRepository& owner, Text chatId, base::Json body)
      : owner_(owner), chatId_(std::move(chatId)), body_(std::move(body)) {}

  void listen(Listener listener) override {
    listener_ = std::move(listener);
    HttpHeaders headers;
    if (const std::optional<base::Secret> token = owner_.readActiveJwt_(); token && !token->empty()) {
      headers.emplace_back("Authorization", "Bearer " + token->reveal());
    }
    headers.emplace_back("Content-Type", "application/json");
    headers.emplace_back("x-caller-service-name", "TARVIK");
    headers.emplace_back("x-caller-service-state", "/");
    const std::string url = requestUrl(owner_.client_.settings().baseUrl,
                                       std::string(kAssistantChatsPath) + "/" + toUtf8(chatId_) + "/messages");
    owner_.stream_.connect(url, headers, body_, shared_from_this());
  }

  void cancel() override {
    cancelled_ = true;
    owner_.stream_.cancel(this);
  }

  void onEvent(const SSEEvent& event) override {
    if (cancelled_) return;
    const std::string name = event->event ? toUtf8(*event->event) : std::string();
    if (name == kToolStatusEvent) {
      try {
        const base::Json object = base::Json::parse(toUtf8(event->data));
        if (!object.is_object()) throw std::runtime_error("the tool status is not an object");
        owner_.store_.handleToolStatus(chatId_, object);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logAssistantError(owner_.logging_, kTag, "Error handling tool status: ", error);
      }
      return;
    }
    if (name == kMessagesSavedEvent) {
      try {
        const base::Json list = base::Json::parse(toUtf8(event->data));
        if (list.is_array()) {
          std::vector<base::Json> objects;
          for (const base::Json& item : list) {
            if (item.is_object()) objects.push_back(item);
          }
          owner_.store_.handleMessagesSaved(chatId_, objects);
        }
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logAssistantError(owner_.logging_, kTag, "Error handling messages-saved: ", error);
      }
      return;
    }
    if (listener_.piece) listener_.piece(event->data);
  }

  void onFailure(const std::string& failure) override {
    if (cancelled_) return;
    logAssistantError(owner_.logging_, kTag, "SSE stream error: " + failure);
    if (listener_.failed) listener_.failed(failure);
  }

  void onEnd() override {
    if (!cancelled_ && listener_.ended) listener_.ended();
  }

 private:
  HttpAssistantRepository& owner_;
  Text chatId_;
  base::Json body_;
  Listener listener_;
  bool cancelled_ = false;
};

HttpAssistantRepository::HttpAssistantRepository(HttpClient& client, AssistantSSEService& stream,
                                                 AssistantMessageStore& store, TokenReader readActiveJwt,
                                                 LoggingService& logging, const WallClock& clock)
    : client_(client),
      api_(client, clock),
      stream_(stream),
      store_(store),
      readActiveJwt_(std::move(readActiveJwt)),
      logging_(logging),
      clock_(clock) {}

QCoro::Task<std::vector<AssistantChat>> HttpAssistantRepository::listChats() { co_return co_await api_.listChats(); }

QCoro::Task<CreateChatResponse> HttpAssistantRepository::createChat(Text title) {
  co_return co_await api_.createChat(std::move(title));
}

QCoro::Task<GenerateTitleResponse> HttpAssistantRepository::generateTitle(Text chatId, Text assistantMessage) {
  co_return co_await api_.generateTitle(std::move(chatId), std::move(assistantMessage));
}

QCoro::Task<std::vector<AssistantMessage>> HttpAssistantRepository::listMessages(Text chatId) {
  co_return co_await api_.listMessages(std::move(chatId));
}

QCoro::Task<> HttpAssistantRepository::submitFeedback(Text chatId, std::optional<Text> feedback,
                                                      std::optional<Text> category, std::optional<bool> goodResponse,
                                                      std::vector<Text> messageIds) {
  co_await api_.submitFeedback(std::move(chatId), std::move(messageIds), goodResponse, std::move(feedback),
                               std::move(category));
}

QCoro::Task<> HttpAssistantRepository::deleteChat(Text chatId) { co_await api_.deleteChat(std::move(chatId)); }

std::shared_ptr<ReplyStream> HttpAssistantRepository::streamMessage(Text chatId, AssistantSupportedModel model,
                                                                    Text text,
                                                                    std::optional<Text> regenerateMessageId) {
  return std::make_shared<Reply>(*this, std::move(chatId),
                                 assistantMessageRequest(text, model, clock_.now(), regenerateMessageId));
}

}  // namespace app
