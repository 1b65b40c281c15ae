#include "app/overlay/view/overlay_state_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/overlay/overlay_placement.h"
#include "app/overlay/view/overlay_control_readers.h"
#include "app/store/enums/enum_table.h"
#include "app/store/records/text.h"

namespace app {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

// Finite numbers only.
std::optional<double> numberOf(const ChannelValue* value) {
  const std::optional<double> number = channelNumber(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<std::int64_t> integerOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const std::int32_t* i = value->get<std::int32_t>()) return *i;
  if (const std::int64_t* l = value->get<std::int64_t>()) return *l;
  return std::nullopt;
}

const ChannelValue* field(const ChannelMap* map, std::string_view key) {
  return map == nullptr ? nullptr : map->find(key);
}

// Why a call failed; none when it succeeded.
std::optional<std::string> callError(const std::optional<uiruntime::MethodResult>& reply) {
  if (!reply) return "no reply";
  if (reply->isSuccess()) return std::nullopt;
  if (reply->isNotImplemented()) return "not implemented";
  return reply->errorCode() + ": " + reply->errorMessage();
}

}  // namespace

OverlayStateService::OverlayStateService(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now)
    : error_(scheduler, now, OverlayMessageLine::kErrorShown, [this] { changed(); }),
      warning_(scheduler, now, OverlayMessageLine::kWarningShown, [this] { changed(); }),
      scheduler_(scheduler),
      now_(std::move(now)),
      learnTimer_(scheduler),
      submitTimer_(scheduler) {}

void OverlayStateService::notify() { changed(); }

void OverlayStateService::changed() {
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener();
}

void OverlayStateService::showRecording() {
  if (display_ == OverlayRecordingDisplay::recording) return;
  display_ = OverlayRecordingDisplay::recording;
  processing_ = false;
  changed();
}

void OverlayStateService::showSliver() {
  if (display_ == OverlayRecordingDisplay::sliver) return;
  display_ = OverlayRecordingDisplay::sliver;
  processing_ = false;
  amplitude_ = 0.0;
  changed();
}

void OverlayStateService::setProcessing(bool processing) {
  if (processing_ == processing) return;
  processing_ = processing;
  changed();
}

void OverlayStateService::setProcessingLabel(std::optional<std::string> label) {
  if (processingLabel_ == label) return;
  processingLabel_ = std::move(label);
  changed();
}

void OverlayStateService::setTransferring(bool transferring) {
  if (transferring_ == transferring) return;
  transferring_ = transferring;
  changed();
}

void OverlayStateService::showError(const std::optional<std::string>& message) { error_.set(message); }

void OverlayStateService::showWarning(const std::optional<std::string>& message, bool plainTextTransferAvailable) {
  if (plainTextOffer_ != plainTextTransferAvailable) {
    plainTextOffer_ = plainTextTransferAvailable;
    changed();
  }
  warning_.set(message);
}

void OverlayStateService::setScratchpadTip(const std::optional<std::string>& message) {
  if (message && !message->empty()) {
    if (tip_ == message) return;
    tip_ = message;
    changed();
  } else if (tip_) {
    tip_.reset();
    changed();
  }
}

void OverlayStateService::setOutage(std::optional<OverlayOutageNotice> notice) {
  if (outage_ == notice) return;
  outage_ = std::move(notice);
  changed();
}

void OverlayStateService::setAmplitude(double amplitude) {
  const double kept = readAmplitude(amplitude);
  if (std::abs(kept - amplitude_) <= 0.01) return;
  amplitude_ = kept;
  changed();
}

