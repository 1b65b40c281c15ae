#include "runner/tests/text_automation/fakes/fake_accessibility.h"

#include <algorithm>

#include "base/utf.h"

namespace runner::text_automation::testing {

namespace {

struct FakeRef final : ElementRef {
  explicit FakeRef(int id) : id(id) {}
  bool sameAs(const ElementRef& other) const override {
    const auto* fake = dynamic_cast<const FakeRef*>(&other);
    return fake != nullptr && fake->id == id;
  }
  int id;
};

int clampTo(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

struct FakeAccessibility::Node {
  int id = 0;
  int parent = -1;
  int application = -1;
  std::vector<int> children;
  FakeElementSpec spec;
  std::u32string text;
  int caret = 0;
  std::vector<TextSpan> selections;
  std::vector<TextAttributeRun> attribute_runs;
  std::string toolkit;
  int pid = 0;
  std::string bus;
  bool ignore_edits = false;
};

FakeAccessibility::FakeAccessibility(FakeAutomationClock* clock) : clock_(clock) {}
FakeAccessibility::~FakeAccessibility() = default;

Element FakeAccessibility::handle(int id) const { return id < 0 ? Element() : std::make_shared<FakeRef>(id); }

int FakeAccessibility::idOf(const Element& element) {
  const auto* fake = element ? dynamic_cast<const FakeRef*>(element.get()) : nullptr;
  return fake == nullptr ? -1 : fake->id;
}

FakeAccessibility::Node* FakeAccessibility::node(const Element& element) const {
  const auto found = nodes_.find(idOf(element));
  return found == nodes_.end() ? nullptr : found->second.get();
}

Element FakeAccessibility::addApplication(std::string toolkit, int pid, std::string name, std::string bus) {
  std::lock_guard lock(mutex_);
  auto created = std::make_unique<Node>();
  created->id = next_id_++;
  created->application = created->id;
  created->spec.role = Role::Application;
  created->spec.name = std::move(name);
  created->spec.interfaces = Interfaces{false, false, false, false, true};
  created->toolkit = std::move(toolkit);
  created->pid = pid;
  created->bus = bus.empty() ? ":1." + std::to_string(created->id) : std::move(bus);
  const int id = created->id;
  nodes_[id] = std::move(created);
  application_ids_.push_back(id);
  return handle(id);
}

Element FakeAccessibility::add(const Element& parent, FakeElementSpec spec) {
  std::lock_guard lock(mutex_);
  Node* up = node(parent);
  if (up == nullptr) return {};
  auto created = std::make_unique<Node>();
  created->id = next_id_++;
  created->parent = up->id;
  created->application = up->application;
  created->text = base::utf8_to_u32(spec.text);
  created->spec = std::move(spec);
  const Node& app = *nodes_.at(up->application);
  created->toolkit = app.toolkit;
  created->pid = app.pid;
  created->bus = app.bus;
  const int id = created->id;
  up->children.push_back(id);
  nodes_[id] = std::move(created);
  return handle(id);
}

Element FakeAccessibility::addEmbedded(const Element& parent, FakeElementSpec spec) {
  std::lock_guard lock(mutex_);
  spec.embedded = true;
  Element child = add(parent, std::move(spec));
  if (Node* up = node(parent)) {
    up->text.push_back(0xFFFC);
    up->spec.interfaces.hypertext = true;
  }
  return child;
}

void FakeAccessibility::remove(const Element& element) {
  std::lock_guard lock(mutex_);
  Node* gone = node(element);
  if (gone == nullptr) return;
  std::vector<int> pending{gone->id};
  if (gone->parent >= 0) {
    auto& siblings = nodes_.at(gone->parent)->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), gone->id), siblings.end());
  }
  application_ids_.erase(std::remove(application_ids_.begin(), application_ids_.end(), gone->id),
                         application_ids_.end());
  while (!pending.empty()) {
    const int id = pending.back();
    pending.pop_back();
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) continue;
    pending.insert(pending.end(), found->second->children.begin(), found->second->children.end());
    if (focused_ == id) focused_ = -1;
    nodes_.erase(found);
  }
}

