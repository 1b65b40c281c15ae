#include "runner/text_automation/atspi/atspi_accessibility.h"

#include <atspi/atspi.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/ascii.h"
#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_values.h"

namespace runner::text_automation {

namespace {

struct AtspiRef final : ElementRef {
  explicit AtspiRef(AtspiAccessible* accessible) : accessible(accessible) {}
  ~AtspiRef() override { g_object_unref(accessible); }
  AtspiRef(const AtspiRef&) = delete;
  AtspiRef& operator=(const AtspiRef&) = delete;

  bool sameAs(const ElementRef& other) const override {
    const auto* atspi = dynamic_cast<const AtspiRef*>(&other);
    if (atspi == nullptr) return false;
    if (atspi->accessible == accessible) return true;
    const AtspiObject& a = accessible->parent;
    const AtspiObject& b = atspi->accessible->parent;
    if (a.app == nullptr || b.app == nullptr || a.path == nullptr || b.path == nullptr) return false;
    return g_strcmp0(a.app->bus_name, b.app->bus_name) == 0 && g_strcmp0(a.path, b.path) == 0;
  }

  AtspiAccessible* accessible;
};

// Takes over the reference.
Element adopt(AtspiAccessible* accessible) {
  if (accessible == nullptr) return {};
  return std::make_shared<AtspiRef>(accessible);
}

AtspiAccessible* raw(const Element& element) {
  const auto* atspi = element ? dynamic_cast<const AtspiRef*>(element.get()) : nullptr;
  return atspi == nullptr ? nullptr : atspi->accessible;
}

// One call's error: cleared, and the call counts as unknown.
class CallError {
 public:
  CallError() = default;
  ~CallError() { g_clear_error(&error_); }
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  GError** out() { return &error_; }
  bool failed() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

std::map<std::string, std::string> toMap(GHashTable* table) {
  std::map<std::string, std::string> values;
  if (table == nullptr) return values;
  GHashTableIter iter;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&iter, table);
  while (g_hash_table_iter_next(&iter, &key, &value)) {
    values[CleanUtf8(static_cast<const char*>(key))] = CleanUtf8(static_cast<const char*>(value));
  }
  g_hash_table_unref(table);
  return values;
}

// Characters of a UTF-8 text (how many code points it holds).
int characterLength(std::string_view utf8) { return static_cast<int>(base::utf8_to_u32(utf8).size()); }

}  // namespace

struct AtspiAccessibility::State {
  explicit State(NativeLog& log) : log(log) {}
  NativeLog& log;
  std::chrono::milliseconds timeout;
  GMainContext* context = nullptr;
  bool started = false;
  std::atomic<bool> woken{false};

  int next_listener = 1;
  std::map<int, std::function<void(const Element&)>> focus_listeners;
  std::map<int, std::function<void(const Element&, const TextChange&)>> text_listeners;
  std::map<int, std::function<void(const Element&, int)>> caret_listeners;
  AtspiEventListener* listener = nullptr;
  // The event types registered now.
  std::set<std::string> registered;

