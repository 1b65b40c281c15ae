/*
 * Works out where the tour-card window goes and sends it, with the card's content, through the
 * callbacks in its deps. A card with a title first resets the minimized state and shows the
 * overlay if it is hidden; the work area and the scale are read only after that, so the position
 * rests on the state the overlay has by then. A card without a title skips all this and just hides
 * the window. The factory at the end binds the callbacks to an engine.
 */
#include "app/overlay/tour/tour_card_window_client.h"

#include <utility>

#include "app/overlay/overlay_engine.h"
#include "app/store/records/text.h"

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The banner's x offset is minus half its width, which centres it at scale 1; the ordinary card
// starts 110 to the right of the centre.
TourCardWindowSize tourCardWindowSize(bool banner) {
  if (banner) return {.width = 512, .height = 120, .anchorOffsetX = -256, .anchorOffsetBottom = -60};
  return {.width = 460, .height = 324, .anchorOffsetX = 110, .anchorOffsetBottom = 8};
}

namespace {

// A field the card may be without goes as null while it has none.
ChannelValue optionalText(const Text& text) { return text.empty() ? ChannelValue() : ChannelValue(toUtf8(text)); }

}  // namespace

ChannelMap tourCardWindowArguments(const RecordingBarTourCard& card, const WorkArea& area, double scale) {
  const TourCardWindowSize size = tourCardWindowSize(card->banner);
  ChannelMap map{{"title", toUtf8(card->title)},
                 {"body", toUtf8(card->body)},
                 {"subtext", optionalText(card->subtext)},
                 {"partIndex", card->partIndex ? ChannelValue(*card->partIndex) : ChannelValue()},
                 {"partCount", card->partCount},
                 {"ctaLabel", optionalText(card->ctaLabel)},
                 {"ctaEnabled", card->ctaEnabled},
                 {"showsPrevious", card->showsPrevious},
                 {"secondaryLabel", optionalText(card->secondaryLabel)},
                 {"showMacroMark", card->showMacroMark},
                 {"warning", optionalText(card->warning)},
                 {"footnote", optionalText(card->footnote)},
                 {"banner", card->banner},
                 {"width", size.width},
                 {"height", size.height},
                 {"anchorOffsetX", size.anchorOffsetX},
                 {"anchorOffsetBottom", size.anchorOffsetBottom}};
  // Only the offsets and the height are scaled here, not the area or the 20. For an area of 1920
  // by 1040 at 0,0 and scale 1, a card gets x = 960 + 110 = 1070 and y = 1040 - 20 - (324 - 8) =
  // 704; a banner gets 704 and 1020 - 180 = 840.
  map.set("x", area.left + area.width / 2 + size.anchorOffsetX * scale);
  map.set("y", area.top + area.height - 20 - (size.height - size.anchorOffsetBottom) * scale);
  return map;
}

QCoro::Task<> TourCardWindowClient::setTourCardWindow(RecordingBarTourCard card) {
  // Each task named before its wait: g++ 12 destroys a temporary awaited
  // in place twice.
  if (card->title.empty()) {
    // The empty title alone is the request to hide, so no size or position goes with it.
    QCoro::Task<> hiding = deps_.call("setTourCardWindow", ChannelMap{{"title", std::string()}});
    co_await std::move(hiding);
    co_return;
  }
  QCoro::Task<> reset = deps_.resetMinimizedState();
  co_await std::move(reset);
  if (!deps_.overlayVisible()) {
    QCoro::Task<> showing = deps_.showOverlay();
    co_await std::move(showing);
  }
  QCoro::Task<WorkArea> reading = deps_.workArea();
  const WorkArea area = co_await std::move(reading);
  QCoro::Task<> sending = deps_.call("setTourCardWindow", tourCardWindowArguments(card, area, deps_.scale()));
  co_await std::move(sending);
}

// The callbacks hold the engine by reference: it must outlive the client and any call still
// running.
TourCardWindowClient tourCardWindowClient(DesktopOverlayEngine& engine) {
  return TourCardWindowClient({.call = [&engine](std::string method, ChannelValue arguments) {
                                 return engine.call(std::move(method), std::move(arguments));
                               },
                               .resetMinimizedState = [&engine] { return engine.resetMinimizedStateAwaited(); },
                               .overlayVisible = [&engine] { return engine.shown(); },
                               .showOverlay = [&engine] { return engine.show(); },
                               .workArea = [&engine] { return engine.readWorkArea(); },
                               .scale = [&engine] { return engine.devicePixelRatio(); }});
}

}  // namespace app
