/*
 * Answers bridge requests by acting on whichever text field has the focus on this desktop. A
 * request is parsed on the caller's thread; text, selection and focus requests are then posted as
 * jobs to one automation thread, whose result the caller awaits up to a bound, while key presses
 * are sent directly from the caller's thread. Each job looks the focused field up afresh, so no
 * element is kept between requests. Offsets are counted in characters throughout, not in bytes.
 */
#include "runner/tests/support/remote_session_field.h"

#include <algorithm>
#include <future>
#include <utility>

#include "base/json.h"
#include "base/utf.h"
#include "runner/ehr/remote_session/remote_bridge_protocol.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/key_sender.h"

namespace runner::testing {

namespace {

using text_automation::Accessibility;
using text_automation::Element;
using text_automation::TextSpan;

// The stand-in's own diagnostics: on its standard error, never in a file.
NativeLog::Settings standInLog() {
  NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return false; };
  return settings;
}

// The "error" member is present only when there is a text for it, so a success is just the type
// and "ok" true.
std::string result(bool ok, std::string_view error = {}) {
  base::Json reply{{"type", "RESULT"}, {"ok", ok}};
  if (!error.empty()) reply["error"] = std::string(error);
  return reply.dump();
}

// Accessibility offsets count code points: "né" is 3 bytes in UTF-8 but moves the caret by 2.
int characters(std::string_view utf8) { return static_cast<int>(base::utf8_to_u32(utf8).size()); }

}  // namespace

// The members are built in the order of their declaration, not of the initializer list: the log
// comes before those made from it, and the accessibility before the thread that takes it. Keep
// that order when adding one.
struct RemoteSessionField::Parts {
  explicit Parts(std::chrono::milliseconds bound_in)
      : log(standInLog()),
        accessibility(std::make_shared<text_automation::AtspiAccessibility>(log)),
        windows(text_automation::MakeSystemDesktopWindows(log)),
        keys(text_automation::MakeSystemKeySender(log)),
        thread(accessibility),
        bound(bound_in) {
    // Started in the body, once the members declared after the thread are set too.
    thread.start();
  }