  static void onEvent(AtspiEvent* event, void* data) {
    auto* self = static_cast<State*>(data);
    if (event == nullptr || event->source == nullptr || event->type == nullptr) {
      if (event != nullptr) g_boxed_free(ATSPI_TYPE_EVENT, event);
      return;
    }
    const Element source = adopt(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
    const std::string_view type = event->type;
    if (type.rfind("object:state-changed:focused", 0) == 0 || type.rfind("focus:", 0) == 0) {
      if (type.rfind("focus:", 0) == 0 || event->detail1 != 0) {
        const auto listeners = self->focus_listeners;
        for (const auto& [id, listener] : listeners) listener(source);
      }
    } else if (type.rfind("object:text-changed:insert", 0) == 0 || type.rfind("object:text-changed:delete", 0) == 0) {
      const TextChange change{type.find(":insert") != std::string_view::npos ? TextChangeKind::Inserted
                                                                            : TextChangeKind::Deleted,
                              event->detail1, event->detail2};
      const auto listeners = self->text_listeners;
      for (const auto& [id, listener] : listeners) listener(source, change);
    } else if (type.rfind("object:text-caret-moved", 0) == 0) {
      const auto listeners = self->caret_listeners;
      for (const auto& [id, listener] : listeners) listener(source, event->detail1);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  // Each event type is registered while a subscription needs it: an
  // application sends events only while someone listens (and every
  // application on the desktop, this program too, does the work of sending
  // them), and the text of every edit is not wanted by a listener of focus
  // changes.
  void stopListening(std::initializer_list<const char*> types) {
    for (const char* type : types) {
      if (registered.erase(type) > 0 && listener != nullptr) atspi_event_listener_deregister(listener, type, nullptr);
    }
  }
  void ensureListening(std::initializer_list<const char*> types) {
    if (!started) return;
    if (listener == nullptr) listener = atspi_event_listener_new(&State::onEvent, this, nullptr);
    for (const char* type : types) {
      if (!registered.insert(type).second) continue;
      CallError error;
      if (!atspi_event_listener_register(listener, type, error.out())) {
        log.NativeLogPrintf("[UIAutomation] AT-SPI listener for %s not registered", type);
      }
    }
  }

  // Delivers what is due, waiting for it at most `max` (none: until
  // something comes or wake() is called; a wake-up of the context made
  // before the wait ends it at once).
  void iterate(std::optional<std::chrono::milliseconds> max) {
    if (context == nullptr) return;
    if (woken.exchange(false)) {
      while (g_main_context_iteration(context, FALSE)) {
      }
      return;
    }
    GSource* timer = nullptr;
    if (max) {
      timer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, max->count())));
      g_source_set_callback(
          timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timer, context);
    }
    g_main_context_iteration(context, TRUE);
    // Whatever else is due now, without waiting again.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (timer != nullptr) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    woken = false;
  }
};

AtspiAccessibility::AtspiAccessibility(NativeLog& log, std::chrono::milliseconds call_timeout)
    : state_(std::make_shared<State>(log)) {
  state_->timeout = call_timeout;
  state_->context = g_main_context_new();
}

AtspiAccessibility::~AtspiAccessibility() {
  if (state_->context != nullptr) g_main_context_unref(state_->context);
}

bool AtspiAccessibility::started() const { return state_->started; }

void AtspiAccessibility::attach() {
  g_main_context_push_thread_default(state_->context);
  const int status = atspi_init();
  // 1: started before (by this process); 0: started now. Either way without
  // a connection to the accessibility bus nothing can be reached (and
  // libatspi must not be handed a context for it).
  state_->started = (status == 0 || status == 1) && atspi_get_a11y_bus() != nullptr;
  if (!state_->started) {
    state_->log.NativeLogPrintf("[UIAutomation] AT-SPI could not start (status %d); no field can be reached",
                                status);
    return;
  }
  atspi_set_main_context(state_->context);
  setCallTimeout(state_->timeout);
  state_->log.NativeLogPrintf("[UIAutomation] AT-SPI started on the automation thread");
}

void AtspiAccessibility::wait() { state_->iterate(std::nullopt); }

void AtspiAccessibility::wake() {
  state_->woken = true;
  g_main_context_wakeup(state_->context);
}

void AtspiAccessibility::detach() {
  if (state_->listener != nullptr) {
    for (const std::string& type : state_->registered) {
      atspi_event_listener_deregister(state_->listener, type.c_str(), nullptr);
    }
    state_->registered.clear();
    g_object_unref(state_->listener);
    state_->listener = nullptr;
  }
  // libatspi stays started: it cannot be started again in the same process
  // once it has ended, and a later automation thread (a test's) hands it its
  // own main context instead.
  state_->started = false;
  g_main_context_pop_thread_default(state_->context);
}

void AtspiAccessibility::setCallTimeout(std::chrono::milliseconds bound) {
  state_->timeout = bound;
  if (!state_->started) return;
  const int ms = static_cast<int>(bound.count());
  // The same bound for programs that start later.
  atspi_set_timeout(ms, ms);
}

void AtspiAccessibility::pumpEvents(std::chrono::milliseconds max) { state_->iterate(max); }

void AtspiAccessibility::wakeEvents() { wake(); }

bool AtspiAccessibility::reachable() {
  if (!state_->started) return false;
  // libatspi connects again when its connection was lost; none comes while
  // the bus is gone.
  DBusConnection* bus = atspi_get_a11y_bus();
  return bus != nullptr && dbus_connection_get_is_connected(bus) != 0;
}

std::vector<Element> AtspiAccessibility::applications() {
  std::vector<Element> found;
  if (!state_->started) return found;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return found;
  CallError count_error;
  const gint count = atspi_accessible_get_child_count(desktop, count_error.out());
  for (gint i = 0; !count_error.failed() && i < count; ++i) {
    CallError error;
    if (Element app = adopt(atspi_accessible_get_child_at_index(desktop, i, error.out())); app && !error.failed()) {
      found.push_back(std::move(app));
    }
  }
  g_object_unref(desktop);
  return found;
}

std::optional<Role> AtspiAccessibility::role(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  const AtspiRole role = atspi_accessible_get_role(accessible, error.out());
  if (error.failed()) return std::nullopt;
  return RoleOfAtspi(role);
}

std::optional<std::string> AtspiAccessibility::name(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  gchar* name = atspi_accessible_get_name(accessible, error.out());
  std::optional<std::string> result;
  if (!error.failed()) result = CleanUtf8(name);
  g_free(name);
  return result;
}

std::optional<StateSet> AtspiAccessibility::states(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
  if (set == nullptr) return std::nullopt;
  StateSet states;
  states.focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
  states.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
  states.multi_line = atspi_state_set_contains(set, ATSPI_STATE_MULTI_LINE);
  states.single_line = atspi_state_set_contains(set, ATSPI_STATE_SINGLE_LINE);
  states.focusable = atspi_state_set_contains(set, ATSPI_STATE_FOCUSABLE);
  // A defunct element (its program gone) is unknown, not a field.
  const bool defunct = atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT);
  g_object_unref(set);
  if (defunct) return std::nullopt;
  const std::optional<Role> role_now = role(element);
  states.is_protected = role_now == Role::PasswordText;
  return states;
}

