#pragma once
// The accessibility tree read over a connection to the accessibility bus of
// its own, without libatspi: libatspi and its caches belong to the
// automation thread, and a read made on another thread (the selection
// worker's) must neither touch them nor wait for that thread. Every call is
// bounded, and cancel() ends the call under way and every later one from
// any thread; a failed, timed-out or cancelled call answers "unknown".
//
// Only what a read of the focused field's document and selection asks is
// read here (the focus search, the editing host, its text, hypertext
// children and selection); the other calls answer "unknown" or false, and
// no events arrive.
#include <chrono>
#include <memory>

#include "runner/text_automation/accessibility.h"

namespace runner::text_automation {

class AtspiBusConnection {
 public:
  explicit AtspiBusConnection(std::chrono::milliseconds call_bound);
  ~AtspiBusConnection();
  AtspiBusConnection(const AtspiBusConnection&) = delete;
  AtspiBusConnection& operator=(const AtspiBusConnection&) = delete;

  // Connects, or connects again after the connection closed; false when
  // the accessibility bus cannot be reached (or after cancel()).
  bool connect();
  // Any thread.
  void cancel();
  // Calls are made again after a cancel(); none may be under way.
  void resume();

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

class AtspiBusAccessibility final : public Accessibility {
 public:
  // `connection` outlives this object; connect() it first.
  explicit AtspiBusAccessibility(AtspiBusConnection& connection);

  void setCallTimeout(std::chrono::milliseconds bound) override;
  void pumpEvents(std::chrono::milliseconds) override {}
  void wakeEvents() override {}
  bool reachable() override;
  std::vector<Element> applications() override;
  std::optional<Role> role(const Element& element) override;
  std::optional<std::string> name(const Element&) override { return std::nullopt; }
  std::optional<StateSet> states(const Element& element) override;
  Interfaces interfaces(const Element& element) override;
  std::optional<std::map<std::string, std::string>> attributes(const Element& element) override;
  std::optional<std::string> toolkitName(const Element&) override { return std::nullopt; }
  std::optional<int> processId(const Element& element) override;
  std::optional<ObjectAddress> address(const Element&) override { return std::nullopt; }
  Element application(const Element&) override { return {}; }
  Element parent(const Element& element) override;
  std::optional<int> childCount(const Element& element) override;
  Element childAt(const Element& element, int index) override;
  std::optional<int> characterCount(const Element&) override { return std::nullopt; }
  std::optional<std::string> text(const Element& element, int start, int end) override;
  std::optional<int> caretOffset(const Element& element) override;
  bool setCaretOffset(const Element&, int) override { return false; }
  std::optional<std::vector<TextSpan>> selections(const Element& element) override;
  bool setSelection(const Element&, int, TextSpan) override { return false; }
  bool addSelection(const Element&, TextSpan) override { return false; }
  bool removeSelection(const Element&, int) override { return false; }
  std::optional<TextAttributeRun> attributesAt(const Element&, int) override { return std::nullopt; }
  std::optional<TextRun> lineAt(const Element&, int) override { return std::nullopt; }
  bool insertText(const Element&, int, std::string_view) override { return false; }
  bool deleteText(const Element&, TextSpan) override { return false; }
  bool setTextContents(const Element&, std::string_view) override { return false; }
  std::optional<std::vector<HyperLink>> links(const Element& element) override;
  std::optional<int> linkIndexAt(const Element&, int) override { return std::nullopt; }
  bool grabFocus(const Element&) override { return false; }
  std::optional<std::vector<Element>> matchFocused(const Element& root) override;
  Subscription onFocus(std::function<void(const Element&)>) override { return {}; }
  Subscription onTextChanged(std::function<void(const Element&, const TextChange&)>) override { return {}; }
  Subscription onCaretMoved(std::function<void(const Element&, int)>) override { return {}; }
  bool scrollSubstringTo(const Element&, TextSpan) override { return false; }

 private:
  AtspiBusConnection& connection_;
};

}  // namespace runner::text_automation