void OverlayStateService::applyTranscriptUpdate(const ChannelValue& arguments) {
  const ChannelMap* map = arguments.map();
  const ChannelValue* textValue = field(map, "text");
  const std::u32string text = textValue != nullptr && textValue->string() != nullptr ? toText(*textValue->string())
                                                                                      : std::u32string();
  const auto truncated = [map](std::string_view key) -> std::optional<std::int64_t> {
    const std::optional<double> number = numberOf(field(map, key));
    if (!number) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*number));
  };
  const std::optional<std::int64_t> start = truncated("selectionStart");
  const std::optional<std::int64_t> end = truncated("selectionEnd");
  std::optional<std::int64_t> revision = truncated("bufferRevision");
  if (revision && *revision < 0) revision.reset();

  if (view() == OverlayView::scratchpad && !(start && *start >= 0)) {
    // The pad without a selection: only a running pad flow takes the text.
    if (padFlowActive_) {
      padFlowText_ = text;
      changed();
    }
    return;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  if (const ChannelValue* list = field(map, "macroRanges"); list != nullptr && list->list() != nullptr) {
    for (const ChannelValue& entry : *list->list()) {
      const std::optional<double> from = numberOf(field(entry.map(), "start"));
      const std::optional<double> to = numberOf(field(entry.map(), "end"));
      if (!from || !to || *to < *from) continue;
      ranges.emplace_back(static_cast<std::int64_t>(*from), static_cast<std::int64_t>(*to));
    }
  }
  std::vector<FormatRun> runs;
  if (const ChannelValue* list = field(map, "formatRuns"); list != nullptr && list->list() != nullptr) {
    for (const ChannelValue& entry : *list->list()) {
      const auto runStart = integerOf(field(entry.map(), "start"));
      const auto runEnd = integerOf(field(entry.map(), "end"));
      const auto style = integerOf(field(entry.map(), "style"));
      if (!runStart || !runEnd || !style) continue;
      runs.push_back(FormatRun{.start = *runStart, .end = *runEnd, .style = *style});
    }
  }
  styles_ = styleCodes(text, runs);
  transcript_ = text;
  macroRanges_ = std::move(ranges);
  // Kept as pushed: the views fit it into the text they draw, and the
  // pad's focus follow compares it as it came.
  if (!start || !end || *start < 0 || *end < *start) {
    selection_.reset();
  } else {
    selection_ = std::make_pair(*start, *end);
    if (revision) revision_ = revision;
  }
  changed();
}

void OverlayStateService::setHeaderLabel(std::optional<std::string> label) {
  if (headerLabel_ == label) return;
  headerLabel_ = std::move(label);
  if (headerLabel_ != kScratchpadHeader) {
    transferring_ = false;
    plainTextOffer_ = false;
    tip_.reset();
  }
  changed();
}

void OverlayStateService::clearPadFlow() {
  if (!padFlowActive_ && padFlowText_.empty()) return;
  padFlowActive_ = false;
  padFlowState_ = FlowOverlayState::inactive;
  padFlowText_.clear();
  changed();
}

void OverlayStateService::clearTranscript() {
  transcript_.clear();
  macroRanges_.clear();
  selection_.reset();
  revision_.reset();
  styles_.reset();
  changed();
}

void OverlayStateService::applyFlowState(const ChannelValue& arguments) {
  const ChannelMap* map = arguments.map();
  const auto flag = [map](std::string_view key) {
    const ChannelValue* value = field(map, key);
    return value != nullptr && value->get<bool>() != nullptr && *value->get<bool>();
  };
  if (flag("noFieldNoticeSeen") && seen_.emplace(kNoFieldNoticeKey).second) changed();
  if (flag("resizeHintSeen") && seen_.emplace(kResizeHintKey).second) changed();
  const ChannelValue* flowValue = field(map, "flowState");
  const FlowOverlayState flow =
      flowValue != nullptr && flowValue->string() != nullptr
          ? memberByName<FlowOverlayState>(*flowValue->string()).value_or(FlowOverlayState::inactive)
          : FlowOverlayState::inactive;
  const ChannelValue* headerValue = field(map, "headerLabel");
  const std::optional<std::string> header =
      headerValue != nullptr && headerValue->string() != nullptr ? std::optional(*headerValue->string()) : std::nullopt;
  // The state as it was sent (a wire name, never dictated text).
  const std::string sentFlow = flowValue != nullptr && flowValue->string() != nullptr
                                   ? *flowValue->string()
                                   : std::string(memberName(FlowOverlayState::inactive));
  overlayLog("[OverlayBootstrap] setFlowState=" + sentFlow + " headerLabel=" + header.value_or("null"));
  if (header == kScratchpadHeader) {
    ehrScratchpad_ = flag("ehrScratchpad");
    openedOverField_ = flag("openedOverField");
  }

  if (header == kScratchpadHeader && flow == FlowOverlayState::inactive) {
    // The pad closes; a flow that ran over it comes back to the pill.
    if (headerLabel_ == kScratchpadHeader && fastPillReturn_) fastPillReturn_();
    const bool hadFlow = padFlowActive_ && view() == OverlayView::scratchpad;
    const FlowOverlayState keptState = padFlowState_;
    const std::string keptHeader = padFlowHeader_;
    clearPadFlow();
    if (hadFlow) {
      setHeaderLabel(keptHeader);
      flow_ = keptState;
    } else {
      setHeaderLabel(std::nullopt);
      flow_ = FlowOverlayState::inactive;
    }
    changed();
    return;
  }
  if (headerLabel_ == kScratchpadHeader && header != kScratchpadHeader) {
    if (flow != FlowOverlayState::inactive) {
      padFlowActive_ = true;
      padFlowState_ = flow;
      if (header && !header->empty()) padFlowHeader_ = *header;
      changed();
      return;
    }
    if (padFlowActive_) {
      clearPadFlow();
      return;
    }
  }
  if (flow == FlowOverlayState::recording && headerLabel_ != kScratchpadHeader) clearTranscript();
  if (header) {
    setHeaderLabel(header);
  } else if (flow == FlowOverlayState::inactive) {
    setHeaderLabel(std::nullopt);
    clearPadFlow();
  }
  if (flow_ != flow) {
    flow_ = flow;
    changed();
  }
}