Interfaces AtspiAccessibility::interfaces(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  Interfaces found;
  if (accessible == nullptr) return found;
  GArray* names = atspi_accessible_get_interfaces(accessible);
  if (names == nullptr) return found;
  for (guint i = 0; i < names->len; ++i) {
    const std::string_view name = g_array_index(names, gchar*, i);
    found.text = found.text || name == "Text";
    found.editable_text = found.editable_text || name == "EditableText";
    found.hypertext = found.hypertext || name == "Hypertext";
    found.component = found.component || name == "Component";
    found.collection = found.collection || name == "Collection";
    g_free(g_array_index(names, gchar*, i));
  }
  g_array_free(names, TRUE);
  return found;
}

std::optional<std::map<std::string, std::string>> AtspiAccessibility::attributes(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  GHashTable* table = atspi_accessible_get_attributes(accessible, error.out());
  if (error.failed()) {
    if (table != nullptr) g_hash_table_unref(table);
    return std::nullopt;
  }
  return toMap(table);
}

std::optional<std::string> AtspiAccessibility::toolkitName(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  gchar* name = atspi_accessible_get_toolkit_name(accessible, error.out());
  std::optional<std::string> result;
  if (!error.failed()) result = CleanUtf8(name);
  g_free(name);
  return result;
}

std::optional<int> AtspiAccessibility::processId(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  const guint pid = atspi_accessible_get_process_id(accessible, error.out());
  if (error.failed() || pid == 0) return std::nullopt;
  return static_cast<int>(pid);
}

std::optional<ObjectAddress> AtspiAccessibility::address(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  const AtspiObject& object = accessible->parent;
  if (object.app == nullptr || object.app->bus_name == nullptr || object.path == nullptr) return std::nullopt;
  return ObjectAddress{object.app->bus_name, object.path};
}

