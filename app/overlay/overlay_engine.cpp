/*
 * Drives the overlay window in the host through named channel calls and acts on the requests the
 * host sends back. Creation goes through one shared pending run that pre-starts and shows join, so
 * only one engine is being made at a time. A notice that has to bring the window up marks the
 * window as its own; when it expires it hides the window only under that mark, or hands it to the
 * other notice if that one is still running. Placements, appearance and outage are kept here and
 * sent again whenever showNow() or a pre-start makes the engine or showNow() shows it.
 */
#include "app/overlay/overlay_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/overlay/scratchpad_appearance.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"
#include "uiruntime/channel/channel_args.h"

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

namespace {

std::string errorOf(const std::exception_ptr& error) { return base::failure_message(error); }

// Reads a whole number from either integer width or from a finite double, whose fraction is cut
// off: 3.9 gives 3. A missing value, another type, an infinity or a NaN gives nothing.
std::optional<std::int64_t> integerOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const std::int32_t* i = value->get<std::int32_t>()) return *i;
  if (const std::int64_t* l = value->get<std::int64_t>()) return *l;
  if (const double* d = value->get<double>(); d != nullptr && std::isfinite(*d)) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

// A revision: a whole number, not below 0.
std::optional<std::int64_t> revisionOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  // Fractions are refused before integerOf() could cut them off: 4.0 is revision 4, while 4.5 is
  // no revision rather than 4.
  if (const double* d = value->get<double>(); d != nullptr && (!std::isfinite(*d) || std::trunc(*d) != *d)) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> revision = integerOf(value);
  if (!revision || *revision < 0) return std::nullopt;
  return revision;
}

