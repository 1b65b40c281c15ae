#include "app/overlay/view/overlay_screen_model.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

#include "app/overlay/scratchpad_appearance.h"
#include "app/overlay/view/overlay_cards.h"
#include "app/store/enums/enum_table.h"
#include "app/store/records/text.h"

namespace app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString qs(const std::u32string& text) { return QString::fromStdU32String(text); }
QString qs(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }

QString pillViewName(PillView view) {
  switch (view) {
    case PillView::transferring:
      return QStringLiteral("transferring");
    case PillView::recording:
      return QStringLiteral("recording");
    case PillView::processing:
      return QStringLiteral("processing");
    case PillView::idle:
      break;
  }
  return QStringLiteral("idle");
}

QString styleName(TranscriptRunStyle style) {
  switch (style) {
    case TranscriptRunStyle::selection:
      return QStringLiteral("selection");
    case TranscriptRunStyle::macro:
      return QStringLiteral("macro");
    case TranscriptRunStyle::plain:
      break;
  }
  return QStringLiteral("plain");
}

QVariantList runsForQml(const std::vector<TranscriptRun>& runs) {
  QVariantList out;
  for (const TranscriptRun& run : runs) {
    out.append(QVariantMap{{QStringLiteral("text"), qs(run.text)}, {QStringLiteral("style"), styleName(run.style)}});
  }
  return out;
}

bool cardFlow(FlowOverlayState flow) {
  return flow == FlowOverlayState::pending || flow == FlowOverlayState::recording;
}

}  // namespace

OverlayScreenModel::OverlayScreenModel(OverlayScreenModelDeps deps, QObject* parent)
    : QObject(parent),
      state_(deps.state),
      log_(std::move(deps.log)),
      meter_(std::move(deps.random)),
      drag_([this] {
        const OverlayView view = state_.view();
        run("startDrag", [this, view] { return state_.requestStartDrag(view); });
      }),
      padEditor_(state_, log_),
      appearancePreview_(state_.scheduler()),
      padHover_([this] { appearancePreview_.cancel(); }),
      padTextHeight_(state_.scheduler(), [this] {
        ++padHeightRevision_;
        emit changed();
      }) {
  state_.listen([this] { onStateChanged(); });
  state_.listenClickedOutside([this] { emit clickedOutside(); });
  // The desktop program took the keyboard away: neither field may go on
  // looking as if it had it.
  state_.listenKeyboardFocusLost([this] {
    if (padEditor_.hasFocus()) padEditor_.giveUpFocus();
    emit keyboardFocusLost();
  });
  meter_.update(state_.recordingDisplay() == OverlayRecordingDisplay::recording, state_.amplitude());
}

void OverlayScreenModel::onStateChanged() {
  if (!padOpen()) {
    padHover_.reset();
    appearancePreview_.cancel();
    padTextHeight_.padClosed();
  }
  const auto before = meter_.targets();
  const bool clockBefore = meter_.clockRunning();
  meter_.update(state_.recordingDisplay() == OverlayRecordingDisplay::recording, state_.amplitude());
  emit changed();
  if (meter_.targets() != before || meter_.clockRunning() != clockBefore) emit levelsChanged();
}

void OverlayScreenModel::run(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request) {
  tasks_.spawn([this, name = std::move(name), request = std::move(request)]() -> QCoro::Task<> {
    auto call = request();
    const Outcome<Unit> outcome = co_await call;
    if (!outcome.ok() && log_) log_("[Lumora] " + name + " failed: " + toUtf8(outcome.failure().message()));
  });
}

QString OverlayScreenModel::pillView() const {
  return pillViewName(pillViewFor(state_.transferring(),
                                  state_.recordingDisplay() == OverlayRecordingDisplay::recording,
                                  state_.processing()));
}

bool OverlayScreenModel::active() const {
  return state_.transferring() || state_.processing() ||
         state_.recordingDisplay() == OverlayRecordingDisplay::recording;
}

QString OverlayScreenModel::processingText() const {
  return qs(processingTextFor(state_.flowState(), state_.processingLabel()).text);
}

bool OverlayScreenModel::processingError() const {
  return processingTextFor(state_.flowState(), state_.processingLabel()).errorColour;
}

