/*
 * Carries a tour card from a channel message to the QML and the user's answers back. The control
 * handler parses the arguments, gives the model the card with its generation, and replies once the
 * frame wait is over. The model serves the QML neutral values while it has no card, and sends
 * actions and heights through one detached path that only warns on failure. The generation
 * received with a card goes back with its heights, which ties a late report to the card it
 * measured.
 */
#include "app/overlay/tour/tour_card_model.h"

#include <cmath>
#include <limits>
#include <utility>

#include "app/onboarding/bold_markup.h"
#include "app/store/records/text.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

const ChannelValue* fieldOf(const ChannelMap& map, std::string_view key) { return map.find(key); }

Text textOf(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = fieldOf(map, key);
  return value != nullptr && value->string() != nullptr ? toText(*value->string()) : Text();
}

// The fallback stands in for an absent field only. With a fallback of true, a missing "ctaEnabled"
// gives true, but one holding the text "true" gives false.
bool flagOf(const ChannelMap& map, std::string_view key, bool fallback) {
  const ChannelValue* value = fieldOf(map, key);
  if (value == nullptr || value->get<bool>() == nullptr) return value == nullptr ? fallback : false;
  return *value->get<bool>();
}

std::optional<std::int64_t> wholeOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* i = value->get<std::int32_t>()) return *i;
  if (const auto* l = value->get<std::int64_t>()) return *l;
  // A fraction is cut toward zero: 2.9 gives 2, and -0.5 gives 0, which then passes as a part
  // index. NaN and the infinities count as no number, as they have no integer to convert to.
  if (const auto* d = value->get<double>(); d != nullptr && std::isfinite(*d)) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

// The type of what went wrong, never its text.
std::string failureType(const std::optional<uiruntime::MethodResult>& reply) {
  if (!reply) return "NoAnswer";
  if (reply->isError()) return reply->errorCode();
  // The one caller has already ruled out success, so a reply that is no error can only be the
  // not-implemented one.
  return "NotImplemented";
}

QString qs(const Text& text) { return QString::fromStdU32String(text); }

}  // namespace

std::optional<RecordingBarTourCard> parseTourCard(const ChannelValue& arguments) {
  const ChannelMap* map = arguments.map();
  if (map == nullptr) return std::nullopt;
  RecordingBarTourCardFields card;
  card.title = textOf(*map, "title");
  // Without a title there is no card, whatever the other fields hold; this is how a message with
  // an empty title clears the window.
  if (card.title.empty()) return std::nullopt;
  card.body = textOf(*map, "body");
  card.subtext = textOf(*map, "subtext");
  card.partIndex = wholeOf(fieldOf(*map, "partIndex"));
  if (card.partIndex && *card.partIndex < 0) card.partIndex.reset();
  card.partCount = std::max<std::int64_t>(0, wholeOf(fieldOf(*map, "partCount")).value_or(0));
  card.ctaLabel = textOf(*map, "ctaLabel");
  card.ctaEnabled = flagOf(*map, "ctaEnabled", true);
  card.showsPrevious = flagOf(*map, "showsPrevious", false);
  card.secondaryLabel = textOf(*map, "secondaryLabel");
  card.showMacroMark = flagOf(*map, "showMacroMark", false);
  card.warning = textOf(*map, "warning");
  card.footnote = textOf(*map, "footnote");
  card.banner = flagOf(*map, "banner", false);
  return RecordingBarTourCard(std::move(card));
}

TourCardWindowModel::TourCardWindowModel(TourCardWindowModelDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), drag_([this] { sendAction("startDrag"); }) {}

// Also called with no card, to clear the window. Forgetting the last height makes the new card
// report its own even when it equals the old one's; the key moves on even for an identical card,
// so its box is built anew.
void TourCardWindowModel::setCard(std::optional<RecordingBarTourCard> card, std::optional<std::int64_t> generation) {
  card_ = std::move(card);
  generation_ = generation;
  lastHeight_.reset();
  ++cardKey_;
  emit changed();
}

