#pragma once
// The tour-card engine's side: the card the desktop program sends on its
// control channel, what the card window's QML reads of it, the card's four
// actions and the window drag sent back on the actions channel (not
// awaited; an undelivered one is a warning), and the content height the
// window is sized from: the card box plus its scroll extent plus the 24 px
// margins, rounded up, sent after each rebuilt frame unless it moved by
// less than 1 px since the last report for this card. Banner cards never
// report one.
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/overlay/view/pill_models.h"
#include "app/store/records/overlay_records.h"
#include "app/targets/bridge_call.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace app {

// None: not a map, or no non-empty title. Missing or ill-typed fields take
// their defaults (the call to action enabled); a negative part index is
// none and a negative part count 0; a flag that is not a bool is false.
std::optional<RecordingBarTourCard> parseTourCard(const uiruntime::ChannelValue& arguments);

struct TourCardWindowModelDeps {
  ChannelInvoke actions;
  std::function<void(const std::string&)> warn;
};

class TourCardWindowModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
  Q_PROPERTY(bool banner READ banner NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QString subtext READ subtext NOTIFY changed)
  // The subtext as drawn: its "**bold**" runs bold, the rest escaped.
  Q_PROPERTY(QString subtextHtml READ subtextHtml NOTIFY changed)
  // -1: none.
  Q_PROPERTY(int partIndex READ partIndex NOTIFY changed)
  Q_PROPERTY(int partCount READ partCount NOTIFY changed)
  Q_PROPERTY(QString ctaLabel READ ctaLabel NOTIFY changed)
  Q_PROPERTY(bool ctaEnabled READ ctaEnabled NOTIFY changed)
  Q_PROPERTY(bool showsPrevious READ showsPrevious NOTIFY changed)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed)
  Q_PROPERTY(bool showMacroMark READ showMacroMark NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
  // Changes with every card: the key of the card's drawn box.
  Q_PROPERTY(int cardKey READ cardKey NOTIFY changed)

 public:
  explicit TourCardWindowModel(TourCardWindowModelDeps deps, QObject* parent = nullptr);

  // A card from "setTourCard": the last reported height is forgotten.
  void setCard(std::optional<RecordingBarTourCard> card, std::optional<std::int64_t> generation);
  const std::optional<RecordingBarTourCard>& card() const { return card_; }
  std::optional<std::int64_t> generation() const { return generation_; }

  bool hasCard() const { return card_.has_value(); }
  bool banner() const { return card_ && (*card_)->banner; }
  QString title() const;
  QString body() const;
  QString subtext() const;
  QString subtextHtml() const;
  int partIndex() const;
  int partCount() const;
  QString ctaLabel() const;
  bool ctaEnabled() const { return card_ && (*card_)->ctaEnabled; }
  bool showsPrevious() const { return card_ && (*card_)->showsPrevious; }
  QString secondaryLabel() const;
  bool showMacroMark() const { return card_ && (*card_)->showMacroMark; }
  QString warning() const;
  QString footnote() const;
  int cardKey() const { return cardKey_; }

  Q_INVOKABLE void primary() { sendAction("tourCardPrimary"); }
  Q_INVOKABLE void previous() { sendAction("tourCardPrevious"); }
  Q_INVOKABLE void secondary() { sendAction("tourCardSecondary"); }
  Q_INVOKABLE void dismiss() { sendAction("tourCardDismiss"); }
  // The press on the card, in logical pixels: 5 px of movement start one
  // window drag.
  Q_INVOKABLE void pointerDown(double x, double y) { drag_.pointerDown(x, y); }
  Q_INVOKABLE void pointerMove(double x, double y) { drag_.pointerMove(x, y); }
  Q_INVOKABLE void pointerUp() { drag_.pointerUp(); }
  // After a rebuilt frame: the card box's height and the scroll extent of
  // its content (negative: no scroll position attached).
  Q_INVOKABLE void reportContent(bool shown, bool laidOut, double boxHeight, double scrollExtent);

 signals:
  void changed();

 private:
  void sendAction(std::string method, uiruntime::ChannelValue arguments = {});

  TourCardWindowModelDeps deps_;
  DetachedTasks tasks_;
  DragTracker drag_;
  std::optional<RecordingBarTourCard> card_;
  std::optional<std::int64_t> generation_;
  std::optional<double> lastHeight_;
  int cardKey_ = 0;
};

// The control channel's handler: "setTourCard" replaces the card and is
// answered once the window has drawn it (`afterFrame`: the next frame's
// end, or 150 ms without one); anything else has no result.
class TourCardControlHandler {
 public:
  static constexpr std::chrono::milliseconds kReplyLimit{150};
  TourCardControlHandler(TourCardWindowModel& model, std::function<QCoro::Task<>()> afterFrame)
      : model_(model), afterFrame_(std::move(afterFrame)) {}
  QCoro::Task<uiruntime::MethodResult> handle(uiruntime::MethodCall call);

 private:
  TourCardWindowModel& model_;
  std::function<QCoro::Task<>()> afterFrame_;
};

}  // namespace app