QString OverlayScreenModel::flowState() const { return qs(std::string(memberName(state_.flowState()))); }

QString OverlayScreenModel::shownFlowState() const {
  return secondFlowShown() ? secondFlowState() : flowState();
}

QString OverlayScreenModel::errorText() const { return qs(state_.error()); }
QString OverlayScreenModel::warningText() const { return qs(state_.warning()); }
QString OverlayScreenModel::tipText() const { return qs(state_.scratchpadTip()); }

QString OverlayScreenModel::outageMessage() const {
  return state_.outage() ? qs((*state_.outage())->message) : QString();
}
bool OverlayScreenModel::outageSevere() const { return state_.outage() && (*state_.outage())->isSevere; }
bool OverlayScreenModel::outageHasStatusPage() const {
  return state_.outage() && (*state_.outage())->hasStatusPage;
}

bool OverlayScreenModel::mainCardShown() const { return cardFlow(state_.flowState()) && !state_.transferring(); }

bool OverlayScreenModel::secondFlowShown() const {
  return state_.padFlowActive() && padOpen() && !state_.transferring();
}

QString OverlayScreenModel::headerLabel() const { return padOpen() ? QString() : qs(state_.headerLabel()); }

QString OverlayScreenModel::transcript() const { return qs(state_.transcript()); }

int OverlayScreenModel::selectionStart() const {
  const auto selection = state_.selection();
  return selection ? static_cast<int>(utf16Offset(state_.transcript(), selection->first)) : -1;
}

int OverlayScreenModel::selectionEnd() const {
  const auto selection = state_.selection();
  return selection ? static_cast<int>(utf16Offset(state_.transcript(), selection->second)) : -1;
}

QVariantList OverlayScreenModel::transcriptRuns() const {
  return runsForQml(app::transcriptRuns(state_.transcript(), state_.selection(), state_.macroRanges()));
}

QString OverlayScreenModel::secondFlowState() const { return qs(std::string(memberName(state_.padFlowState()))); }
QString OverlayScreenModel::secondFlowLabel() const { return qs(state_.padFlowHeader()); }
QVariantList OverlayScreenModel::secondFlowRuns() const {
  return runsForQml(app::transcriptRuns(state_.padFlowText(), std::nullopt, {}));
}

double OverlayScreenModel::windowOpacity() const {
  if (!padOpen() || !cardFlow(state_.flowState())) return 1.0;
  // Under the pointer the pad is solid, unless a chosen appearance is
  // being shown.
  if (padHover_.over() && !appearancePreview_.pending()) return 1.0;
  return scratchpadAppearanceOpacity(state_.appearance());
}

QString OverlayScreenModel::learnNotice() const { return qs(state_.learnNotice()); }

double OverlayScreenModel::learnProgress() const {
  const std::int64_t duration = state_.learnDurationMs();
  if (!state_.learnNotice() || duration <= 0) return 0.0;
  if (state_.learnPaused()) return 1.0 - static_cast<double>(state_.learnRemainingMs()) / static_cast<double>(duration);
  const std::int64_t elapsed = state_.learnShownAt() ? (state_.now() - *state_.learnShownAt()).count() : 0;
  return std::clamp(static_cast<double>(elapsed) / static_cast<double>(duration), 0.0, 1.0);
}

int OverlayScreenModel::learnProgressMs() const {
  if (!state_.learnNotice() || state_.learnPaused()) return 0;
  const std::int64_t elapsed = state_.learnShownAt() ? (state_.now() - *state_.learnShownAt()).count() : 0;
  return static_cast<int>(std::max<std::int64_t>(0, state_.learnDurationMs() - elapsed));
}

QString OverlayScreenModel::nudgeSession() const { return qs(state_.nudgeSession()); }
QString OverlayScreenModel::formSentiment() const { return qs(state_.formSentiment()); }

void OverlayScreenModel::undoLearn() {
  drag_.disarm();
  run("undoPassiveLearn", [this] { return state_.requestUndoLearn(); });
}

void OverlayScreenModel::rate(const QString& sentiment) {
  drag_.disarm();
  const std::string chosen = sentiment.toStdString();
  run("submitRateNudge", [this, chosen] { return state_.requestRate(chosen); });
}

