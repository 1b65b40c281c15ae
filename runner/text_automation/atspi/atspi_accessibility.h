#pragma once
// The accessibility tree of the desktop through libatspi. Everything of
// libatspi runs on the automation thread: attach() (on that thread) makes
// a main context of its own the thread's default, starts libatspi and hands
// it that context (after the start, or no event arrives), and bounds every
// call. The thread waits for jobs and events in that context.
#include <memory>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/automation_thread.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

class AtspiAccessibility final : public Accessibility, public ThreadEventSource {
 public:
  explicit AtspiAccessibility(NativeLog& log, std::chrono::milliseconds call_timeout = std::chrono::seconds(1));
  ~AtspiAccessibility() override;
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  // Whether libatspi started (after attach()).
  bool started() const;

  // ThreadEventSource.
  void attach() override;
  void wait() override;
  void wake() override;
  void detach() override;

  // Accessibility.
  void setCallTimeout(std::chrono::milliseconds bound) override;
  void pumpEvents(std::chrono::milliseconds max) override;
  void wakeEvents() override;
  bool reachable() override;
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

  bool scrollSubstringTo(const Element& element, TextSpan span) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace runner::text_automation
