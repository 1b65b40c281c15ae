// The editor restore: the remembered remote window, the restore worker's
// recognition attempts, and the activation (the last checks and the click)
// on the GUI thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/gui_thread.h"
#include "runner/text_automation/scratchpad/editor_restore_parts.h"

namespace runner::text_automation::scratchpad {

namespace {

using time_point = AutomationClock::time_point;

// The text's length in UTF-16 units, as the editor's text is counted.
std::size_t Utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (const char32_t c : base::utf8_to_u32(utf8)) units += c >= 0x10000 ? 2 : 1;
  return units;
}

struct SourceMatch {
  int click_x = 0;
  int click_y = 0;
  PixelBox target_box;
  PixelBox stable_box;
  std::uint64_t evidence = 0;
};

// Held while a restore is in flight; released just before its reply, or
// when the task holding it is dropped unanswered.
class InFlight {
 public:
  explicit InFlight(std::atomic<bool>& flag) : flag_(flag) {}
  ~InFlight() { release(); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  void release() {
    if (!released_.exchange(true)) flag_.store(false);
  }

 private:
  std::atomic<bool>& flag_;
  std::atomic<bool> released_{false};
};

struct RestoreRequest {
  RememberedEditor editor;
  std::string source;
  time_point deadline;
  PointerState cursor;
  std::function<void(bool)> reply;
};

// The latest capture and match of one restore's attempts.
struct RecognitionAttempt {
  int counter = 0;
  ClientCapture capture;
  SourceMatch match;
};

class Core : public std::enable_shared_from_this<Core> {
 public:
  explicit Core(EditorRestoreParts parts) : parts_(std::move(parts)) {}

  NativeLog& log() { return parts_.log; }

  // The restore's turn; null while another is in flight.
  std::shared_ptr<InFlight> claim() {
    if (in_flight_.exchange(true)) return nullptr;
    // The token may outlive the restore object inside a task the GUI thread
    // still holds; it keeps the core, and so the flag, alive.
    auto self = shared_from_this();
    return std::shared_ptr<InFlight>(new InFlight(in_flight_), [self](InFlight* token) { delete token; });
  }

  // Ends the pause of a restore under way, so that the owner's teardown does
  // not wait for it.
  void stop() {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
    stop_wake_.notify_all();
  }

  bool remember(std::optional<WindowId> foreground) {
    std::lock_guard lock(saved_mutex_);
    const std::int32_t generation = saved_.generation + 1;
    saved_ = RememberedEditor{};
    saved_.generation = generation;
    if (!foreground || *foreground == 0) return false;
    const std::optional<std::string> window_class = parts_.screen->windowClass(*foreground);
    if (!window_class || !isRemoteClass(*window_class)) return false;
    const std::optional<std::uint32_t> pid = parts_.screen->windowPid(*foreground);
    saved_.window = *foreground;
    saved_.pid = pid.value_or(0);
    saved_.title = parts_.screen->windowTitle(*foreground).value_or("");
    return true;
  }

  RememberedEditor saved() const {
    std::lock_guard lock(saved_mutex_);
    return saved_;
  }

  bool isCurrent(const RememberedEditor& editor) {
    if (editor.window == 0) return false;
    if (parts_.screen->activeWindow() != editor.window) return false;
    if (parts_.screen->windowPid(editor.window).value_or(0) != editor.pid) return false;
    const std::optional<std::string> title = parts_.screen->windowTitle(editor.window);
    return title.value_or("") == editor.title;
  }

  // The checks made before a restore starts; false (with the reply made)
  // when it must not.
  std::optional<RestoreRequest> begin(std::string source, std::function<void(bool)>& completion) {
    RestoreRequest request;
    request.editor = saved();
    if (!isCurrent(request.editor)) {
      parts_.log.NativeLogPrintf("[ScratchpadFocus] Original window is not current");
      completion(false);
      return std::nullopt;
    }
    const std::optional<PointerState> cursor = parts_.screen->queryPointer();
    if (!cursor) {
      completion(false);
      return std::nullopt;
    }
    request.source = std::move(source);
    request.deadline = parts_.clock.now() + kRestoreDeadline;
    request.cursor = *cursor;
    request.reply = std::move(completion);
    return request;
  }

  void work(RestoreRequest request) {
    RecognitionAttempt attempt;
    try {
      retryWhileValid([&] { return stillValid(request); }, [&] { return trySettledRecognition(request, attempt); });
    } catch (const RecognitionError&) {
      parts_.log.NativeLogPrintf("[ScratchpadFocus] Local recognition unavailable");
      attempt.match = {};
    }
    auto self = shared_from_this();
    parts_.gui.post([self, request = std::move(request), attempt = std::move(attempt)]() mutable {
      self->activate(std::move(request), std::move(attempt));
    });
  }