Element AtspiAccessibility::application(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return {};
  CallError error;
  AtspiAccessible* app = atspi_accessible_get_application(accessible, error.out());
  if (error.failed()) {
    if (app != nullptr) g_object_unref(app);
    return {};
  }
  return adopt(app);
}

Element AtspiAccessibility::parent(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return {};
  CallError error;
  AtspiAccessible* up = atspi_accessible_get_parent(accessible, error.out());
  if (error.failed()) {
    if (up != nullptr) g_object_unref(up);
    return {};
  }
  return adopt(up);
}

std::optional<int> AtspiAccessibility::childCount(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return std::nullopt;
  CallError error;
  const gint count = atspi_accessible_get_child_count(accessible, error.out());
  if (error.failed() || count < 0) return std::nullopt;
  return count;
}

Element AtspiAccessibility::childAt(const Element& element, int index) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return {};
  CallError error;
  AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, index, error.out());
  if (error.failed()) {
    if (child != nullptr) g_object_unref(child);
    return {};
  }
  return adopt(child);
}

namespace {

// The interface pointers libatspi hands out are the accessible itself, with
// a reference of their own.
template <class Iface>
class Held {
 public:
  explicit Held(Iface* iface) : iface_(iface) {}
  ~Held() {
    if (iface_ != nullptr) g_object_unref(iface_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Iface* get() const { return iface_; }
  explicit operator bool() const { return iface_ != nullptr; }

 private:
  Iface* iface_;
};

Held<AtspiText> textOf(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  return Held<AtspiText>(accessible != nullptr ? atspi_accessible_get_text_iface(accessible) : nullptr);
}

Held<AtspiEditableText> editableOf(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  return Held<AtspiEditableText>(accessible != nullptr ? atspi_accessible_get_editable_text_iface(accessible) : nullptr);
}

Held<AtspiHypertext> hypertextOf(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  return Held<AtspiHypertext>(accessible != nullptr ? atspi_accessible_get_hypertext_iface(accessible) : nullptr);
}

}  // namespace

std::optional<int> AtspiAccessibility::characterCount(const Element& element) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError error;
  const gint count = atspi_text_get_character_count(text.get(), error.out());
  if (error.failed() || count < 0) return std::nullopt;
  return count;
}

std::optional<std::string> AtspiAccessibility::text(const Element& element, int start, int end) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError error;
  gchar* read = atspi_text_get_text(text.get(), start, end, error.out());
  std::optional<std::string> result;
  if (!error.failed() && read != nullptr) result = CleanUtf8(read);
  g_free(read);
  return result;
}

std::optional<int> AtspiAccessibility::caretOffset(const Element& element) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError error;
  const gint offset = atspi_text_get_caret_offset(text.get(), error.out());
  if (error.failed() || offset < 0) return std::nullopt;
  return offset;
}

bool AtspiAccessibility::setCaretOffset(const Element& element, int offset) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return false;
  CallError error;
  const gboolean done = atspi_text_set_caret_offset(text.get(), offset, error.out());
  return done && !error.failed();
}

std::optional<std::vector<TextSpan>> AtspiAccessibility::selections(const Element& element) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError count_error;
  const gint count = atspi_text_get_n_selections(text.get(), count_error.out());
  if (count_error.failed() || count < 0) return std::nullopt;
  std::vector<TextSpan> spans;
  for (gint i = 0; i < count; ++i) {
    CallError error;
    AtspiRange* range = atspi_text_get_selection(text.get(), i, error.out());
    if (error.failed() || range == nullptr) {
      g_free(range);
      return std::nullopt;
    }
    spans.push_back(TextSpan{range->start_offset, range->end_offset});
    g_free(range);
  }
  return spans;
}

bool AtspiAccessibility::setSelection(const Element& element, int index, TextSpan span) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return false;
  CallError error;
  const gboolean done = atspi_text_set_selection(text.get(), index, span.start, span.end, error.out());
  return done && !error.failed();
}

