#pragma once
// What the text automation needs from the desktop's accessibility tree:
// other programs' elements, their text, selection and caret, their editable
// text and hypertext children, and their focus and text-change events.
//
// Every call belongs to the automation thread and is bounded (the real form
// sets the bus timeout): a failed or timed-out call answers "unknown"
// (nullopt, false, an empty element), never an error. Callbacks of the
// subscriptions run on the automation thread, from pumpEvents().
//
// Offsets are characters (code points) of the element's text. A password
// field's text is never read: callers check IsPasswordField first.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner::text_automation {

// One implementation's reference to an element; shared and cheap to copy.
// Two handles name the same element when sameAs says so.
class ElementRef {
 public:
  virtual ~ElementRef() = default;
  virtual bool sameAs(const ElementRef& other) const = 0;
};
using Element = std::shared_ptr<const ElementRef>;

bool SameElement(const Element& a, const Element& b);

enum class Role {
  Unknown,
  Application,
  Frame,
  Window,
  Dialog,
  Panel,
  Filler,
  Entry,
  PasswordText,
  Text,
  Paragraph,
  Static,
  Label,
  Heading,
  Section,
  DocumentWeb,
  DocumentText,
  DocumentFrame,
  Link,
  PushButton,
  Other,
};

struct StateSet {
  bool focused = false;
  bool editable = false;
  bool multi_line = false;
  bool single_line = false;
  bool is_protected = false;  // a password field
  bool focusable = false;
  bool operator==(const StateSet&) const = default;
};

// Which interfaces an element offers.
struct Interfaces {
  bool text = false;
  bool editable_text = false;
  bool hypertext = false;
  bool component = false;
  bool collection = false;
  bool operator==(const Interfaces&) const = default;
};

struct ObjectAddress {
  std::string bus_name;
  std::string object_path;
  bool operator==(const ObjectAddress&) const = default;
};

// [start, end) in characters.
struct TextSpan {
  int start = 0;
  int end = 0;
  bool operator==(const TextSpan&) const = default;
};

// Text with the span it came from (a line at an offset).
struct TextRun {
  std::string text;  // UTF-8
  TextSpan span;
  bool operator==(const TextRun&) const = default;
};

// The attributes in force at an offset ("weight", "style", "underline", ...)
// and the span over which they hold.
struct TextAttributeRun {
  std::map<std::string, std::string> attributes;
  TextSpan span;
};

// A hypertext link: the characters of the host it stands on (one U+FFFC
// for an embedded child) and the child object.
struct HyperLink {
  TextSpan span;
  Element object;
};

enum class TextChangeKind { Inserted, Deleted };

struct TextChange {
  TextChangeKind kind = TextChangeKind::Inserted;
  int start = 0;
  int length = 0;
};

// A subscription lasts as long as its handle.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::move(other.cancel_)) { other.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::move(other.cancel_);
      other.cancel_ = nullptr;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  void reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // The bound of every later call (new programs' connections too).
  virtual void setCallTimeout(std::chrono::milliseconds bound) = 0;
  // Runs the callbacks of events that have arrived, waiting up to `max` for
  // one (or for wakeEvents). Automation thread only.
  virtual void pumpEvents(std::chrono::milliseconds max) = 0;
  // Ends a pumpEvents wait early; any thread.
  virtual void wakeEvents() = 0;
  // Whether the accessibility bus can be reached now: false when there is
  // none, or its connection was lost and cannot be made again, so that a
  // call's "unknown" asked nothing.
  virtual bool reachable() = 0;

  // The desktop's applications.
  virtual std::vector<Element> applications() = 0;

  // Element facts.
  virtual std::optional<Role> role(const Element& element) = 0;
  virtual std::optional<std::string> name(const Element& element) = 0;
  virtual std::optional<StateSet> states(const Element& element) = 0;
  virtual Interfaces interfaces(const Element& element) = 0;
  // Object attributes ("class", "tag", "toolkit", ...).
  virtual std::optional<std::map<std::string, std::string>> attributes(const Element& element) = 0;
  virtual std::optional<std::string> toolkitName(const Element& element) = 0;
  virtual std::optional<int> processId(const Element& element) = 0;
  virtual std::optional<ObjectAddress> address(const Element& element) = 0;
  virtual Element application(const Element& element) = 0;
  virtual Element parent(const Element& element) = 0;
  virtual std::optional<int> childCount(const Element& element) = 0;
  virtual Element childAt(const Element& element, int index) = 0;

  // Text.
  virtual std::optional<int> characterCount(const Element& element) = 0;
  // Characters [start, end); end -1 is the end of the text. UTF-8.
  virtual std::optional<std::string> text(const Element& element, int start, int end) = 0;
  virtual std::optional<int> caretOffset(const Element& element) = 0;
  virtual bool setCaretOffset(const Element& element, int offset) = 0;
  virtual std::optional<std::vector<TextSpan>> selections(const Element& element) = 0;
  virtual bool setSelection(const Element& element, int index, TextSpan span) = 0;
  virtual bool addSelection(const Element& element, TextSpan span) = 0;
  virtual bool removeSelection(const Element& element, int index) = 0;
  virtual std::optional<TextAttributeRun> attributesAt(const Element& element, int offset) = 0;
  virtual std::optional<TextRun> lineAt(const Element& element, int offset) = 0;

  // Editable text.
  virtual bool insertText(const Element& element, int position, std::string_view text) = 0;
  virtual bool deleteText(const Element& element, TextSpan span) = 0;
  virtual bool setTextContents(const Element& element, std::string_view text) = 0;

  // Hypertext.
  virtual std::optional<std::vector<HyperLink>> links(const Element& element) = 0;
  // The link standing on the character, -1 for none.
  virtual std::optional<int> linkIndexAt(const Element& element, int offset) = 0;

  // Component.
  virtual bool grabFocus(const Element& element) = 0;

  // Collection: the elements under `root` holding the focused state.
  virtual std::optional<std::vector<Element>> matchFocused(const Element& root) = 0;

  // Events of every application (the real form registers the listeners).
  virtual Subscription onFocus(std::function<void(const Element&)> listener) = 0;
  virtual Subscription onTextChanged(std::function<void(const Element&, const TextChange&)> listener) = 0;
  virtual Subscription onCaretMoved(std::function<void(const Element&, int offset)> listener) = 0;

  // Text: scrolls the characters [start, end) into view, anywhere in the
  // visible area.
  virtual bool scrollSubstringTo(const Element& element, TextSpan span) = 0;
};

// A protected state or the password role: never read, never logged.
bool IsPasswordField(Accessibility& accessibility, const Element& element);

}  // namespace runner::text_automation