QString TourCardWindowModel::title() const { return card_ ? qs((*card_)->title) : QString(); }
QString TourCardWindowModel::body() const { return card_ ? qs((*card_)->body) : QString(); }
QString TourCardWindowModel::subtext() const { return card_ ? qs((*card_)->subtext) : QString(); }
QString TourCardWindowModel::subtextHtml() const { return boldMarkupHtml(subtext()); }
int TourCardWindowModel::partIndex() const {
  return card_ && (*card_)->partIndex ? static_cast<int>(*(*card_)->partIndex) : -1;
}
int TourCardWindowModel::partCount() const { return card_ ? static_cast<int>((*card_)->partCount) : 0; }
QString TourCardWindowModel::ctaLabel() const { return card_ ? qs((*card_)->ctaLabel) : QString(); }
QString TourCardWindowModel::secondaryLabel() const { return card_ ? qs((*card_)->secondaryLabel) : QString(); }
QString TourCardWindowModel::warning() const { return card_ ? qs((*card_)->warning) : QString(); }
QString TourCardWindowModel::footnote() const { return card_ ? qs((*card_)->footnote) : QString(); }

void TourCardWindowModel::sendAction(std::string method, ChannelValue arguments) {
  if (!deps_.actions) return;
  // The task takes copies of both callbacks and doesn't touch the model after its start. The
  // method name is passed on without being moved from, as the warning may still need it after the
  // wait.
  tasks_.spawn([invoke = deps_.actions, warn = deps_.warn, method = std::move(method),
                arguments = std::move(arguments)]() mutable -> QCoro::Task<> {
    const bool height = method == "tourCardContentHeight";
    auto call = invoke(method, std::move(arguments));
    const std::optional<uiruntime::MethodResult> reply = co_await call;
    if (reply && reply->isSuccess()) co_return;
    if (!warn) co_return;
    warn(height ? "Tour card height was not delivered: " + failureType(reply)
                : "Tour card action " + method + " was not delivered: " + failureType(reply));
  });
}

void TourCardWindowModel::reportContent(bool shown, bool laidOut, double boxHeight, double scrollExtent) {
  if (!shown || !card_ || (*card_)->banner || !laidOut || !std::isfinite(boxHeight)) return;
  // A negative or non-finite extent adds nothing, so a box without a scroll position still reports
  // its own height.
  const double extent = std::isfinite(scrollExtent) && scrollExtent > 0 ? scrollExtent : 0;
  // A box of 200.4 with no extent gives 224.4, so 225. Both sides of the next test are whole
  // numbers by then: a box of 200.9 gives 225 again and is not sent, one of 201.2 gives 226 and
  // is.
  const double height = std::ceil(boxHeight + extent + 24);
  if (lastHeight_ && std::abs(height - *lastHeight_) < 1) return;
  lastHeight_ = height;
  ChannelMap arguments{{"height", height}};
  // The generation goes back as the 32-bit integer the desktop program
  // numbers its cards with: it reads no 64-bit integer as a number, and a
  // height it cannot match to its card is dropped.
  if (generation_) {
    const std::int64_t generation = *generation_;
    const bool fits = generation >= std::numeric_limits<std::int32_t>::min() &&
                      generation <= std::numeric_limits<std::int32_t>::max();
    arguments.set("cardGeneration",
                  fits ? ChannelValue(static_cast<std::int32_t>(generation)) : ChannelValue(generation));
  }
  sendAction("tourCardContentHeight", std::move(arguments));
}

QCoro::Task<uiruntime::MethodResult> TourCardControlHandler::handle(uiruntime::MethodCall call) {
  // Any other method is answered with no result and changes nothing.
  if (call.method != "setTourCard") co_return uiruntime::MethodResult::success();
  std::optional<std::int64_t> generation;
  if (const ChannelMap* map = call.arguments.map()) {
    const ChannelValue* value = map->find("cardGeneration");
    if (value != nullptr) {
      if (const auto* i = value->get<std::int32_t>()) generation = *i;
      if (const auto* l = value->get<std::int64_t>()) generation = *l;
      // Unlike a part number, a generation is not cut to a whole one: 3.0 is taken as 3, but 3.5
      // leaves none, since cutting it would name another card.
      if (const auto* d = value->get<double>(); d != nullptr && std::isfinite(*d) && std::trunc(*d) == *d) {
        generation = static_cast<std::int64_t>(*d);
      }
    }
  }
  // The card is set before the wait, so that the awaited frame is one drawn after the change.
  // Arguments that don't parse clear the card and are still answered with success.
  model_.setCard(parseTourCard(call.arguments), generation);
  if (afterFrame_) {
    QCoro::Task<> drawn = afterFrame_();
    co_await std::move(drawn);
  }
  co_return uiruntime::MethodResult::success();
}

}  // namespace app