bool AtspiAccessibility::addSelection(const Element& element, TextSpan span) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return false;
  CallError error;
  const gboolean done = atspi_text_add_selection(text.get(), span.start, span.end, error.out());
  return done && !error.failed();
}

bool AtspiAccessibility::removeSelection(const Element& element, int index) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return false;
  CallError error;
  const gboolean done = atspi_text_remove_selection(text.get(), index, error.out());
  return done && !error.failed();
}

std::optional<TextAttributeRun> AtspiAccessibility::attributesAt(const Element& element, int offset) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError error;
  gint start = 0;
  gint end = 0;
  GHashTable* table = atspi_text_get_attribute_run(text.get(), offset, TRUE, &start, &end, error.out());
  if (error.failed()) {
    if (table != nullptr) g_hash_table_unref(table);
    return std::nullopt;
  }
  return TextAttributeRun{toMap(table), TextSpan{start, end}};
}

std::optional<TextRun> AtspiAccessibility::lineAt(const Element& element, int offset) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return std::nullopt;
  CallError error;
  AtspiTextRange* range = atspi_text_get_string_at_offset(text.get(), offset, ATSPI_TEXT_GRANULARITY_LINE, error.out());
  if (error.failed() || range == nullptr) {
    if (range != nullptr) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, range);
    return std::nullopt;
  }
  TextRun run{CleanUtf8(range->content), TextSpan{range->start_offset, range->end_offset}};
  g_boxed_free(ATSPI_TYPE_TEXT_RANGE, range);
  return run;
}

bool AtspiAccessibility::insertText(const Element& element, int position, std::string_view text) {
  const Held<AtspiEditableText> editable = editableOf(element);
  if (!editable) return false;
  const std::string owned(text);
  // GTK takes the length in bytes (its buffers insert that many bytes of
  // UTF-8: counted in characters, a text with a non-ASCII character would
  // lose its end); Qt and Chromium take it in characters.
  const std::optional<std::string> toolkit = toolkitName(element);
  const bool gtk = toolkit && base::equals_ascii_ignoring_case(*toolkit, "gtk");
  const int length = gtk ? static_cast<int>(owned.size()) : characterLength(owned);
  CallError error;
  const gboolean done =
      atspi_editable_text_insert_text(editable.get(), position, owned.c_str(), length, error.out());
  return done && !error.failed();
}

bool AtspiAccessibility::deleteText(const Element& element, TextSpan span) {
  const Held<AtspiEditableText> editable = editableOf(element);
  if (!editable) return false;
  CallError error;
  const gboolean done = atspi_editable_text_delete_text(editable.get(), span.start, span.end, error.out());
  return done && !error.failed();
}

bool AtspiAccessibility::setTextContents(const Element& element, std::string_view text) {
  const Held<AtspiEditableText> editable = editableOf(element);
  if (!editable) return false;
  const std::string owned(text);
  CallError error;
  const gboolean done = atspi_editable_text_set_text_contents(editable.get(), owned.c_str(), error.out());
  return done && !error.failed();
}

std::optional<std::vector<HyperLink>> AtspiAccessibility::links(const Element& element) {
  const Held<AtspiHypertext> hypertext = hypertextOf(element);
  if (!hypertext) return std::nullopt;
  CallError count_error;
  const gint count = atspi_hypertext_get_n_links(hypertext.get(), count_error.out());
  if (count_error.failed() || count < 0) return std::nullopt;
  std::vector<HyperLink> found;
  for (gint i = 0; i < count; ++i) {
    CallError error;
    AtspiHyperlink* link = atspi_hypertext_get_link(hypertext.get(), i, error.out());
    if (error.failed() || link == nullptr) {
      if (link != nullptr) g_object_unref(link);
      return std::nullopt;
    }
    CallError start_error;
    CallError end_error;
    CallError object_error;
    const gint start = atspi_hyperlink_get_start_index(link, start_error.out());
    const gint end = atspi_hyperlink_get_end_index(link, end_error.out());
    Element object = adopt(atspi_hyperlink_get_object(link, 0, object_error.out()));
    g_object_unref(link);
    if (start_error.failed() || end_error.failed() || object_error.failed()) return std::nullopt;
    found.push_back(HyperLink{TextSpan{start, end}, std::move(object)});
  }
  return found;
}