  // Runs `job` on the automation thread; nullopt when it did not end in
  // time.
  template <typename Job>
  auto onThread(Job job) -> std::optional<decltype(job())> {
    using Value = decltype(job());
    // Shared between the caller and the job, because the job may outlive the wait: after a timeout
    // it can still run and set a value that nobody reads. A promise on this stack would be gone by
    // then.
    auto promise = std::make_shared<std::promise<Value>>();
    std::future<Value> done = promise->get_future();
    thread.post([promise, job = std::move(job)]() mutable { promise->set_value(job()); });
    if (done.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return done.get();
  }

  // The focused element of the active window's program that has text.
  Element focusedField() {
    Accessibility& tree = *accessibility;
    const std::optional<text_automation::WindowId> active = windows->activeWindow();
    const std::optional<int> pid = active ? windows->windowPid(*active) : std::nullopt;
    for (const Element& app : tree.applications()) {
      // With the active window's process known, an application whose process id differs or cannot
      // be read is passed over. With it unknown, the search covers each application.
      if (pid && tree.processId(app) != pid) continue;
      const auto matches = tree.matchFocused(app);
      if (!matches) continue;
      for (const Element& match : *matches) {
        const auto states = tree.states(match);
        if (states && states->focused && tree.interfaces(match).text) return match;
      }
    }
    // An empty element tests false, which is how the callers notice that nothing suitable has the
    // focus.
    return {};
  }

  std::string commit(const std::string& text) {
    Accessibility& tree = *accessibility;
    const Element field = focusedField();
    if (!field) return result(false, "no focused text field");
    // A caret that cannot be read counts as the start of the text.
    int at = tree.caretOffset(field).value_or(0);
    if (const auto spans = tree.selections(field)) {
      for (const TextSpan& span : *spans) {
        if (span.start == span.end) continue;
        if (!tree.deleteText(field, span)) return result(false, "the selection could not be removed");
        // The caret may stand at either end of the selection, so the insertion point is taken from
        // the span. With 4..9 selected and the caret at 9, the text goes in at 4. Only the first
        // span that is not empty is removed, as the deletion shifts the offsets behind it.
        at = std::min(span.start, span.end);
        break;
      }
    }
    if (!tree.insertText(field, at, text)) return result(false, "the text could not be inserted");
    tree.setCaretOffset(field, at + characters(text));
    return result(true);
  }

  std::string select(int start, int end) {
    Accessibility& tree = *accessibility;
    const Element field = focusedField();
    if (!field) return result(false, "no focused text field");
    if (start == end) return result(tree.setCaretOffset(field, start));
    const TextSpan span{start, end};
    // The first call changes an existing selection, number 0; where that fails, as with nothing
    // selected yet, a new one is added.
    return result(tree.setSelection(field, 0, span) || tree.addSelection(field, span));
  }

  // Without a focused field the reply is still a FOCUS_INFO, with empty text, zero offsets and
  // "hasFocus" false.
  std::string focusInfo(int before, int after, bool probe) {
    Accessibility& tree = *accessibility;
    base::Json reply{{"type", "FOCUS_INFO"}};
    const Element field = focusedField();
    std::string text;
    int caret = 0;
    TextSpan selected;
    if (field) {
      const int count = tree.characterCount(field).value_or(0);
      caret = tree.caretOffset(field).value_or(0);
      // A field that reports no selection gets a collapsed one at its caret.
      selected = TextSpan{caret, caret};
      if (const auto spans = tree.selections(field); spans && !spans->empty()) selected = spans->front();
      int from = 0;
      int to = count;
      const bool windowed = before > 0 && after > 0;
      if (windowed) {
        // With 100 characters, the caret at 10 and a window of 20 before and 30 after, the slice
        // is 0..40: not clipped at its start, clipped at its end. Using `from` as the lower limit
        // of `to` keeps the slice from running backwards.
        from = std::clamp(caret - before, 0, count);
        to = std::clamp(caret + after, from, count);
      }
      text = tree.text(field, from, to).value_or(std::string());
      if (windowed) {
        reply["isTextWindowed"] = true;
        reply["textSliceStartOffset"] = from;
        reply["textWindowClippedStart"] = from > 0;
        reply["textWindowClippedEnd"] = to < count;
      }
    }
    reply["text"] = text;
    // Not shifted by the slice: with the caret at 500 and a slice from 480, it stands at index 20
    // of the text sent.
    reply["caretPosition"] = caret;
    reply["selectionStart"] = selected.start;
    reply["selectionEnd"] = selected.end;
    reply["hasFocus"] = static_cast<bool>(field);
    if (probe) {
      if (const auto active = windows->activeWindow()) {
        reply["windowTitle"] = windows->windowTitle(*active).value_or(std::string());
        const Element app = field ? tree.application(field) : Element();
        reply["className"] = app ? tree.name(app).value_or(std::string()) : std::string();
        reply["windowHwnd"] = std::to_string(*active);
      }
    }
    return reply.dump();
  }

  NativeLog log;
  std::shared_ptr<text_automation::AtspiAccessibility> accessibility;
  std::unique_ptr<text_automation::DesktopWindows> windows;
  std::unique_ptr<text_automation::KeySender> keys;
  text_automation::AutomationThread thread;
  std::chrono::milliseconds bound;
};

RemoteSessionField::RemoteSessionField(std::chrono::milliseconds bound) : parts_(std::make_unique<Parts>(bound)) {}

// The thread is stopped while the parts its jobs refer to still exist.
RemoteSessionField::~RemoteSessionField() { parts_->thread.stop(); }

std::optional<std::string> RemoteSessionField::answer(std::string_view type, std::string_view body) {
  const std::optional<base::Json> request = ehr::ParseBridgeObject(body);
  if (!request) return std::nullopt;
  Parts& parts = *parts_;
  std::optional<std::string> reply;
  if (type == "COMMIT_TEXT") {
    // The text is copied into the job, since the parsed request is local to this call and a late
    // job may run after it returned. The parts may be held by reference, as they live as long as
    // this object.
    reply = parts.onThread([&parts, text = ehr::ReadBridgeString(*request, "text")] { return parts.commit(text); });
  } else if (type == "SET_SELECTION") {
    const int start = ehr::ReadBridgeInt(*request, "start");
    const int end = ehr::ReadBridgeInt(*request, "end");
    reply = parts.onThread([&parts, start, end] { return parts.select(start, end); });
  } else if (type == "GET_FOCUS_INFO") {
    const int before = ehr::ReadExactInt(*request, "windowBeforeChars");
    const int after = ehr::ReadExactInt(*request, "windowAfterChars");
    const bool probe = ehr::ReadBridgeString(*request, "id") == "conn";
    reply = parts.onThread([&parts, before, after, probe] { return parts.focusInfo(before, after, probe); });
  } else if (type == "SIMULATE_KEY") {
    const text_automation::KeyModifiers modifiers{ehr::ReadBridgeBool(*request, "ctrl"),
                                                  ehr::ReadBridgeBool(*request, "shift"),
                                                  ehr::ReadBridgeBool(*request, "alt")};
    const int vk = ehr::ReadBridgeInt(*request, "vk");
    // A count of zero or less still presses the key once.
    const int count = std::max(1, ehr::ReadBridgeInt(*request, "count"));
    bool sent = true;
    // Stops at the first press that fails: if the second of three fails, the third is not tried
    // and the answer is a failure, though one press went out.
    for (int i = 0; i < count && sent; ++i) sent = parts.keys->pressKey(vk, modifiers);
    return result(sent, sent ? std::string_view() : "the key could not be sent");
  } else {
    return std::nullopt;
  }
  // A field that did not answer in time: the bridge reports the failure.
  return reply ? std::move(*reply) : result(false, "the field did not answer");
}

}  // namespace runner::testing
