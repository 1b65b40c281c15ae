#pragma once
// An in-memory accessibility tree: applications and elements with roles,
// states, attributes, text, caret, selections and embedded children
// (each U+FFFC of a hypertext element stands for its next embedded child,
// in order). Edits change the text and queue text-change events; events are
// delivered from pumpEvents, which lets the fake clock run when nothing is
// queued, so waits end without wall time. Calls can be scripted to fail or
// to time out (the clock runs by the call timeout), and every call is
// recorded.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/text_automation/fakes/fake_clock.h"
#include "runner/text_automation/accessibility.h"

namespace runner::text_automation::testing {

struct FakeElementSpec {
  Role role = Role::Text;
  std::string name;
  StateSet states;
  Interfaces interfaces{true, true, false, true, false};
  std::map<std::string, std::string> attributes;
  std::string text;  // UTF-8
  // Stands for one U+FFFC of its parent's text.
  bool embedded = false;
};

struct RecordedCall {
  std::string method;  // the Accessibility method's name
  int element = -1;    // the fake element's id, -1 for none
  std::vector<int> numbers;
  std::string text;
};

class FakeAccessibility final : public Accessibility {
 public:
  explicit FakeAccessibility(FakeAutomationClock* clock = nullptr);
  ~FakeAccessibility() override;

  // Building the tree.
  Element addApplication(std::string toolkit, int pid, std::string name = {}, std::string bus = {});
  Element add(const Element& parent, FakeElementSpec spec);
  // Appends an embedded child and a U+FFFC for it to the parent's text.
  Element addEmbedded(const Element& parent, FakeElementSpec spec);
  void remove(const Element& element);
  static int idOf(const Element& element);

  // Reading and changing the fake's state (no call recorded).
  std::string textOf(const Element& element) const;
  void setText(const Element& element, std::string utf8);
  int caretOf(const Element& element) const;
  void setCaret(const Element& element, int offset);
  std::vector<TextSpan> selectionsOf(const Element& element) const;
  void setSelections(const Element& element, std::vector<TextSpan> spans);
  void setStates(const Element& element, StateSet states);
  void setAttributeRun(const Element& element, TextSpan span, std::map<std::string, std::string> attributes);
  // The element Collection and focus events report as focused.
  void setFocused(const Element& element, bool emit_event = true);
  Element focused() const;
  // Edits as a user's typing makes them (text-change events queued).
  void typeAt(const Element& element, std::string_view utf8);
  void eraseBefore(const Element& element, int count);

  // Scripting. `times` -1: every call from now on.
  void failCalls(std::string method, int times = -1);
  void timeOutCalls(std::string method, int times = -1);
  // Runs after every call of `method` has done its work.
  void afterCall(std::string method, std::function<void()> hook);
  // Edits through EditableText are accepted (true) but change nothing.
  void ignoreEdits(const Element& element, bool ignore = true);
  // Runs `event` from pumpEvents once the clock has reached `when`: input
  // that the target program handles late.
  void runAt(AutomationClock::time_point when, std::function<void()> event);
  void clearScript();
  // The bus lost (false) or back.
  void setReachable(bool reachable) { reachable_ = reachable; }

  std::vector<RecordedCall> calls() const;
  std::vector<std::string> callNames() const;
  void clearCalls();
  std::chrono::milliseconds callTimeout() const;

  // Accessibility.
  void setCallTimeout(std::chrono::milliseconds bound) override;
  void pumpEvents(std::chrono::milliseconds max) override;
  void wakeEvents() override {}
  bool reachable() override { return reachable_; }
  std::vector<Element> applications() override;
  std::optional<Role> role(const Element& element) override;
  std::optional<std::string> name(const Element& element) override;
  std::optional<StateSet> states(const Element& element) override;
  Interfaces interfaces(const Element& element) override;
  std::optional<std::map<std::string, std::string>> attributes(const Element& element) override;
  std::optional<std::string> toolkitName(const Element& element) override;
  std::optional<int> processId(const Element& element) override;
  std::optional<ObjectAddress> address(const Element& element) override;
  Element application(const Element& element) override;
  Element parent(const Element& element) override;
  std::optional<int> childCount(const Element& element) override;
  Element childAt(const Element& element, int index) override;
  std::optional<int> characterCount(const Element& element) override;
  std::optional<std::string> text(const Element& element, int start, int end) override;
  std::optional<int> caretOffset(const Element& element) override;
  bool setCaretOffset(const Element& element, int offset) override;
  std::optional<std::vector<TextSpan>> selections(const Element& element) override;
  bool setSelection(const Element& element, int index, TextSpan span) override;
  bool addSelection(const Element& element, TextSpan span) override;
  bool removeSelection(const Element& element, int index) override;
  std::optional<TextAttributeRun> attributesAt(const Element& element, int offset) override;
  std::optional<TextRun> lineAt(const Element& element, int offset) override;
  bool insertText(const Element& element, int position, std::string_view text) override;
  bool deleteText(const Element& element, TextSpan span) override;
  bool setTextContents(const Element& element, std::string_view text) override;
  std::optional<std::vector<HyperLink>> links(const Element& element) override;
  std::optional<int> linkIndexAt(const Element& element, int offset) override;
  bool grabFocus(const Element& element) override;
  std::optional<std::vector<Element>> matchFocused(const Element& root) override;
  Subscription onFocus(std::function<void(const Element&)> listener) override;
  Subscription onTextChanged(std::function<void(const Element&, const TextChange&)> listener) override;
  Subscription onCaretMoved(std::function<void(const Element&, int offset)> listener) override;

  // Recorded; changes nothing.
  bool scrollSubstringTo(const Element& element, TextSpan span) override;

 private:
  bool reachable_ = true;
  struct Node;
  struct Script {
    int fail = 0;
    int time_out = 0;
  };
  using Event = std::function<void()>;

  Node* node(const Element& element) const;
  // Records the call; false when it is scripted to fail (or when the
  // element is gone).
  bool enter(const char* method, const Element& element, std::vector<int> numbers = {}, std::string text = {});
  void after(const char* method);
  void queueTextChange(const Element& element, TextChangeKind kind, int start, int length);
  void replaceText(Node& target, int start, int end, const std::u32string& with);
  std::vector<Element> embeddedChildren(const Node& target) const;
  Element handle(int id) const;

  mutable std::recursive_mutex mutex_;
  FakeAutomationClock* clock_;
  std::chrono::milliseconds timeout_{1000};
  std::map<int, std::unique_ptr<Node>> nodes_;
  std::vector<int> application_ids_;
  int next_id_ = 1;
  int focused_ = -1;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::vector<std::function<void()>>> after_hooks_;
  std::vector<RecordedCall> calls_;
  std::vector<Event> events_;
  std::vector<std::pair<AutomationClock::time_point, Event>> timed_events_;
  int next_listener_ = 1;
  std::map<int, std::function<void(const Element&)>> focus_listeners_;
  std::map<int, std::function<void(const Element&, const TextChange&)>> text_listeners_;
  std::map<int, std::function<void(const Element&, int)>> caret_listeners_;
};

}  // namespace runner::text_automation::testing