std::optional<std::string> stringOf(const ChannelMap* map, std::string_view key) {
  if (map == nullptr) return std::nullopt;
  const ChannelValue* value = map->find(key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

}  // namespace

// The scheduled action can't be taken back, so each start hands it a fresh shared flag. Stopping
// sets the flag, and the action finds it set when it comes due and does nothing. Starting again
// therefore cancels the earlier run first.
void DesktopOverlayEngine::Timer::start(Scheduler& scheduler, std::chrono::milliseconds delay,
                                        std::function<void()> action) {
  stop();
  token_ = std::make_shared<bool>(false);
  scheduler.after(delay, [token = token_, action = std::move(action)] {
    if (*token) return;
    *token = true;
    // The flag is set before the action runs, so the action may start this same timer again
    // without being confused with the run that just ended.
    action();
  });
}

void DesktopOverlayEngine::Timer::stop() {
  if (token_) *token_ = true;
  token_.reset();
}

DesktopOverlayEngine::DesktopOverlayEngine(OverlayEngineDeps deps)
    : deps_(std::move(deps)),
      log_(deps_.logger, "OverlayEngine"),
      placementStore_(deps_.preferences),
      appearanceStore_(deps_.preferences) {
  if (deps_.registerHandler) {
    deps_.registerHandler([this](MethodCall call, uiruntime::MethodReply reply) {
      // The host gets its success before the request is handled, so it never waits for the work
      // and learns nothing of a failure in it.
      reply.send(MethodResult::success());
      tasks_.spawn([this, call = std::move(call)]() { return handleCall(call); });
    });
  }
}

DesktopOverlayEngine::~DesktopOverlayEngine() {
  // The timers' actions hold this object's pointer; stopping them keeps an action that comes due
  // later from using it after it is gone.
  learnNoticeTimer_.stop();
  rateNudgeTimer_.stop();
}

// The strict way to the host, on which most of the others rest. No answer and "not implemented"
// both throw OverlayHostMissing, while an error reply throws OverlayHostError, so callers can tell
// a host that lacks the method from one that refused it.
QCoro::Task<> DesktopOverlayEngine::call(std::string method, ChannelValue arguments) {
  const std::optional<MethodResult> reply = co_await deps_.host(method, std::move(arguments));
  if (!reply) throw OverlayHostMissing(method + " was not answered");
  if (reply->isError()) throw OverlayHostError(reply->errorCode(), reply->errorMessage());
  if (reply->isNotImplemented()) throw OverlayHostMissing(method + " is not implemented");
}

QCoro::Task<> DesktopOverlayEngine::push(std::string method, ChannelValue arguments) {
  try {
    co_await call(std::move(method), std::move(arguments));
  } catch (const OverlayHostError&) {
  }
}

// Unlike call(), an absent, failed or unimplemented reply is not told apart here: each gives
// nothing. An exception from the host call itself still reaches the caller.
QCoro::Task<std::optional<ChannelValue>> DesktopOverlayEngine::request(std::string method, ChannelValue arguments) {
  const std::optional<MethodResult> reply = co_await deps_.host(std::move(method), std::move(arguments));
  if (!reply || !reply->isSuccess()) co_return std::nullopt;
  co_return reply->value();
}

// Started and not awaited, with every failure swallowed without a log. Use call() where the
// outcome matters.
void DesktopOverlayEngine::send(std::string method, ChannelValue arguments) {
  tasks_.spawn([this, method = std::move(method), arguments = std::move(arguments)]() -> QCoro::Task<> {
    try {
      co_await call(method, arguments);
    } catch (...) {
    }
  });
}

QCoro::Task<WorkArea> DesktopOverlayEngine::readWorkArea() {
  std::optional<MethodResult> reply;
  try {
    std::string method = "getWorkArea";
    ChannelValue none;
    reply = co_await deps_.screenInfo(std::move(method), std::move(none));
  } catch (...) {
    // A failed query is treated like no reply, so a show or pre-start goes on with whatever area
    // workAreaFromReply() derives from that.
    reply.reset();
  }
  co_return workAreaFromReply(reply);
}

// Returns at once when the engine exists. Otherwise the first caller starts the run and later
// callers wait on the same one; a failure is logged once and rethrown to each of them.
QCoro::Task<> DesktopOverlayEngine::ensureInitialized() {
  if (engineCreated_) co_return;
  OneShot<std::exception_ptr> running;
  if (pendingInit_) {
    running = *pendingInit_;
  } else {
    pendingInit_ = running;
    tasks_.spawn([this, running]() -> QCoro::Task<> {
      std::exception_ptr failure;
      try {
        co_await preInitialize();
      } catch (...) {
        failure = std::current_exception();
        log_.warning("Failed to pre-initialize: " + errorOf(failure));
      }
      // Cleared before the waiters are woken, so that one who looks again finds no run pending and
      // can begin its own after a failure.
      pendingInit_.reset();
      running.set(failure);
    });
  }
  auto waiter = running.wait();
  const std::exception_ptr failure = co_await waiter;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> DesktopOverlayEngine::preInitialize() {
  // The count of shows is remembered to notice one that arrives during the awaits below. If it was
  // 3 here and is 4 after creation, the hide is left out, since it would take down the window that
  // show wants.
  const std::uint64_t showsBefore = showRequests_;
  const WorkArea area = co_await readWorkArea();
  {
    // The engine counts as made only once the whole run went through: a
    // run whose hide failed is tried again by the next one.
    QCoro::Task<> awaited = createEngine(defaultPillPlacement(area, devicePixelRatio()), false);
    co_await std::move(awaited);
  }
  // A show made meanwhile waits for this run and wants the window up.
  if (showRequests_ == showsBefore) {
    {
      QCoro::Task<> awaited = call("hideOverlay");
      co_await std::move(awaited);
    }
    shown_ = false;
  }
  engineCreated_ = true;
  log_.info("Pre-initialized overlay engine (hidden)");
}

QCoro::Task<ChannelMap> DesktopOverlayEngine::buildCreateArguments(OverlayPlacement fallback) {
  // Kept as a member because pushPlacements() sends it for the pill as long as no pill placement
  // was committed or loaded.
  defaultPlacement_ = fallback;
  loadPlacements();
  const auto committed = placements_.find(OverlayView::pill);
  // A committed or stored pill placement wins over the computed default.
  const OverlayPlacement placement = committed != placements_.end() ? committed->second : fallback;
  const double dpr = devicePixelRatio();
  ChannelMap arguments = placementToMap(placement);
  arguments.set("insets", insetsToMap(pillContentInsets(dpr, placement->width, placement->height)));
  // The minimum sizes are scaled by the device pixel ratio: at a ratio of 1.5 the host gets one
  // and a half times each constant.
  arguments.set("minWidth", kOverlayMinWidth * dpr);
  arguments.set("minHeight", kOverlayMinHeight * dpr);
  co_return arguments;
}

QCoro::Task<> DesktopOverlayEngine::createEngine(OverlayPlacement fallback, bool markCreated) {
  ChannelMap arguments = co_await buildCreateArguments(std::move(fallback));
  {
    QCoro::Task<> awaited = call("createOverlayEngine", std::move(arguments));
    co_await std::move(awaited);
  }
  // Set before the placements go out: their send failures are only logged, so they do not put the
  // creation in doubt. A pre-start passes false and sets the mark itself after its hide.
  if (markCreated) engineCreated_ = true;
  co_await pushPlacements();
}

QCoro::Task<> DesktopOverlayEngine::show() {
  // A dismissal by the user holds until one of the two resets clears it; until then this show ends
  // without an error and only logs.
  if (dismissedThisSession_) {
    log_.info("Skipping show on minimize/blur - dismissed this session");
    co_return;
  }
  co_await showNow();
}

QCoro::Task<> DesktopOverlayEngine::showWithPlacement() {
  if (dismissedThisSession_) {
    log_.info("Skipping show - dismissed this session");
    co_return;
  }
  co_await showNow();
}

void DesktopOverlayEngine::resetMinimizedState() {
  dismissedThisSession_ = false;
  send("resetMinimizedState");
}

// Clears the local mark first, like the version above, but waits for the host and passes its
// failure on to the caller.
QCoro::Task<> DesktopOverlayEngine::resetMinimizedStateAwaited() {
  dismissedThisSession_ = false;
  co_await call("resetMinimizedState");
}

QCoro::Task<> DesktopOverlayEngine::showNow() {
  // Counted before any wait, so that a pre-start already under way sees this show and leaves the
  // window up.
  ++showRequests_;
  // Checked again after each wait: when a run failed, another waiter may have begun a new creation
  // before this one resumed.
  while (pendingInit_) {
    // A show joins the running pre-start (or another show's creation)
    // instead of creating a second engine; a failed one leaves the creation
    // to this show.
    const OneShot<std::exception_ptr> running = *pendingInit_;
    auto waiter = running.wait();
    [[maybe_unused]] const std::exception_ptr ignored = co_await waiter;
  }
  if (!engineCreated_ && !pendingInit_) {
    // This show makes the engine. A pre-start asked for meanwhile joins it
    // instead of making a second engine and then hiding this show's window.
    OneShot<std::exception_ptr> creating;
    pendingInit_ = creating;
    std::exception_ptr failure;
    try {
      const WorkArea area = co_await readWorkArea();
      QCoro::Task<> created = createEngine(defaultPillPlacement(area, devicePixelRatio()));
      co_await std::move(created);
    } catch (...) {
      // The failure is held back until the pending run is cleared and its waiters are woken;
      // throwing from here would leave them waiting on a run that never ends.
      failure = std::current_exception();
    }
    pendingInit_.reset();
    creating.set(failure);
    if (failure) std::rethrow_exception(failure);
  } else {
    const WorkArea area = co_await readWorkArea();
    OverlayPlacement fallback = defaultPillPlacement(area, devicePixelRatio());
    // The default is computed anew on every later show, so it follows a work area or pixel ratio
    // that changed since the engine was made.
    defaultPlacement_ = std::move(fallback);
    co_await pushPlacements();
    {
      QCoro::Task<> awaited = call("showOverlay");
      co_await std::move(awaited);
    }
  }
  // Reached only when creation or the show call succeeded. The creation path sends no separate
  // showOverlay, as the newly made window counts as up.
  shown_ = true;
  // The window is now wanted for its own sake, so the end of a learn notice must no longer hide
  // it.
  shownForLearnNotice_ = false;
}

// Ends both notices before asking the host, so neither timer can act on the window later. If the
// host call fails, shown_ keeps its value and the failure goes to the caller.
QCoro::Task<> DesktopOverlayEngine::hide() {
  learnNoticeTimer_.stop();
  clearRateNudge();
  learnNoticePaused_ = false;
  shownForLearnNotice_ = false;
  {
    QCoro::Task<> awaited = call("hideOverlay");
    co_await std::move(awaited);
  }
  shown_ = false;
}

QCoro::Task<> DesktopOverlayEngine::close() {
  learnNoticeTimer_.stop();
  clearRateNudge();
  shownForLearnNotice_ = false;
  // Unlike hide(), the window counts as gone before the host answers, and stays so even when the
  // call fails.
  shown_ = false;
  {
    QCoro::Task<> awaited = call("closeOverlay");
    co_await std::move(awaited);
  }
}

QCoro::Task<> DesktopOverlayEngine::showOnMinimizeOrBlur() {
  if (dismissedThisSession_) {
    log_.info("Skipping show on minimize/blur - dismissed this session");
    co_return;
  }
  // Waiting for the start first puts the hide that ends a pre-start ahead of the show below; the
  // other way round it would take the window down again.
  co_await ensureInitialized();
  {
    QCoro::Task<> awaited = call("showOverlay");
    co_await std::move(awaited);
  }
  shown_ = true;
  shownForLearnNotice_ = false;
}

// For timer actions and host requests, which have nobody to await the hide; a failure ends in the
// log.
void DesktopOverlayEngine::hideDetached() {
  tasks_.spawn([this]() -> QCoro::Task<> {
    try {
      co_await hide();
    } catch (...) {
      log_.warning("Could not hide the overlay: " + errorOf(std::current_exception()));
    }
  });
}

// Placements and appearance.

void DesktopOverlayEngine::loadPlacements() {
  if (placementsLoaded_) return;
  // Set before the load, so a store that fails is logged once and not read again in this run.
  placementsLoaded_ = true;
  const Outcome<LoadedPlacements> loaded = placementStore_.load();
  if (!loaded.ok()) {
    log_.warning(toUtf8(loaded.failure().message()));
    return;
  }
  // A placement committed in this run wins over the stored one.
  for (const auto& [view, placement] : loaded.value().placements) placements_.try_emplace(view, placement);
}

void DesktopOverlayEngine::loadScratchpadAppearance() {
  if (appearanceLoaded_) return;
  appearanceLoaded_ = true;
  const Outcome<ScratchpadAppearance> loaded = appearanceStore_.load();
  if (!loaded.ok()) {
    log_.warning(toUtf8(loaded.failure().message()));
    return;
  }
  // An appearance chosen before the load finished its one turn stays; the stored value only fills
  // a gap.
  if (!appearance_) appearance_ = loaded.value();
}

// Sends the kept state to the host in separate calls, each with its own catch, so that failed
// placements do not hold back the appearance. A failure is only logged, and the show or creation
// goes on.
QCoro::Task<> DesktopOverlayEngine::pushPlacements() {
  ChannelMap map;
  const auto pill = placements_.find(OverlayView::pill);
  if (pill != placements_.end()) {
    map.set("pill", placementToMap(pill->second));
  } else if (defaultPlacement_) {
    map.set("pill", placementToMap(*defaultPlacement_));
  }
  const auto pad = placements_.find(OverlayView::scratchpad);
  // The pad has no default of its own: without a committed or stored placement its entry is left
  // out.
  if (pad != placements_.end()) map.set("scratchpad", placementToMap(pad->second));
  if (defaultPlacement_) map.set("defaultWidth", (*defaultPlacement_)->width);
  try {
    {
      QCoro::Task<> awaited = call("setOverlayPlacements", std::move(map));
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Could not send overlay placements: " + errorOf(std::current_exception()));
  }
  loadScratchpadAppearance();
  const ScratchpadAppearance appearance = appearance_.value_or(ScratchpadAppearance::solid);
  try {
    {
      QCoro::Task<> awaited = call("setOverlayScratchpadAppearance", ChannelMap{{"appearance", std::string(memberName(appearance))}});
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Could not send the scratchpad appearance: " + errorOf(std::current_exception()));
  }
  // An outage set before the engine existed was only stored, and this is where it first reaches
  // the overlay.
  if (outage_) pushOutage();
}

// Arguments that are no map or hold no valid placement change nothing. Otherwise the placement
// counts in memory at once, and a failed save is only logged.
QCoro::Task<> DesktopOverlayEngine::commitPlacement(ChannelValue arguments) {
  const ChannelMap* map = arguments.map();
  if (map == nullptr) co_return;
  const std::optional<OverlayPlacement> placement = parseOverlayPlacement(arguments);
  if (!placement) co_return;
  const OverlayView view = overlayViewFromName(uiruntime::ReadMapString(map, "view"));
  placements_.insert_or_assign(view, *placement);
  const auto save = [this](OverlayView which, const OverlayPlacement& value) {
    const Outcome<Unit> saved = placementStore_.save(which, value);
    if (saved.ok()) {
      log_.debug("Saved the " + std::string(overlayViewName(which)) + " placement");
    } else {
      log_.warning(toUtf8(saved.failure().message()));
    }
  };
  save(view, *placement);
  // Both views share one window size.
  const OverlayView other = view == OverlayView::pill ? OverlayView::scratchpad : OverlayView::pill;
  const auto found = placements_.find(other);
  if (found != placements_.end() &&
      (found->second->width != (*placement)->width || found->second->height != (*placement)->height)) {
    // Only the size is carried over, the other fields stay. With the pad kept at 400 by 300, a
    // pill committed at 500 by 300 makes the pad 500 by 300 at its old position. A view without a
    // placement is not given one.
    OverlayPlacementFields resized = found->second.fields();
    resized.width = (*placement)->width;
    resized.height = (*placement)->height;
    found->second = OverlayPlacement(std::move(resized));
    save(other, found->second);
  }
}

void DesktopOverlayEngine::changeAppearance(const ChannelValue& arguments) {
  const std::optional<std::string> name = stringOf(arguments.map(), "appearance");
  const ScratchpadAppearance appearance =
      scratchpadAppearanceFromName(name ? std::optional<std::string_view>(*name) : std::nullopt);
  // Takes effect for later pushes even when the save below fails; the failure is only logged.
  appearance_ = appearance;
  const Outcome<Unit> saved = appearanceStore_.save(appearance);
  if (saved.ok()) {
    log_.debug("Saved the scratchpad appearance: " + std::string(memberName(appearance)));
  } else {
    log_.warning(toUtf8(saved.failure().message()));
  }
}

// Notices.

void DesktopOverlayEngine::setOutage(std::optional<OverlayOutageNotice> notice) {
  if (notice == outage_) return;
  outage_ = std::move(notice);
  // Without an engine the notice is just kept, and pushPlacements() sends it once there is one.
  if (engineCreated_) pushOutage();
}

void DesktopOverlayEngine::pushOutage() {
  // The map is filled now, before the task starts, so each push carries the notice as it stood at
  // this call. With no outage it goes out empty.
  ChannelMap map;
  if (outage_) {
    map = ChannelMap{{"message", toUtf8((*outage_)->message)},
                     {"isSevere", (*outage_)->isSevere},
                     {"hasStatusPage", (*outage_)->hasStatusPage}};
  }
  tasks_.spawn([this, map = std::move(map)]() -> QCoro::Task<> {
    try {
      {
        QCoro::Task<> awaited = call("setOverlayOutage", map);
        co_await std::move(awaited);
      }
    } catch (...) {
      log_.warning("Could not send the outage notice: " + errorOf(std::current_exception()));
    }
  });
}

// Makes sure the window is up before a notice is sent, and throws when there is no engine or when
// the window is hidden and was dismissed. The mark is a reference to the caller's member and must
// outlive the waits; it is set only if this call brought the window up, so an overlay already
// shown is not hidden by the notice's end.
QCoro::Task<> DesktopOverlayEngine::bringUpForNotice(bool& mark) {
  if (!engineCreated_) {
    try {
      co_await ensureInitialized();
    } catch (...) {
      // Logged by the pre-start; what counts is whether the engine exists.
    }
    if (!engineCreated_) throw std::logic_error("Overlay engine unavailable");
  }
  if (!shown_ && dismissedThisSession_) throw std::logic_error("Overlay dismissed this session");
  if (!shown_) {
    {
      QCoro::Task<> awaited = call("showOverlay");
      co_await std::move(awaited);
    }
    shown_ = true;
    mark = true;
    // The notice is sent only after this pause, which gives a window just shown time to settle.
    co_await sleepFor(deps_.scheduler, kNoticeShowSettle);
  }
}

QCoro::Task<> DesktopOverlayEngine::showLearnNotice(std::string message, std::int64_t durationMs) {
  co_await bringUpForNotice(shownForLearnNotice_);
  // A failed send fails the notice before its timer starts: a window it
  // brought up stays until the next hide.
  {
    QCoro::Task<> awaited = call("setOverlayLearnNotice", ChannelMap{{"message", message}, {"durationMs", durationMs}});
    co_await std::move(awaited);
  }
  learnNoticePaused_ = false;
  // The window outlasts the notice by a tail: a duration of 5000 means 5000 ms plus
  // kLearnNoticeTail before the expiry runs.
  learnNoticeRemaining_ = std::chrono::milliseconds(durationMs) + kLearnNoticeTail;
  learnNoticeStartedAt_ = deps_.now();
  learnNoticeTimer_.start(deps_.scheduler, learnNoticeRemaining_, [this] { onLearnNoticeExpired(); });
}

// Does nothing when the window was not brought up for the notice. If the rate nudge is still
// waiting or its form is open, the window passes to the nudge, whose own expiry then hides it;
// otherwise it is hidden now.
void DesktopOverlayEngine::onLearnNoticeExpired() {
  if (!shownForLearnNotice_) return;
  shownForLearnNotice_ = false;
  if (rateNudgeFormOpen_ || rateNudgeTimer_.running()) {
    shownForRateNudge_ = true;
  } else {
    hideDetached();
  }
}

void DesktopOverlayEngine::pauseLearnNoticeDismiss() {
  if (!shownForLearnNotice_ || learnNoticePaused_ || !learnNoticeTimer_.running()) return;
  const auto elapsed = deps_.now() - learnNoticeStartedAt_;
  // With 6000 ms left and 2500 ms gone, 3500 ms remain. The clamp gives 0 when more time passed
  // than was left, and keeps 6000 if the clock went backwards.
  learnNoticeRemaining_ = std::clamp(learnNoticeRemaining_ - elapsed, std::chrono::milliseconds(0),
                                     learnNoticeRemaining_);
  learnNoticeTimer_.stop();
  learnNoticePaused_ = true;
}

void DesktopOverlayEngine::resumeLearnNoticeDismiss() {
  if (!learnNoticePaused_) return;
  learnNoticePaused_ = false;
  if (!shownForLearnNotice_) return;
  // The start is taken anew because learnNoticeRemaining_ already leaves out the time before the
  // pause; a second pause must subtract only what passes from here.
  learnNoticeStartedAt_ = deps_.now();
  learnNoticeTimer_.start(deps_.scheduler, learnNoticeRemaining_, [this] { onLearnNoticeExpired(); });
}

QCoro::Task<> DesktopOverlayEngine::showRateNudge(std::string sessionId) {
  co_await bringUpForNotice(shownForRateNudge_);
  rateNudgeSessionId_ = sessionId;
  try {
    {
      QCoro::Task<> awaited = call("setOverlayRateNudge", ChannelMap{{"sessionId", sessionId}});
      co_await std::move(awaited);
    }
  } catch (...) {
  }
  // Scheduled even when the send above failed, so that a window brought up for the nudge is still
  // taken down.
  scheduleRateNudgeExpiry(kRateNudgeExpiry);
}

void DesktopOverlayEngine::scheduleRateNudgeExpiry(std::chrono::milliseconds delay) {
  rateNudgeTimer_.stop();
  // Starting the countdown also means that no form is open: an open form has its timer stopped and
  // does not expire.
  rateNudgeFormOpen_ = false;
  rateNudgeTimer_.start(deps_.scheduler, delay, [this] { onRateNudgeExpired(); });
}

// The counterpart of the learn notice's expiry: the nudge is cleared on the overlay in any case,
// then the window is hidden only if it was up for the nudge, or passed to a learn notice whose
// timer still runs.
void DesktopOverlayEngine::onRateNudgeExpired() {
  rateNudgeSessionId_.reset();
  setRateNudge(std::nullopt);
  if (!shownForRateNudge_) return;
  shownForRateNudge_ = false;
  if (learnNoticeTimer_.running()) {
    shownForLearnNotice_ = true;
  } else {
    hideDetached();
  }
}

void DesktopOverlayEngine::clearRateNudge() {
  rateNudgeTimer_.stop();
  rateNudgeFormOpen_ = false;
  shownForRateNudge_ = false;
  // The host is told only when a nudge is held, so hiding an overlay without one sends nothing
  // extra.
  if (rateNudgeSessionId_) {
    rateNudgeSessionId_.reset();
    setRateNudge(std::nullopt);
  }
}

void DesktopOverlayEngine::endNoticesForAccountChange() {
  learnNoticeTimer_.stop();
  learnNoticePaused_ = false;
  shownForLearnNotice_ = false;
  // Sent whenever the engine exists, shown or not, so that a hidden window does not keep the last
  // notice's text.
  if (engineCreated_) send("setOverlayLearnNotice", ChannelMap{{"message", std::string()}, {"durationMs", std::int64_t{0}}});
  clearRateNudge();
}

bool DesktopOverlayEngine::isRateNudgeShownFor(const std::string& sessionId) const {
  // An empty id never matches, so a request that came without a session id is not taken for the
  // current nudge.
  return !sessionId.empty() && rateNudgeSessionId_ == sessionId;
}

void DesktopOverlayEngine::setRateNudge(std::optional<std::string> sessionId) {
  // Without a session id a null value goes out, which is how the nudge is taken off the overlay.
  send("setOverlayRateNudge", ChannelMap{{"sessionId", sessionId ? ChannelValue(*sessionId) : ChannelValue()}});
}

void DesktopOverlayEngine::setRateNudgePhase(RateNudgePhase phase, const std::string& sessionId) {
  send("setOverlayRateNudgePhase", ChannelMap{{"phase", std::string(memberName(phase))}, {"sessionId", sessionId}});
}

// The forwarded requests.

QCoro::Task<> DesktopOverlayEngine::handleCall(MethodCall call) {
  static const ChannelMap kNoArguments;
  // Requests without a map read from an empty one, so the lookups below find nothing instead of
  // needing a null check. The pointer leads into this coroutine's own copy of the call and stays
  // valid across its waits.
  const ChannelMap* arguments = call.arguments.map() != nullptr ? call.arguments.map() : &kNoArguments;
  const std::string& method = call.method;
  const auto run = [](const std::function<void()>& slot) {
    if (slot) slot();
  };
  if (method == "startDareduziv") {
    log_.info("Start requested from overlay");
    run(slots_.onStartDareduziv);
  } else if (method == "stopDareduziv") {
    log_.info("Stop requested from overlay");
    run(slots_.onStopDareduziv);
  } else if (method == "undoPassiveLearn") {
    log_.info("Undo passive learn requested from overlay");
    // The window goes only if it was up for the notice; an overlay shown for another reason stays.
    // The undo itself runs either way.
    if (shownForLearnNotice_) {
      shownForLearnNotice_ = false;
      learnNoticeTimer_.stop();
      hideDetached();
    }
    run(slots_.onUndoPassiveLearn.undoLastLearnBatch);
  } else if (method == "scratchpadTransfer") {
    log_.info("Scratchpad transfer requested from overlay");
    const ChannelValue* plain = arguments->find("withoutFormatting");
    // Only a boolean true asks for plain text; a missing value or one of another type transfers
    // with formatting.
    const bool withoutFormatting = plain != nullptr && plain->get<bool>() != nullptr && *plain->get<bool>();
    run(withoutFormatting ? slots_.onScratchpadTransferPlain : slots_.onScratchpadTransfer);
  } else if (method == "scratchpadDelete") {
    log_.info("Scratchpad delete requested from overlay");
    run(slots_.onScratchpadDelete);
  } else if (method == "scratchpadClose") {
    log_.info("Scratchpad close requested from overlay");
    run(slots_.onScratchpadClose);
  } else if (method == "openOutageStatusPage") {
    run(slots_.onOpenOutageStatusPage);
  } else if (method == "scratchpadTipSeen") {
    const std::optional<std::string> key = stringOf(arguments, "uiElementKey");
    if (key && !key->empty() && slots_.onScratchpadTipSeen) slots_.onScratchpadTipSeen(*key);
  } else if (method == "scratchpadEdit") {
    const std::optional<std::string> text = stringOf(arguments, "text");
    const std::optional<std::int64_t> start = integerOf(arguments->find("selectionStart"));
    const std::optional<std::int64_t> end = integerOf(arguments->find("selectionEnd"));
    const std::optional<std::int64_t> baseRevision = revisionOf(arguments->find("baseRevision"));
    std::optional<std::string> baseText = stringOf(arguments, "baseText");
    // An edit needs its text and both selection ends, or it is dropped. The base revision and base
    // text may be absent and are passed on as such.
    if (text && start && end && slots_.onScratchpadEdit) {
      slots_.onScratchpadEdit(OverlayScratchpadEdit{.text = *text,
                                                    .selectionStart = *start,
                                                    .selectionEnd = *end,
                                                    .baseRevision = baseRevision,
                                                    .baseText = std::move(baseText)});
    }
  } else if (method == "overlayGeometryCommitted") {
    co_await commitPlacement(call.arguments);
  } else if (method == "scratchpadAppearanceChanged") {
    changeAppearance(call.arguments);
  } else if (method == "pauseLearnNoticeDismiss") {
    pauseLearnNoticeDismiss();
  } else if (method == "resumeLearnNoticeDismiss") {
    resumeLearnNoticeDismiss();
  } else if (method == "rateDareduziv") {
    // A thumb for a session other than the one shown is ignored. For the right one the countdown
    // stops, so the nudge cannot expire while its form is being filled in.
    if (isRateNudgeShownFor(stringOf(arguments, "sessionId").value_or(""))) {
      log_.info("Dareduziv thumb from overlay; form open on the pill");
      rateNudgeTimer_.stop();
      rateNudgeFormOpen_ = true;
    }
  } else if (method == "submitDareduzivFeedback") {
    const std::optional<std::string> sessionId = stringOf(arguments, "sessionId");
    const std::optional<std::string> sentiment = stringOf(arguments, "sentiment");
    if (sessionId && sentiment) {
      OverlayFeedback feedback;
      feedback.sessionId = *sessionId;
      feedback.sentiment = *sentiment;
      if (const ChannelValue* list = arguments->find("categories"); list != nullptr && list->list() != nullptr) {
        for (const ChannelValue& item : *list->list()) {
          if (item.string() == nullptr) continue;
          // Entries that are not strings or name no known category are skipped, and the rest of
          // the feedback still goes through.
          if (const auto category = decodeWire<DareduzivFeedbackCategory>(*item.string())) {
            feedback.categories.push_back(*category);
          }
        }
      }
      feedback.comment = stringOf(arguments, "comment").value_or("");
      feedback.punctuation = uiruntime::ReadMapBool(arguments, "punctuation");
      if (slots_.onSubmitDareduzivFeedback) slots_.onSubmitDareduzivFeedback(feedback);
    }
  } else if (method == "closeRateFeedback") {
    const std::optional<std::string> sessionId = stringOf(arguments, "sessionId");
    if (sessionId && isRateNudgeShownFor(*sessionId)) {
      setRateNudgePhase(RateNudgePhase::asking, *sessionId);
      // Closing the form returns the nudge to its question with the full expiry time, not with
      // what was left when the form opened.
      scheduleRateNudgeExpiry(kRateNudgeExpiry);
    }
  } else if (method == "dismissRateNudge") {
    const bool optOut = uiruntime::ReadMapBool(arguments, "optOut");
    log_.info(std::string("Rate nudge dismissed from overlay (optOut=") + (optOut ? "true" : "false") + ")");
    if (slots_.rateNudgeDismissHandler) slots_.rateNudgeDismissHandler(optOut);
    // A delay of 0 sends the dismissal through the normal expiry, which clears the session and
    // hides the window or hands it over.
    scheduleRateNudgeExpiry(std::chrono::milliseconds(0));
  } else if (method == "overlayMinimized") {
    // From here on the gated shows are skipped and a notice cannot raise a hidden window, until
    // resetMinimizedState() or its awaited version clears the mark.
    dismissedThisSession_ = true;
  } else if (method == "tourCardPrimary" || method == "tourCardPrevious" || method == "tourCardSecondary" ||
             method == "tourCardDismiss") {
    log_.info("Tour card action from overlay: " + method);
    // The four card requests share one handler, which tells them apart by the method name it is
    // given.
    if (slots_.tourCardActionHandler) slots_.tourCardActionHandler(method);
  }
}

}  // namespace app