void OverlayScreenModel::dismissNudge(bool optOut) {
  drag_.disarm();
  run(optOut ? "dismissRateNudgeOptOut" : "dismissRateNudge", [this, optOut] { return state_.requestDismissNudge(optOut); });
}

void OverlayScreenModel::submitFeedback(const QVariantMap& draft) {
  std::vector<std::string> categories;
  for (const QString& category : draft.value(QStringLiteral("categories")).toStringList()) {
    categories.push_back(category.toStdString());
  }
  const bool punctuation = draft.value(QStringLiteral("punctuationSelected")).toBool();
  const std::string comment = draft.value(QStringLiteral("comment")).toString().toStdString();
  run("submitRateFeedback", [this, categories, punctuation, comment] {
    return state_.requestSubmitFeedback(categories, punctuation, comment);
  });
}

void OverlayScreenModel::closeFeedback() {
  run("closeRateFeedback", [this] { return state_.requestCloseFeedback(); });
}

void OverlayScreenModel::afterFocusRelease(std::string name, std::function<QCoro::Task<Outcome<Unit>>()> request) {
  drag_.disarm();
  if (state_.transferring()) {
    run(std::move(name), std::move(request));
    return;
  }
  if (padEditor_.hasFocus()) padEditor_.giveUpFocus();
  tasks_.spawn([this, alive = alive_, name = std::move(name), request = std::move(request)]() -> QCoro::Task<> {
    auto releasing = state_.releaseKeyboardFocus();
    const Outcome<Unit> released = co_await releasing;
    if (!*alive) co_return;
    if (!released.ok() && log_) log_("[Lumora] releaseKeyboardFocus failed: " + toUtf8(released.failure().message()));
    run(name, request);
  });
}

void OverlayScreenModel::transferPad() {
  afterFocusRelease("scratchpadTransfer", [this] { return state_.requestPadTransfer(); });
}

void OverlayScreenModel::deletePad() {
  afterFocusRelease("scratchpadDelete", [this] { return state_.requestPadDelete(); });
}

void OverlayScreenModel::closePad() {
  afterFocusRelease("scratchpadClose", [this] { return state_.requestPadClose(); });
}

void OverlayScreenModel::togglePadSize(double windowHeight, double dpr) {
  drag_.disarm();
  const bool smaller = windowHeight >= 512;
  const double width = smaller ? 520 : 840;
  const double height = smaller ? 384 : 640;
  // The toggle resizes the window as a handle's drag does: the text area
  // follows the window from its height now, so "larger" gives it the
  // height the larger window adds and "smaller" takes that back, whatever
  // the text's own height.
  padTextHeight_.resizeStarted();
  run("setOverlaySize", [this, width, height, dpr] { return state_.requestOverlaySize(width, height, dpr); });
}

void OverlayScreenModel::startPadResize(int edges, double dpr) {
  drag_.skipNextPress();
  // A top or bottom edge resizes the text area with the window: a shrink
  // on its way would fight it.
  if ((edges & (4 | 8)) != 0) padTextHeight_.resizeStarted();
  run("startResize", [this, edges, dpr] { return state_.requestStartResize(edges, dpr); });
}

QString OverlayScreenModel::padAnchor() const {
  if (!padPlacement_ || (*padPlacement_)->dx != 0 || (*padPlacement_)->dy != 0) return QString();
  return qs(std::string(memberName((*padPlacement_)->anchor)));
}

double OverlayScreenModel::appearanceOpacity(const QString& name) const {
  const std::string text = name.toStdString();
  return scratchpadAppearanceOpacity(scratchpadAppearanceFromName(std::string_view(text)));
}

QString OverlayScreenModel::padAppearance() const { return qs(std::string(memberName(state_.appearance()))); }

void OverlayScreenModel::setPadPlacement(std::optional<OverlayPlacement> placement) {
  padPlacement_ = std::move(placement);
  emit changed();
}

void OverlayScreenModel::padPopupOpen(bool open) {
  run("setOverlayPopupOpen", [this, open] { return state_.requestPopupOpen(open); });
}