std::string FakeAccessibility::textOf(const Element& element) const {
  std::lock_guard lock(mutex_);
  const Node* target = node(element);
  return target == nullptr ? std::string() : base::u32_to_utf8(target->text);
}

void FakeAccessibility::setText(const Element& element, std::string utf8) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) {
    target->text = base::utf8_to_u32(utf8);
    target->caret = clampTo(target->caret, 0, static_cast<int>(target->text.size()));
    target->selections.clear();
  }
}

int FakeAccessibility::caretOf(const Element& element) const {
  std::lock_guard lock(mutex_);
  const Node* target = node(element);
  return target == nullptr ? -1 : target->caret;
}

void FakeAccessibility::setCaret(const Element& element, int offset) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) target->caret = offset;
}

std::vector<TextSpan> FakeAccessibility::selectionsOf(const Element& element) const {
  std::lock_guard lock(mutex_);
  const Node* target = node(element);
  return target == nullptr ? std::vector<TextSpan>{} : target->selections;
}

void FakeAccessibility::setSelections(const Element& element, std::vector<TextSpan> spans) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) {
    target->selections = std::move(spans);
    if (!target->selections.empty()) target->caret = target->selections.front().end;
  }
}

void FakeAccessibility::setStates(const Element& element, StateSet states) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) target->spec.states = states;
}

void FakeAccessibility::setAttributeRun(const Element& element, TextSpan span,
                                        std::map<std::string, std::string> attributes) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) target->attribute_runs.push_back(TextAttributeRun{std::move(attributes), span});
}

void FakeAccessibility::setFocused(const Element& element, bool emit_event) {
  std::lock_guard lock(mutex_);
  if (Node* previous = nodes_.count(focused_) ? nodes_.at(focused_).get() : nullptr) {
    previous->spec.states.focused = false;
  }
  Node* target = node(element);
  focused_ = target == nullptr ? -1 : target->id;
  if (target == nullptr) return;
  target->spec.states.focused = true;
  if (emit_event) {
    events_.push_back([this, element] {
      std::vector<std::function<void(const Element&)>> listeners;
      {
        std::lock_guard inner(mutex_);
        for (auto& [id, listener] : focus_listeners_) listeners.push_back(listener);
      }
      for (auto& listener : listeners) listener(element);
    });
  }
}

Element FakeAccessibility::focused() const {
  std::lock_guard lock(mutex_);
  return handle(focused_);
}

void FakeAccessibility::typeAt(const Element& element, std::string_view utf8) {
  std::lock_guard lock(mutex_);
  Node* target = node(element);
  if (target == nullptr) return;
  int start = target->caret;
  int end = target->caret;
  if (!target->selections.empty() && target->selections.front().start != target->selections.front().end) {
    start = std::min(target->selections.front().start, target->selections.front().end);
    end = std::max(target->selections.front().start, target->selections.front().end);
  }
  const std::u32string inserted = base::utf8_to_u32(utf8);
  replaceText(*target, start, end, inserted);
  target->caret = start + static_cast<int>(inserted.size());
}

void FakeAccessibility::eraseBefore(const Element& element, int count) {
  std::lock_guard lock(mutex_);
  Node* target = node(element);
  if (target == nullptr) return;
  if (!target->selections.empty() && target->selections.front().start != target->selections.front().end) {
    const TextSpan span = target->selections.front();
    replaceText(*target, std::min(span.start, span.end), std::max(span.start, span.end), U"");
    target->caret = std::min(span.start, span.end);
    return;
  }
  const int start = std::max(0, target->caret - count);
  replaceText(*target, start, target->caret, U"");
  target->caret = start;
}