void OverlayStateService::setDefaultWidth(double width) {
  if (!(width > 0.0) || defaultWidth_ == width) return;
  defaultWidth_ = width;
  changed();
}

void OverlayStateService::setAppearance(ScratchpadAppearance appearance) {
  if (appearance_ == appearance) return;
  appearance_ = appearance;
  changed();
}

QCoro::Task<Outcome<Unit>> OverlayStateService::send(std::string method, ChannelValue arguments,
                                                     std::string failurePrefix) {
  if (!actions_) co_return makeFailure<UnknownFailure>(failurePrefix + "no channel");
  const ChannelInvoke invoke = actions_;
  auto call = invoke(std::move(method), std::move(arguments));
  const std::optional<uiruntime::MethodResult> reply = co_await call;
  const std::optional<std::string> error = callError(reply);
  if (error) co_return makeFailure<UnknownFailure>(failurePrefix + *error);
  co_return Unit();
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestStart() {
  return send("startDareduziv", {}, "[OverlayStateService] Failed to request start: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestStop() {
  return send("stopDareduziv", {}, "[OverlayStateService] Failed to request stop: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestOutageStatusPage() {
  return send("openOutageStatusPage", {}, "[OverlayStateService] Failed to request status page: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestStartDrag(OverlayView view) {
  return send("startDrag", ChannelMap{{"view", std::string(memberName(view))}},
              "[OverlayStateService] startDrag failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestOpacity(double fraction) {
  const std::optional<int> alpha = opacity_.pending(fraction);
  if (!alpha) co_return Unit();
  auto call = send("setOverlayOpacity", ChannelMap{{"alpha", static_cast<std::int32_t>(*alpha)}},
                   "[OverlayStateService] setOverlayOpacity failed: ");
  Outcome<Unit> outcome = co_await call;
  if (outcome.ok()) opacity_.sent(*alpha);
  co_return outcome;
}

void OverlayStateService::setContentInsets(const OverlayContentInsets& insets) {
  if (insets == insets_) return;
  insets_ = insets;
  const auto listeners = insetListeners_;
  for (const auto& listener : listeners) listener();
  tasks_.spawn([this, insets]() -> QCoro::Task<> {
    auto call = send("setContentInsets",
                     ChannelMap{{"left", insets->left}, {"top", insets->top}, {"right", insets->right},
                                {"bottom", insets->bottom}},
                     "[OverlayStateService] setContentInsets failed: ");
    const Outcome<Unit> outcome = co_await call;
    if (!outcome.ok()) overlayLog(toUtf8(outcome.failure().message()));
  });
}

void OverlayStateService::setDrawnShape(std::vector<DrawnBox> boxes) {
  if (shape_ == boxes) return;
  shape_ = boxes;
  uiruntime::ChannelList list;
  for (const DrawnBox& box : boxes) {
    ChannelMap entry{{"left", box.left}, {"top", box.top}, {"width", box.width}, {"height", box.height}};
    if (box.radius > 0) entry.set(ChannelValue("radius"), ChannelValue(box.radius));
    list.emplace_back(std::move(entry));
  }
  tasks_.spawn([this, list = std::move(list)]() mutable -> QCoro::Task<> {
    auto call = send("setOverlayShape", ChannelMap{{"boxes", ChannelValue(std::move(list))}},
                     "[OverlayStateService] setOverlayShape failed: ");
    const Outcome<Unit> outcome = co_await call;
    if (!outcome.ok()) overlayLog(toUtf8(outcome.failure().message()));
  });
}

void OverlayStateService::clearLearnNotice() {
  learnTimer_.cancel();
  learnMessage_.reset();
  learnShownAt_.reset();
  learnDuration_ = 0;
  learnRemaining_ = 0;
  learnPaused_ = false;
}

void OverlayStateService::showLearnNotice(const std::optional<std::string>& message, std::int64_t durationMs) {
  learnTimer_.cancel();
  const bool wasPaused = std::exchange(learnPaused_, false);
  if (!message || message->empty()) {
    if (!learnMessage_) {
      if (wasPaused) changed();
      return;
    }
    clearLearnNotice();
    changed();
    return;
  }
  const std::int64_t duration = std::max<std::int64_t>(0, durationMs);
  learnMessage_ = message;
  learnDuration_ = duration;
  learnRemaining_ = duration;
  learnShownAt_ = now_();
  learnTimer_.start(std::chrono::milliseconds(duration), [this] {
    clearLearnNotice();
    changed();
  });
  changed();
}

void OverlayStateService::pauseLearnNotice() {
  if (!learnMessage_ || learnPaused_) return;
  learnPaused_ = true;
  const std::int64_t elapsed = learnShownAt_ ? (now_() - *learnShownAt_).count() : 0;
  learnRemaining_ = std::clamp<std::int64_t>(learnDuration_ - elapsed, 0, learnDuration_);
  learnTimer_.cancel();
  changed();
  sendAndForget("pauseLearnNoticeDismiss");
}

void OverlayStateService::resumeLearnNotice() {
  if (!learnPaused_) return;
  learnPaused_ = false;
  learnShownAt_ = now_();
  learnDuration_ = learnRemaining_;
  learnTimer_.start(std::chrono::milliseconds(learnRemaining_), [this] {
    clearLearnNotice();
    changed();
  });
  changed();
  sendAndForget("resumeLearnNoticeDismiss");
}

void OverlayStateService::sendAndForget(std::string method) {
  tasks_.spawn([this, method = std::move(method)]() -> QCoro::Task<> {
    auto call = send(method, {}, "");
    co_await call;
  });
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestUndoLearn() {
  const std::optional<std::string> message = learnMessage_;
  clearLearnNotice();
  changed();
  auto call = send("undoPassiveLearn", {}, "[OverlayStateService] Failed to request undo: ");
  Outcome<Unit> outcome = co_await call;
  if (!outcome.ok()) showLearnNotice(message, 8000);
  co_return outcome;
}

void OverlayStateService::clearForm() {
  submitTimer_.cancel();
  formOpen_ = false;
  formSentiment_.reset();
  submitting_ = false;
  submitFailed_ = false;
}

void OverlayStateService::failSubmit() {
  submitTimer_.cancel();
  submitting_ = false;
  submitFailed_ = true;
  changed();
}

void OverlayStateService::setRateNudge(std::optional<std::string> sessionId) {
  if (sessionId && sessionId->empty()) sessionId.reset();
  const bool unchanged = sessionId == nudgeSession_ && !nudgeAnswered_ && !formOpen_ && !submitting_ && !submitFailed_;
  nudgeSession_ = std::move(sessionId);
  nudgeAnswered_ = false;
  clearForm();
  if (!unchanged) changed();
}

void OverlayStateService::setRateNudgePhase(RateNudgePhase phase, const std::optional<std::string>& sessionId) {
  if (!nudgeSession_ || (sessionId && *sessionId != *nudgeSession_)) return;
  if (phase == RateNudgePhase::failed) {
    if (formOpen_) failSubmit();
    return;
  }
  clearForm();
  nudgeAnswered_ = phase == RateNudgePhase::answered;
  changed();
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestRate(std::string sentiment) {
  if (!nudgeSession_) co_return makeFailure<UnknownFailure>("[OverlayStateService] No rate nudge is showing");
  if (formOpen_ || nudgeAnswered_) co_return Unit();
  const std::string session = *nudgeSession_;
  formOpen_ = true;
  formSentiment_ = sentiment;
  changed();
  auto call = send("rateDareduziv", ChannelMap{{"sessionId", session}, {"sentiment", sentiment}},
                   "[OverlayStateService] Failed to send rating: ");
  Outcome<Unit> outcome = co_await call;
  if (!outcome.ok()) {
    clearForm();
    changed();
  }
  co_return outcome;
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestDismissNudge(bool optOut) {
  nudgeSession_.reset();
  nudgeAnswered_ = false;
  clearForm();
  changed();
  return send("dismissRateNudge", ChannelMap{{"optOut", optOut}}, "[OverlayStateService] Failed to dismiss nudge: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestSubmitFeedback(std::vector<std::string> categories,
                                                                       bool punctuation, std::string comment) {
  if (!nudgeSession_ || !formSentiment_ || !formOpen_) {
    co_return makeFailure<UnknownFailure>("[OverlayStateService] No feedback form is open");
  }
  submitting_ = true;
  submitFailed_ = false;
  submitTimer_.start(std::chrono::seconds(15), [this] {
    if (submitting_) failSubmit();
  });
  changed();
  ChannelList sent;
  for (std::string& category : categories) sent.emplace_back(std::move(category));
  auto call = send("submitDareduzivFeedback",
                   ChannelMap{{"sessionId", *nudgeSession_},
                              {"sentiment", *formSentiment_},
                              {"categories", std::move(sent)},
                              {"punctuation", punctuation},
                              {"comment", std::move(comment)}},
                   "[OverlayStateService] Failed to submit feedback: ");
  Outcome<Unit> outcome = co_await call;
  if (!outcome.ok() && submitting_) failSubmit();
  co_return outcome;
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestKeyboardFocus() {
  return send("requestKeyboardFocus", {}, "[OverlayStateService] Focus request failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::releaseKeyboardFocus() {
  return send("releaseKeyboardFocus", {}, "[OverlayStateService] Focus release failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestFeedbackKeyboard() {
  return send("requestFeedbackKeyboard", {}, "[OverlayStateService] Feedback keyboard request failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::releaseFeedbackKeyboard() {
  return send("releaseFeedbackKeyboard", {}, "[OverlayStateService] Feedback keyboard release failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestPadEdit(PadEdit edit) {
  ChannelMap arguments{{"text", toUtf8(edit.text)},
                       {"selectionStart", edit.selectionStart},
                       {"selectionEnd", edit.selectionEnd}};
  if (edit.baseRevision) arguments.set("baseRevision", *edit.baseRevision);
  if (edit.baseText) arguments.set("baseText", toUtf8(*edit.baseText));
  return send("scratchpadEdit", std::move(arguments), "[OverlayStateService] Edit sync failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestPadTransfer() {
  ChannelValue arguments;
  if (plainTextOffer_) arguments = ChannelMap{{"withoutFormatting", true}};
  auto call = send("scratchpadTransfer", std::move(arguments), "[OverlayStateService] Transfer request failed: ");
  Outcome<Unit> outcome = co_await call;
  // Nothing will end a transfer that never reached the main side.
  if (!outcome.ok()) setTransferring(false);
  co_return outcome;
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestPadDelete() {
  return send("scratchpadDelete", {}, "[OverlayStateService] Delete request failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestPadClose() {
  return send("scratchpadClose", {}, "[OverlayStateService] Close request failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestOverlaySize(double width, double height, double dpr) {
  return send("setOverlaySize",
              ChannelMap{{"width", width * dpr},
                         {"height", height * dpr},
                         {"minWidth", kPadMinWidth * dpr},
                         {"minHeight", kPadMinHeight * dpr},
                         {"view", std::string(memberName(view()))}},
              "[OverlayStateService] setOverlaySize failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestStartResize(int edges, double dpr) {
  return send("startResize",
              ChannelMap{{"minWidth", kPadMinWidth * dpr},
                         {"minHeight", kPadMinHeight * dpr},
                         {"edges", static_cast<std::int32_t>(edges)},
                         {"view", std::string(memberName(view()))}},
              "[OverlayStateService] startResize failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestOverlayAnchor(OverlayAnchor anchor) {
  return send("setOverlayAnchor",
              ChannelMap{{"anchor", std::string(memberName(anchor))}, {"view", std::string(memberName(view()))}},
              "[OverlayStateService] setOverlayAnchor failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestPopupOpen(bool open) {
  return send("setOverlayPopupOpen", ChannelMap{{"open", open}}, "[OverlayStateService] setOverlayPopupOpen failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestAppearance(ScratchpadAppearance appearance) {
  setAppearance(appearance);
  return send("scratchpadAppearanceChanged", ChannelMap{{"appearance", std::string(memberName(appearance))}},
              "[OverlayStateService] scratchpadAppearanceChanged failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestTipSeen(std::string key) {
  if (seen_.insert(key).second) changed();
  return send("scratchpadTipSeen", ChannelMap{{"uiElementKey", std::move(key)}},
              "[OverlayStateService] Tip seen request failed: ");
}

QCoro::Task<Outcome<Unit>> OverlayStateService::requestCloseFeedback() {
  if (!formOpen_ || !nudgeSession_) co_return Unit();
  const std::string session = *nudgeSession_;
  clearForm();
  changed();
  auto call = send("closeRateFeedback", ChannelMap{{"sessionId", session}},
                   "[OverlayStateService] Failed to report the form closed: ");
  co_return co_await call;
}

void OverlayStateService::publishKeyboardFocusLost() {
  const auto listeners = focusLost_;
  for (const auto& listener : listeners) listener();
}

void OverlayStateService::publishClickedOutside() {
  const auto listeners = clickedOutside_;
  for (const auto& listener : listeners) listener();
}

}  // namespace app
