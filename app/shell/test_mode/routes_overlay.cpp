/*
 * Lets a test inspect the overlay and drive it over HTTP. Each handler looks the engine up through
 * the deps when a request comes, so the routes can be added before the overlay exists. Diagnostics
 * sends one request over the engine's channel and turns the answer into JSON through
 * channelValueJson, which calls itself for nested lists and maps. The probe and the tour card
 * await the engine's work before they answer ok.
 */
#include "app/shell/test_mode/routes_overlay.h"

#include <optional>
#include <string>
#include <type_traits>

#include "app/overlay/overlay_engine.h"
#include "app/overlay/tour/tour_card_window_client.h"
#include "app/shell/test_mode/test_mode_http.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/store/records/text.h"

namespace app {
namespace {

using uiruntime::ChannelValue;

// Serves the typed number lists that channelValueJson leaves to its last branch. An empty list
// gives [] and not null, since the result starts as an array.
template <class Numbers>
base::Json numberArray(const Numbers& numbers) {
  base::Json out = base::Json::array();
  for (const auto number : numbers) out.push_back(number);
  return out;
}

QCoro::Task<TestModeReply> diagnostics(TestModeOverlayRouteDeps deps) {
  // The std::function is tested before the call, as calling an empty one throws
  // std::bad_function_call; an unset getter and a null engine then take the same path through
  // required.
  DesktopOverlayEngine& engine = required(deps.engine ? deps.engine() : nullptr, "the overlay");
  QCoro::Task<std::optional<ChannelValue>> asking = engine.request(std::string("overlayDiagnostics"));
  const std::optional<ChannelValue> answer = co_await std::move(asking);
  // No answer, or one that is not a map, becomes {}, so a test can look up keys without checking
  // the reply's type first.
  if (!answer || answer->map() == nullptr) co_return TestModeReply::json(base::Json::object());
  co_return TestModeReply::json(channelValueJson(*answer));
}

QCoro::Task<TestModeReply> probe(TestModeOverlayRouteDeps deps, const TestModeRequest& request) {
  const base::Json body = readJsonBody(request);
  const std::string action = bodyString(body, "action").value_or("");
  base::Json reply = base::Json::object();
  // Checked before the engine is looked up, so a wrong action gets its 400 even while there is no
  // overlay. The comparison is exact: "Show" is refused.
  if (action != "show" && action != "reposition") {
    reply["ok"] = false;
    co_return TestModeReply::json(std::move(reply), 400);
  }
  DesktopOverlayEngine& engine = required(deps.engine ? deps.engine() : nullptr, "the overlay");
  if (action == "reposition") {
    co_await engine.showWithPlacement();
  } else {
    co_await engine.show();
  }
  reply["ok"] = true;
  co_return TestModeReply::json(std::move(reply));
}

// A card as the onboarding tours will send it, its fields from the body
// (a field absent takes the card's default; one of another type fails the
// route). An empty or absent title hides the card.
RecordingBarTourCard tourCardOf(const base::Json& body) {
  // Absent texts become empty and absent flags false, which are the card's values for "not shown".
  const auto text = [&](std::string_view key) { return toText(bodyString(body, key).value_or("")); };
  const auto flag = [&](std::string_view key) { return bodyBool(body, key).value_or(false); };
  // partIndex is passed on as an optional, so "no part" stays distinct from part 0, while a
  // missing partCount becomes 0.
  return RecordingBarTourCard(RecordingBarTourCardFields{.title = text("title"),
                                                         .body = text("body"),
                                                         .subtext = text("subtext"),
                                                         .partIndex = bodyInteger(body, "partIndex"),
                                                         .partCount = bodyInteger(body, "partCount").value_or(0),
                                                         .ctaLabel = text("ctaLabel"),
                                                         .ctaEnabled = flag("ctaEnabled"),
                                                         .showsPrevious = flag("showsPrevious"),
                                                         .secondaryLabel = text("secondaryLabel"),
                                                         .showMacroMark = flag("showMacroMark"),
                                                         .warning = text("warning"),
                                                         .footnote = text("footnote"),
                                                         .banner = flag("banner")});
}

QCoro::Task<TestModeReply> tourCard(TestModeOverlayRouteDeps deps, const TestModeRequest& request) {
  // Built before the engine is looked up, so a field of the wrong type fails the route with
  // nothing sent.
  const RecordingBarTourCard card = tourCardOf(readJsonBody(request));
  DesktopOverlayEngine& engine = required(deps.engine ? deps.engine() : nullptr, "the overlay");
  // The client and the card are locals of the coroutine and so live until the send has finished.
  TourCardWindowClient client = tourCardWindowClient(engine);
  QCoro::Task<> sending = client.setTourCardWindow(card);
  co_await std::move(sending);
  base::Json reply = base::Json::object();
  reply["ok"] = true;
  co_return TestModeReply::json(std::move(reply));
}

}  // namespace

// Picks the conversion by the type the value holds, decided at compile time for each alternative.
// Lists and maps recurse, so the call depth follows the nesting of the value.
base::Json channelValueJson(const ChannelValue& value) {
  return std::visit(
      [](const auto& held) -> base::Json {
        using T = std::decay_t<decltype(held)>;
        // Byte vectors have to be caught here: they would otherwise reach the last branch and be
        // written out as an array of numbers.
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::vector<std::uint8_t>> ||
                      std::is_same_v<T, uiruntime::ChannelCustom>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> ||
                             std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                             std::is_same_v<T, std::string>) {
          return held;
        } else if constexpr (std::is_same_v<T, uiruntime::ChannelList>) {
          base::Json out = base::Json::array();
          for (const ChannelValue& element : held) out.push_back(channelValueJson(element));
          return out;
        } else if constexpr (std::is_same_v<T, uiruntime::ChannelMap>) {
          base::Json out = base::Json::object();
          for (const uiruntime::ChannelMapEntry& entry : held.entries()) {
            // JSON object keys must be text, so the number 7 becomes "7" and true becomes "true".
            // Where two keys come to the same text, the later entry's value stands.
            const std::string key =
                entry.key.string() != nullptr ? *entry.key.string() : channelValueJson(entry.key).dump();
            out[key] = channelValueJson(entry.value);
          }
          return out;
        } else {
          // A new alternative of the channel value lands here unless it gets a branch of its own,
          // and compiles only if it can be iterated as numbers.
          return numberArray(held);
        }
      },
      value.storage());
}

// The deps are copied into each handler; the getter inside is what finds the current engine at
// request time.
void addOverlayRoutes(TestModeServer& server, TestModeOverlayRouteDeps deps) {
  server.addRoute("GET /testcmd/overlay_diagnostics", [deps](const TestModeRequest&) { return diagnostics(deps); });
  server.addRoute("POST /testcmd/overlay_probe",
                  [deps](const TestModeRequest& request) { return probe(deps, request); });
  server.addRoute("POST /testcmd/tour_card",
                  [deps](const TestModeRequest& request) { return tourCard(deps, request); });
}

}  // namespace app