void FakeAccessibility::replaceText(Node& target, int start, int end, const std::u32string& with) {
  const int size = static_cast<int>(target.text.size());
  start = clampTo(start, 0, size);
  end = clampTo(end, start, size);
  target.text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), with);
  target.selections.clear();
  const Element element = handle(target.id);
  if (end > start) queueTextChange(element, TextChangeKind::Deleted, start, end - start);
  if (!with.empty()) queueTextChange(element, TextChangeKind::Inserted, start, static_cast<int>(with.size()));
}

void FakeAccessibility::queueTextChange(const Element& element, TextChangeKind kind, int start, int length) {
  events_.push_back([this, element, change = TextChange{kind, start, length}] {
    std::vector<std::function<void(const Element&, const TextChange&)>> listeners;
    {
      std::lock_guard inner(mutex_);
      for (auto& [id, listener] : text_listeners_) listeners.push_back(listener);
    }
    for (auto& listener : listeners) listener(element, change);
  });
}

void FakeAccessibility::failCalls(std::string method, int times) {
  std::lock_guard lock(mutex_);
  scripts_[std::move(method)].fail = times;
}

void FakeAccessibility::timeOutCalls(std::string method, int times) {
  std::lock_guard lock(mutex_);
  scripts_[std::move(method)].time_out = times;
}

void FakeAccessibility::afterCall(std::string method, std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  after_hooks_[std::move(method)].push_back(std::move(hook));
}

void FakeAccessibility::ignoreEdits(const Element& element, bool ignore) {
  std::lock_guard lock(mutex_);
  if (Node* target = node(element)) target->ignore_edits = ignore;
}

void FakeAccessibility::clearScript() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  after_hooks_.clear();
}

std::vector<RecordedCall> FakeAccessibility::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeAccessibility::callNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const RecordedCall& call : calls_) names.push_back(call.method);
  return names;
}

void FakeAccessibility::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::chrono::milliseconds FakeAccessibility::callTimeout() const {
  std::lock_guard lock(mutex_);
  return timeout_;
}

bool FakeAccessibility::enter(const char* method, const Element& element, std::vector<int> numbers, std::string text) {
  calls_.push_back(RecordedCall{method, idOf(element), std::move(numbers), std::move(text)});
  const auto found = scripts_.find(method);
  if (found != scripts_.end()) {
    Script& script = found->second;
    if (script.time_out != 0) {
      if (script.time_out > 0) --script.time_out;
      if (clock_ != nullptr) clock_->advance(timeout_);
      return false;
    }
    if (script.fail != 0) {
      if (script.fail > 0) --script.fail;
      return false;
    }
  }
  return element == nullptr || node(element) != nullptr;
}

void FakeAccessibility::after(const char* method) {
  std::vector<std::function<void()>> hooks;
  const auto found = after_hooks_.find(method);
  if (found != after_hooks_.end()) hooks = found->second;
  for (auto& hook : hooks) hook();
}

std::vector<Element> FakeAccessibility::embeddedChildren(const Node& target) const {
  std::vector<Element> children;
  for (const int id : target.children) {
    if (nodes_.at(id)->spec.embedded) children.push_back(handle(id));
  }
  return children;
}

void FakeAccessibility::setCallTimeout(std::chrono::milliseconds bound) {
  std::lock_guard lock(mutex_);
  calls_.push_back(RecordedCall{"setCallTimeout", -1, {static_cast<int>(bound.count())}, {}});
  timeout_ = bound;
}

void FakeAccessibility::pumpEvents(std::chrono::milliseconds max) {
  std::vector<Event> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(events_);
    if (due.empty() && clock_ != nullptr) clock_->advance(max);
    if (clock_ != nullptr) {
      const AutomationClock::time_point now = clock_->now();
      for (auto it = timed_events_.begin(); it != timed_events_.end();) {
        if (it->first > now) {
          ++it;
          continue;
        }
        due.push_back(std::move(it->second));
        it = timed_events_.erase(it);
      }
    }
  }
  for (auto& event : due) event();
}