 private:
  bool isRemoteClass(const std::string& window_class) const {
    for (const std::string& remote : parts_.settings.remote_window_classes) {
      if (window_class == remote) return true;
    }
    return false;
  }

  static bool pointerStill(const std::optional<PointerState>& now, const PointerState& start) {
    return now && now->x == start.x && now->y == start.y && !now->left_down && !now->right_down;
  }

  bool stillValid(const RestoreRequest& request) {
    return !stopping() && parts_.clock.now() < request.deadline && isCurrent(request.editor) &&
           pointerStill(parts_.screen->queryPointer(), request.cursor);
  }

  void pause() {
    if (parts_.pause) {
      parts_.pause(kAttemptPause);
      return;
    }
    std::unique_lock lock(stop_mutex_);
    stop_wake_.wait_for(lock, kAttemptPause, [&] { return stopping_; });
  }

  bool stopping() {
    std::lock_guard lock(stop_mutex_);
    return stopping_;
  }

  bool retryWhileValid(const std::function<bool()>& valid, const std::function<bool()>& attempt) {
    for (int pass = 0; pass < kRecognitionAttempts; ++pass) {
      if (!valid()) return false;
      if (pass > 0) {
        pause();
        if (!valid()) return false;
      }
      if (attempt()) return true;
    }
    return false;
  }

  bool trySettledRecognition(const RestoreRequest& request, RecognitionAttempt& attempt) {
    ++attempt.counter;
    attempt.capture = parts_.screen->captureClientArea(request.editor.window);
    attempt.match = {};
    if (!attempt.capture.pixels.empty()) {
      attempt.match = recognizeSourceText(attempt.capture, request.editor.window, request.source, 1);
      if (attempt.match.evidence == 0 && parts_.clock.now() < request.deadline) {
        attempt.match = recognizeSourceText(attempt.capture, request.editor.window, request.source, 2);
      }
      if (attempt.match.evidence > 0) {
        const ClientCapture fresh = parts_.screen->captureClientArea(request.editor.window);
        if (SameRegionPixels(attempt.capture, fresh, attempt.match.stable_box)) return true;
      }
    }
    attempt.match = {};
    parts_.log.NativeLogPrintf("[ScratchpadFocus] Recognition unsettled attempt=%d", attempt.counter);
    return false;
  }

  SourceMatch recognizeSourceText(const ClientCapture& capture, WindowId window, const std::string& source,
                                  int scale) {
    const int origin_x = capture.screen_rect.left;
    const int origin_y = capture.screen_rect.top;
    parts_.log.NativeLogPrintf("[ScratchpadFocus] Capture origin=%d,%d sourceChars=%zu dpi=%u", origin_x, origin_y,
                               Utf16Length(source), capture.dpi);
    TextRecognizer& recognizer = *parts_.recognizer;
    if (recognizer.maxImageDimension() < scale * capture.width ||
        recognizer.maxImageDimension() < scale * capture.height) {
      return {};
    }
    std::vector<std::uint8_t> upscaled;
    if (scale == 2) {
      upscaled = UpscaleCapture(capture);
      if (upscaled.empty()) return {};
    }
    const std::optional<std::vector<RecognizedLine>> recognized =
        recognizer.recognize(scale == 2 ? upscaled : capture.pixels, capture.width * scale, capture.height * scale);
    if (!recognized) return {};
    // Words drawn over by another window are not the target's.
    const std::vector<StackedWindow> stacked = parts_.screen->stackedWindows();
    std::vector<RecognizedLine> lines;
    lines.reserve(recognized->size());
    for (const RecognizedLine& line : *recognized) {
      RecognizedLine& kept = lines.emplace_back();
      for (const RecognizedWord& word : line) {
        const PixelBox box{word.box.left / scale, word.box.top / scale, word.box.right / scale,
                           word.box.bottom / scale};
        const int centre_x = (box.left + box.right) / 2 + origin_x;
        const int centre_y = (box.top + box.bottom) / 2 + origin_y;
        if (WindowAt(stacked, centre_x, centre_y) != window) continue;
        kept.push_back(RecognizedWord{word.text, box, box});
      }
    }
    MatchResult result = MatchSourceInLines(source, lines, capture.height);
    if (!result.found) {
      result = MatchSourceAcrossLines(source, BuildSegments(lines, capture.height));
      if (result.found) {
        parts_.log.NativeLogPrintf("[ScratchpadFocus] Matched multiline source evidence=%zu",
                                   static_cast<std::size_t>(result.evidence));
      }
    }
    SourceMatch match;
    if (result.found) {
      match.click_x = (result.target_box.left + result.target_box.right) / 2 + origin_x;
      match.click_y = (result.target_box.top + result.target_box.bottom) / 2 + origin_y;
      match.target_box = result.target_box;
      match.stable_box = result.stable_box;
      match.evidence = result.evidence;
    }
    parts_.log.NativeLogPrintf("[ScratchpadFocus] Recognized lines=%zu evidence=%zu size=%dx%d scale=%d",
                               recognized->size(), static_cast<std::size_t>(match.evidence), capture.width,
                               capture.height, scale);
    return match;
  }