std::optional<int> AtspiAccessibility::linkIndexAt(const Element& element, int offset) {
  const Held<AtspiHypertext> hypertext = hypertextOf(element);
  if (!hypertext) return std::nullopt;
  CallError error;
  const gint index = atspi_hypertext_get_link_index(hypertext.get(), offset, error.out());
  if (error.failed()) return std::nullopt;
  return index;
}

bool AtspiAccessibility::grabFocus(const Element& element) {
  AtspiAccessible* accessible = raw(element);
  if (accessible == nullptr) return false;
  Held<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
  if (!component) return false;
  CallError error;
  const gboolean done = atspi_component_grab_focus(component.get(), error.out());
  return done && !error.failed();
}

std::optional<std::vector<Element>> AtspiAccessibility::matchFocused(const Element& root) {
  AtspiAccessible* accessible = raw(root);
  if (accessible == nullptr) return std::nullopt;
  Held<AtspiCollection> collection(atspi_accessible_get_collection_iface(accessible));
  if (!collection) return std::nullopt;
  AtspiStateSet* focused = atspi_state_set_new(nullptr);
  atspi_state_set_add(focused, ATSPI_STATE_FOCUSED);
  AtspiMatchRule* rule = atspi_match_rule_new(focused, ATSPI_Collection_MATCH_ALL, nullptr,
                                              ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                              nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
  g_object_unref(focused);
  CallError error;
  GArray* matches = atspi_collection_get_matches(collection.get(), rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 8,
                                                 TRUE, error.out());
  g_object_unref(rule);
  if (error.failed() || matches == nullptr) {
    if (matches != nullptr) g_array_free(matches, TRUE);
    return std::nullopt;
  }
  std::vector<Element> found;
  for (guint i = 0; i < matches->len; ++i) {
    // The array holds the references.
    found.push_back(adopt(g_array_index(matches, AtspiAccessible*, i)));
  }
  g_array_free(matches, TRUE);
  return found;
}

Subscription AtspiAccessibility::onFocus(std::function<void(const Element&)> listener) {
  state_->ensureListening({"object:state-changed:focused"});
  const int id = state_->next_listener++;
  state_->focus_listeners[id] = std::move(listener);
  return Subscription([state = state_, id] {
    state->focus_listeners.erase(id);
    if (state->focus_listeners.empty()) state->stopListening({"object:state-changed:focused"});
  });
}

Subscription AtspiAccessibility::onTextChanged(std::function<void(const Element&, const TextChange&)> listener) {
  state_->ensureListening({"object:text-changed:insert", "object:text-changed:delete"});
  const int id = state_->next_listener++;
  state_->text_listeners[id] = std::move(listener);
  return Subscription([state = state_, id] {
    state->text_listeners.erase(id);
    if (state->text_listeners.empty()) state->stopListening({"object:text-changed:insert", "object:text-changed:delete"});
  });
}

Subscription AtspiAccessibility::onCaretMoved(std::function<void(const Element&, int offset)> listener) {
  state_->ensureListening({"object:text-caret-moved"});
  const int id = state_->next_listener++;
  state_->caret_listeners[id] = std::move(listener);
  return Subscription([state = state_, id] {
    state->caret_listeners.erase(id);
    if (state->caret_listeners.empty()) state->stopListening({"object:text-caret-moved"});
  });
}

bool AtspiAccessibility::scrollSubstringTo(const Element& element, TextSpan span) {
  const Held<AtspiText> text = textOf(element);
  if (!text) return false;
  CallError error;
  const gboolean done =
      atspi_text_scroll_substring_to(text.get(), span.start, span.end, ATSPI_SCROLL_ANYWHERE, error.out());
  return done && !error.failed();
}

}  // namespace runner::text_automation