void FakeAccessibility::runAt(AutomationClock::time_point when, std::function<void()> event) {
  std::lock_guard lock(mutex_);
  timed_events_.emplace_back(when, std::move(event));
}

std::vector<Element> FakeAccessibility::applications() {
  std::lock_guard lock(mutex_);
  calls_.push_back(RecordedCall{"applications", -1, {}, {}});
  std::vector<Element> apps;
  for (const int id : application_ids_) apps.push_back(handle(id));
  return apps;
}

std::optional<Role> FakeAccessibility::role(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("role", element) || !element) return std::nullopt;
  return node(element)->spec.role;
}

std::optional<std::string> FakeAccessibility::name(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("name", element) || !element) return std::nullopt;
  return node(element)->spec.name;
}

std::optional<StateSet> FakeAccessibility::states(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("states", element) || !element) return std::nullopt;
  return node(element)->spec.states;
}

Interfaces FakeAccessibility::interfaces(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("interfaces", element) || !element) return {};
  return node(element)->spec.interfaces;
}

std::optional<std::map<std::string, std::string>> FakeAccessibility::attributes(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("attributes", element) || !element) return std::nullopt;
  return node(element)->spec.attributes;
}

std::optional<std::string> FakeAccessibility::toolkitName(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("toolkitName", element) || !element) return std::nullopt;
  return node(element)->toolkit;
}

std::optional<int> FakeAccessibility::processId(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("processId", element) || !element) return std::nullopt;
  return node(element)->pid;
}

std::optional<ObjectAddress> FakeAccessibility::address(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("address", element) || !element) return std::nullopt;
  const Node* target = node(element);
  return ObjectAddress{target->bus, "/org/a11y/atspi/accessible/" + std::to_string(target->id)};
}

Element FakeAccessibility::application(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("application", element) || !element) return {};
  return handle(node(element)->application);
}

Element FakeAccessibility::parent(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("parent", element) || !element) return {};
  return handle(node(element)->parent);
}

std::optional<int> FakeAccessibility::childCount(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("childCount", element) || !element) return std::nullopt;
  return static_cast<int>(node(element)->children.size());
}

Element FakeAccessibility::childAt(const Element& element, int index) {
  std::lock_guard lock(mutex_);
  if (!enter("childAt", element, {index}) || !element) return {};
  const Node* target = node(element);
  if (index < 0 || index >= static_cast<int>(target->children.size())) return {};
  return handle(target->children[static_cast<std::size_t>(index)]);
}

std::optional<int> FakeAccessibility::characterCount(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("characterCount", element) || !element || !node(element)->spec.interfaces.text) return std::nullopt;
  return static_cast<int>(node(element)->text.size());
}

std::optional<std::string> FakeAccessibility::text(const Element& element, int start, int end) {
  std::lock_guard lock(mutex_);
  if (!enter("text", element, {start, end}) || !element || !node(element)->spec.interfaces.text) return std::nullopt;
  const std::u32string& all = node(element)->text;
  const int size = static_cast<int>(all.size());
  if (end < 0 || end > size) end = size;
  start = clampTo(start, 0, end);
  std::string result = base::u32_to_utf8(std::u32string_view(all).substr(static_cast<std::size_t>(start),
                                                                         static_cast<std::size_t>(end - start)));
  after("text");
  return result;
}

std::optional<int> FakeAccessibility::caretOffset(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("caretOffset", element) || !element || !node(element)->spec.interfaces.text) return std::nullopt;
  return node(element)->caret;
}

bool FakeAccessibility::setCaretOffset(const Element& element, int offset) {
  std::lock_guard lock(mutex_);
  if (!enter("setCaretOffset", element, {offset}) || !element || !node(element)->spec.interfaces.text) return false;
  Node* target = node(element);
  if (offset < 0 || offset > static_cast<int>(target->text.size())) return false;
  target->caret = offset;
  target->selections.clear();
  after("setCaretOffset");
  return true;
}