  void activate(RestoreRequest request, RecognitionAttempt attempt) {
    const bool ready =
        parts_.clock.now() < request.deadline && pointerStill(parts_.screen->queryPointer(), request.cursor) &&
        parts_.check.transferStillValid() && attempt.match.evidence > 0 &&
        request.editor.generation == saved().generation && isCurrent(request.editor) &&
        WindowAt(parts_.screen->stackedWindows(), attempt.match.click_x, attempt.match.click_y) ==
            request.editor.window &&
        SameRegionPixels(attempt.capture, parts_.screen->captureClientArea(request.editor.window),
                         attempt.match.stable_box);
    if (!ready) {
      parts_.log.NativeLogPrintf("[ScratchpadFocus] No stable source-text target");
      answer(request, false);
      return;
    }
    // Right before the input: the user may have moved in the meantime.
    if (!(parts_.clock.now() < request.deadline) || !pointerStill(parts_.screen->queryPointer(), request.cursor)) {
      answer(request, false);
      return;
    }
    constexpr int kClickEvents = 4;
    parts_.check.expectRestoreClick(kClickEvents);
    const int sent =
        parts_.screen->click(attempt.match.click_x, attempt.match.click_y, request.cursor.x, request.cursor.y);
    const bool activated = sent == kClickEvents;
    parts_.log.NativeLogPrintf("[ScratchpadFocus] Source text activated=%d evidence=%zu", activated ? 1 : 0,
                               static_cast<std::size_t>(attempt.match.evidence));
    answer(request, activated);
  }

  static void answer(RestoreRequest& request, bool ok) { request.reply(ok); }

  EditorRestoreParts parts_;
  std::atomic<bool> in_flight_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  bool stopping_ = false;
  mutable std::mutex saved_mutex_;
  RememberedEditor saved_;
};

// The one restore worker: it takes one request at a time. A restore is in
// flight from its start until its reply is made (or its activation task is
// dropped with the GUI thread), and a call meanwhile answers false at once:
// two restores would click the same word twice, a double click that selects
// it.
class EditorRestore final : public ScratchpadEditorRestore {
 public:
  explicit EditorRestore(EditorRestoreParts parts) : core_(std::make_shared<Core>(std::move(parts))) {}
  ~EditorRestore() override {
    core_->stop();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

  bool RememberScratchpadEditorWindow(std::optional<WindowId> foreground) override {
    return core_->remember(foreground);
  }
  RememberedEditor rememberedEditor() const override { return core_->saved(); }
  bool IsRememberedEditorCurrent() override { return core_->isCurrent(core_->saved()); }

  void RestoreEditor(std::string source, std::function<void(bool)> completion) override {
    std::shared_ptr<InFlight> in_flight = core_->claim();
    if (!in_flight) {
      core_->log().NativeLogPrintf("[ScratchpadFocus] Restore already in flight");
      completion(false);
      return;
    }
    // The next restore may start as soon as this one has answered; a reply
    // dropped unmade (the GUI thread gone) releases the turn too.
    std::function<void(bool)> reply = [in_flight = std::move(in_flight),
                                       completion = std::move(completion)](bool ok) {
      in_flight->release();
      completion(ok);
    };
    std::optional<RestoreRequest> request = core_->begin(std::move(source), reply);
    if (!request) return;
    {
      std::lock_guard lock(mutex_);
      try {
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        pending_ = std::move(request);
        wake_.notify_all();
        return;
      } catch (const std::system_error&) {
        core_->log().NativeLogPrintf("[ScratchpadFocus] Restore worker could not start");
      }
    }
    request->reply(false);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      RestoreRequest request = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      core_->work(std::move(request));
      lock.lock();
    }
  }

  std::shared_ptr<Core> core_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<RestoreRequest> pending_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<ScratchpadEditorRestore> MakeScratchpadEditorRestore(EditorRestoreParts parts) {
  return std::make_unique<EditorRestore>(std::move(parts));
}

}  // namespace runner::text_automation::scratchpad