void OverlayScreenModel::choosePadAnchor(const QString& anchor) {
  const std::optional<OverlayAnchor> chosen = memberByName<OverlayAnchor>(anchor.toStdString());
  if (!chosen) return;
  run("setOverlayAnchor", [this, anchor = *chosen] { return state_.requestOverlayAnchor(anchor); });
}

void OverlayScreenModel::choosePadAppearance(const QString& appearance) {
  const ScratchpadAppearance chosen = scratchpadAppearanceFromName(appearance.toStdString());
  appearancePreview_.start(kAppearancePreview, [this] {
    syncOpacity();
    emit changed();
  });
  // Applied here before it is sent, so the sync below shows it.
  run("scratchpadAppearanceChanged", [this, chosen] { return state_.requestAppearance(chosen); });
  syncOpacity();
}

void OverlayScreenModel::padPointer(bool over) {
  if (over) {
    padHover_.entered();
  } else {
    padHover_.left();
  }
  emit changed();
}

void OverlayScreenModel::feedbackKeyboard(bool focused) {
  if (focused) {
    run("requestFeedbackKeyboard", [this] { return state_.requestFeedbackKeyboard(); });
  } else {
    run("releaseFeedbackKeyboard", [this] { return state_.releaseFeedbackKeyboard(); });
  }
}

QList<qreal> OverlayScreenModel::levels() const {
  QList<qreal> out;
  for (const double level : meter_.shown()) out.append(level);
  return out;
}

int OverlayScreenModel::levelPercent() const {
  if (state_.recordingDisplay() != OverlayRecordingDisplay::recording) return 0;
  return static_cast<int>(std::lround(std::clamp(state_.amplitude(), 0.0, 1.0) * 100.0));
}

void OverlayScreenModel::start() {
  run("startDareduziv", [this] { return state_.requestStart(); });
}

void OverlayScreenModel::stop() {
  run("stopDareduziv", [this] { return state_.requestStop(); });
}

void OverlayScreenModel::openStatusPage() {
  run("openOutageStatusPage", [this] { return state_.requestOutageStatusPage(); });
}

void OverlayScreenModel::syncOpacity() {
  const double opacity = windowOpacity();
  run("setOverlayOpacity", [this, opacity] { return state_.requestOpacity(opacity); });
}

namespace {

std::vector<MeasuredBox> measuredBoxes(const QVariantList& boxes) {
  std::vector<MeasuredBox> measured;
  for (const QVariant& entry : boxes) {
    const QVariantMap box = entry.toMap();
    measured.push_back(MeasuredBox{.left = box.value(QStringLiteral("x")).toDouble(),
                                   .top = box.value(QStringLiteral("y")).toDouble(),
                                   .width = box.value(QStringLiteral("width")).toDouble(),
                                   .height = box.value(QStringLiteral("height")).toDouble(),
                                   .laidOut = box.value(QStringLiteral("laidOut")).toBool(),
                                   .radius = box.value(QStringLiteral("radius")).toDouble()});
  }
  return measured;
}

}  // namespace

void OverlayScreenModel::reportExtent(const QVariantList& boxes, double viewWidth, double viewHeight, double dpr) {
  const std::optional<OverlayContentInsets> insets = extentInsets(measuredBoxes(boxes), viewWidth, viewHeight, dpr);
  if (insets) state_.setContentInsets(*insets);
}

void OverlayScreenModel::reportShape(const QVariantList& boxes, double viewWidth, double viewHeight, double dpr) {
  state_.setDrawnShape(drawnShape(measuredBoxes(boxes), viewWidth, viewHeight, dpr));
}

double OverlayScreenModel::cardWidth(double availableWidth, double dpr, double defaultWindowWidth) {
  if (!firstAvailableWidth_ && availableWidth > 0.0) firstAvailableWidth_ = availableWidth;
  const std::optional<double> known = defaultWindowWidth > 0.0 ? std::optional(defaultWindowWidth) : std::nullopt;
  const double width = defaultCardWidth(known, dpr, firstAvailableWidth_);
  return std::min(width, std::max(0.0, availableWidth));
}

void OverlayScreenModel::levelFrame(double sinceMs) {
  if (!meter_.clockRunning()) return;
  meter_.tick(sinceMs);
  emit levelsChanged();
}

}  // namespace app