std::optional<std::vector<TextSpan>> FakeAccessibility::selections(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("selections", element) || !element || !node(element)->spec.interfaces.text) return std::nullopt;
  std::vector<TextSpan> spans = node(element)->selections;
  after("selections");
  return spans;
}

bool FakeAccessibility::setSelection(const Element& element, int index, TextSpan span) {
  std::lock_guard lock(mutex_);
  if (!enter("setSelection", element, {index, span.start, span.end}) || !element) return false;
  Node* target = node(element);
  const int size = static_cast<int>(target->text.size());
  if (index < 0 || index >= static_cast<int>(target->selections.size()) || span.start < 0 || span.end > size) {
    return false;
  }
  target->selections[static_cast<std::size_t>(index)] = span;
  target->caret = span.end;
  after("setSelection");
  return true;
}

bool FakeAccessibility::addSelection(const Element& element, TextSpan span) {
  std::lock_guard lock(mutex_);
  if (!enter("addSelection", element, {span.start, span.end}) || !element) return false;
  Node* target = node(element);
  if (span.start < 0 || span.end > static_cast<int>(target->text.size()) || span.end < span.start) return false;
  target->selections.push_back(span);
  target->caret = span.end;
  after("addSelection");
  return true;
}

bool FakeAccessibility::removeSelection(const Element& element, int index) {
  std::lock_guard lock(mutex_);
  if (!enter("removeSelection", element, {index}) || !element) return false;
  Node* target = node(element);
  if (index < 0 || index >= static_cast<int>(target->selections.size())) return false;
  target->selections.erase(target->selections.begin() + index);
  after("removeSelection");
  return true;
}

std::optional<TextAttributeRun> FakeAccessibility::attributesAt(const Element& element, int offset) {
  std::lock_guard lock(mutex_);
  if (!enter("attributesAt", element, {offset}) || !element) return std::nullopt;
  const Node* target = node(element);
  for (const TextAttributeRun& run : target->attribute_runs) {
    if (run.span.start <= offset && offset < run.span.end) return run;
  }
  return TextAttributeRun{{}, TextSpan{0, static_cast<int>(target->text.size())}};
}

std::optional<TextRun> FakeAccessibility::lineAt(const Element& element, int offset) {
  std::lock_guard lock(mutex_);
  if (!enter("lineAt", element, {offset}) || !element) return std::nullopt;
  const std::u32string& all = node(element)->text;
  const int size = static_cast<int>(all.size());
  offset = clampTo(offset, 0, size);
  int start = offset;
  while (start > 0 && all[static_cast<std::size_t>(start - 1)] != U'\n') --start;
  int end = offset;
  while (end < size && all[static_cast<std::size_t>(end)] != U'\n') ++end;
  if (end < size) ++end;  // a line holds its break
  return TextRun{base::u32_to_utf8(std::u32string_view(all).substr(static_cast<std::size_t>(start),
                                                                   static_cast<std::size_t>(end - start))),
                 TextSpan{start, end}};
}

bool FakeAccessibility::insertText(const Element& element, int position, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!enter("insertText", element, {position}, std::string(text)) || !element ||
      !node(element)->spec.interfaces.editable_text) {
    return false;
  }
  Node* target = node(element);
  if (position < 0 || position > static_cast<int>(target->text.size())) return false;
  if (!target->ignore_edits) {
    const std::u32string inserted = base::utf8_to_u32(text);
    replaceText(*target, position, position, inserted);
    target->caret = position + static_cast<int>(inserted.size());
  }
  after("insertText");
  return true;
}

bool FakeAccessibility::deleteText(const Element& element, TextSpan span) {
  std::lock_guard lock(mutex_);
  if (!enter("deleteText", element, {span.start, span.end}) || !element ||
      !node(element)->spec.interfaces.editable_text) {
    return false;
  }
  Node* target = node(element);
  if (span.start < 0 || span.end < span.start || span.end > static_cast<int>(target->text.size())) return false;
  if (!target->ignore_edits) {
    replaceText(*target, span.start, span.end, U"");
    target->caret = span.start;
  }
  after("deleteText");
  return true;
}

bool FakeAccessibility::setTextContents(const Element& element, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!enter("setTextContents", element, {}, std::string(text)) || !element ||
      !node(element)->spec.interfaces.editable_text) {
    return false;
  }
  Node* target = node(element);
  if (!target->ignore_edits) {
    const std::u32string contents = base::utf8_to_u32(text);
    replaceText(*target, 0, static_cast<int>(target->text.size()), contents);
    target->caret = static_cast<int>(contents.size());
  }
  after("setTextContents");
  return true;
}

std::optional<std::vector<HyperLink>> FakeAccessibility::links(const Element& element) {
  std::lock_guard lock(mutex_);
  if (!enter("links", element) || !element || !node(element)->spec.interfaces.hypertext) return std::nullopt;
  const Node* target = node(element);
  const std::vector<Element> children = embeddedChildren(*target);
  std::vector<HyperLink> found;
  std::size_t next = 0;
  for (int i = 0; i < static_cast<int>(target->text.size()) && next < children.size(); ++i) {
    if (target->text[static_cast<std::size_t>(i)] == 0xFFFC) found.push_back(HyperLink{{i, i + 1}, children[next++]});
  }
  return found;
}

std::optional<int> FakeAccessibility::linkIndexAt(const Element& element, int offset) {
  std::lock_guard lock(mutex_);
  if (!enter("linkIndexAt", element, {offset}) || !element || !node(element)->spec.interfaces.hypertext) {
    return std::nullopt;
  }
  const Node* target = node(element);
  int index = 0;
  for (int i = 0; i < static_cast<int>(target->text.size()); ++i) {
    if (target->text[static_cast<std::size_t>(i)] != 0xFFFC) continue;
    if (i == offset) return index;
    ++index;
  }
  return -1;
}

bool FakeAccessibility::grabFocus(const Element& element) {
  std::unique_lock lock(mutex_);
  if (!enter("grabFocus", element) || !element || !node(element)->spec.interfaces.component) return false;
  setFocused(element, true);
  after("grabFocus");
  return true;
}

std::optional<std::vector<Element>> FakeAccessibility::matchFocused(const Element& root) {
  std::lock_guard lock(mutex_);
  if (!enter("matchFocused", root) || !root || !node(root)->spec.interfaces.collection) return std::nullopt;
  std::vector<Element> found;
  const auto focused = nodes_.find(focused_);
  if (focused != nodes_.end() && focused->second->application == node(root)->application) {
    found.push_back(handle(focused_));
  }
  return found;
}

Subscription FakeAccessibility::onFocus(std::function<void(const Element&)> listener) {
  std::lock_guard lock(mutex_);
  const int id = next_listener_++;
  focus_listeners_[id] = std::move(listener);
  return Subscription([this, id] {
    std::lock_guard inner(mutex_);
    focus_listeners_.erase(id);
  });
}

Subscription FakeAccessibility::onTextChanged(std::function<void(const Element&, const TextChange&)> listener) {
  std::lock_guard lock(mutex_);
  const int id = next_listener_++;
  text_listeners_[id] = std::move(listener);
  return Subscription([this, id] {
    std::lock_guard inner(mutex_);
    text_listeners_.erase(id);
  });
}

Subscription FakeAccessibility::onCaretMoved(std::function<void(const Element&, int offset)> listener) {
  std::lock_guard lock(mutex_);
  const int id = next_listener_++;
  caret_listeners_[id] = std::move(listener);
  return Subscription([this, id] {
    std::lock_guard inner(mutex_);
    caret_listeners_.erase(id);
  });
}

bool FakeAccessibility::scrollSubstringTo(const Element& element, TextSpan span) {
  std::lock_guard lock(mutex_);
  if (!enter("scrollSubstringTo", element, {span.start, span.end}) || !element) return false;
  after("scrollSubstringTo");
  return true;
}

}  // namespace runner::text_automation::testing
