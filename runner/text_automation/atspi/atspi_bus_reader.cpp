#include "runner/text_automation/atspi/atspi_bus_reader.h"

// GIO's headers name a member "signals", which Qt's keyword macro (in the
// precompiled header) would rewrite; nothing here uses it.
#undef signals
#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "runner/text_automation/atspi/atspi_values.h"

namespace runner::text_automation {

namespace {

constexpr char kAccessible[] = ATSPI_DBUS_INTERFACE_ACCESSIBLE;
constexpr char kText[] = ATSPI_DBUS_INTERFACE_TEXT;
constexpr char kHypertext[] = ATSPI_DBUS_INTERFACE_HYPERTEXT;
constexpr char kHyperlink[] = ATSPI_DBUS_INTERFACE_HYPERLINK;
constexpr char kCollection[] = ATSPI_DBUS_INTERFACE_COLLECTION;
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// An element is its application's bus name and its object path.
struct BusRef final : ElementRef {
  BusRef(std::string bus, std::string path) : bus(std::move(bus)), path(std::move(path)) {}
  bool sameAs(const ElementRef& other) const override {
    const auto* ref = dynamic_cast<const BusRef*>(&other);
    return ref != nullptr && ref->bus == bus && ref->path == path;
  }
  std::string bus;
  std::string path;
};

const BusRef* refOf(const Element& element) {
  return element ? dynamic_cast<const BusRef*>(element.get()) : nullptr;
}

// A reply's value, released with it.
class Reply {
 public:
  Reply() = default;
  explicit Reply(GVariant* value) : value_(value) {}
  ~Reply() {
    if (value_ != nullptr) g_variant_unref(value_);
  }
  Reply(Reply&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  GVariant* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // Child `index` of the reply's tuple, with a reference of its own.
  Reply child(gsize index) const { return Reply(g_variant_get_child_value(value_, index)); }

 private:
  GVariant* value_ = nullptr;
};

// An "(so)" reference; empty for the null object.
Element elementOf(GVariant* reference) {
  const gchar* bus = nullptr;
  const gchar* path = nullptr;
  g_variant_get(reference, "(&s&o)", &bus, &path);
  if (bus == nullptr || path == nullptr || *bus == '\0' || g_strcmp0(path, ATSPI_DBUS_PATH_NULL) == 0) return {};
  return std::make_shared<BusRef>(bus, path);
}

std::vector<Element> elementsOf(GVariant* references) {
  std::vector<Element> found;
  GVariantIter iter;
  g_variant_iter_init(&iter, references);
  while (GVariant* reference = g_variant_iter_next_value(&iter)) {
    if (Element element = elementOf(reference)) found.push_back(std::move(element));
    g_variant_unref(reference);
  }
  return found;
}

bool hasState(const std::vector<guint32>& words, AtspiStateType state) {
  const auto bit = static_cast<std::size_t>(state);
  return bit / 32 < words.size() && (words[bit / 32] & (1u << (bit % 32))) != 0;
}

}  // namespace

struct AtspiBusConnection::State {
  std::chrono::milliseconds bound;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;

  ~State() {
    if (connection != nullptr) g_object_unref(connection);
    g_object_unref(cancellable);
  }

  int timeoutMs() const { return static_cast<int>(bound.count()); }

  // Where the desktop's accessibility bus is: the variable that names it,
  // else the bus launcher's answer on the session bus.
  std::string address() {
    if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != '\0') return given;
    // A connection of its own: the shared one ends the process when it
    // closes.
    gchar* session_address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
    if (session_address == nullptr) return {};
    GDBusConnection* session = g_dbus_connection_new_for_address_sync(
        session_address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, nullptr);
    g_free(session_address);
    if (session == nullptr) return {};
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs(), cancellable, nullptr);
    g_dbus_connection_close_sync(session, nullptr, nullptr);
    g_object_unref(session);
    if (reply == nullptr) return {};
    const gchar* found = nullptr;
    g_variant_get(reply, "(&s)", &found);
    std::string result = found != nullptr ? found : "";
    g_variant_unref(reply);
    return result;
  }

  Reply call(const std::string& bus, const std::string& path, const char* iface, const char* method,
             GVariant* arguments, const char* reply_type) {
    if (connection == nullptr || g_cancellable_is_cancelled(cancellable)) {
      if (arguments != nullptr) g_variant_unref(g_variant_ref_sink(arguments));
      return {};
    }
    return Reply(g_dbus_connection_call_sync(connection, bus.c_str(), path.c_str(), iface, method, arguments,
                                             G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs(),
                                             cancellable, nullptr));
  }

  // A property's value (the variant unwrapped).
  Reply property(const BusRef& ref, const char* iface, const char* name) {
    const Reply reply = call(ref.bus, ref.path, kProperties, "Get", g_variant_new("(ss)", iface, name), "(v)");
    if (!reply) return {};
    const Reply boxed = reply.child(0);
    return Reply(g_variant_get_variant(boxed.get()));
  }

  std::optional<int> intProperty(const BusRef& ref, const char* iface, const char* name) {
    const Reply value = property(ref, iface, name);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) return std::nullopt;
    return g_variant_get_int32(value.get());
  }

  std::optional<int> intCall(const BusRef& ref, const char* iface, const char* method, GVariant* arguments) {
    const Reply reply = call(ref.bus, ref.path, iface, method, arguments, "(i)");
    if (!reply) return std::nullopt;
    gint32 value = 0;
    g_variant_get(reply.get(), "(i)", &value);
    return value;
  }
};

AtspiBusConnection::AtspiBusConnection(std::chrono::milliseconds call_bound) : state_(std::make_unique<State>()) {
  state_->bound = call_bound;
}

AtspiBusConnection::~AtspiBusConnection() = default;

bool AtspiBusConnection::connect() {
  State& s = *state_;
  if (g_cancellable_is_cancelled(s.cancellable)) return false;
  if (s.connection != nullptr && !g_dbus_connection_is_closed(s.connection)) return true;
  if (s.connection != nullptr) {
    g_object_unref(s.connection);
    s.connection = nullptr;
  }
  const std::string address = s.address();
  if (address.empty()) return false;
  s.connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, s.cancellable, nullptr);
  if (s.connection != nullptr) g_dbus_connection_set_exit_on_close(s.connection, FALSE);
  return s.connection != nullptr;
}

void AtspiBusConnection::cancel() { g_cancellable_cancel(state_->cancellable); }

void AtspiBusConnection::resume() { g_cancellable_reset(state_->cancellable); }

AtspiBusAccessibility::AtspiBusAccessibility(AtspiBusConnection& connection) : connection_(connection) {}

void AtspiBusAccessibility::setCallTimeout(std::chrono::milliseconds bound) { connection_.state().bound = bound; }

bool AtspiBusAccessibility::reachable() {
  const AtspiBusConnection::State& s = connection_.state();
  return s.connection != nullptr && !g_dbus_connection_is_closed(s.connection);
}

std::vector<Element> AtspiBusAccessibility::applications() {
  const Reply reply =
      connection_.state().call(ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT, kAccessible, "GetChildren", nullptr,
                               "(a(so))");
  if (!reply) return {};
  const Reply list = reply.child(0);
  return elementsOf(list.get());
}

std::optional<Role> AtspiBusAccessibility::role(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const Reply reply = connection_.state().call(ref->bus, ref->path, kAccessible, "GetRole", nullptr, "(u)");
  if (!reply) return std::nullopt;
  guint32 role = 0;
  g_variant_get(reply.get(), "(u)", &role);
  return RoleOfAtspi(static_cast<AtspiRole>(role));
}

std::optional<StateSet> AtspiBusAccessibility::states(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const Reply reply = connection_.state().call(ref->bus, ref->path, kAccessible, "GetState", nullptr, "(au)");
  if (!reply) return std::nullopt;
  std::vector<guint32> words;
  const Reply list = reply.child(0);
  gsize count = 0;
  const auto* data = static_cast<const guint32*>(g_variant_get_fixed_array(list.get(), &count, sizeof(guint32)));
  words.assign(data, data + count);
  // A defunct element (its program gone) is unknown, not a field.
  if (hasState(words, ATSPI_STATE_DEFUNCT)) return std::nullopt;
  StateSet states;
  states.focused = hasState(words, ATSPI_STATE_FOCUSED);
  states.editable = hasState(words, ATSPI_STATE_EDITABLE);
  states.multi_line = hasState(words, ATSPI_STATE_MULTI_LINE);
  states.single_line = hasState(words, ATSPI_STATE_SINGLE_LINE);
  states.focusable = hasState(words, ATSPI_STATE_FOCUSABLE);
  states.is_protected = role(element) == Role::PasswordText;
  return states;
}

Interfaces AtspiBusAccessibility::interfaces(const Element& element) {
  Interfaces found;
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return found;
  const Reply reply = connection_.state().call(ref->bus, ref->path, kAccessible, "GetInterfaces", nullptr, "(as)");
  if (!reply) return found;
  const Reply list = reply.child(0);
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) {
    const std::string_view iface = name;
    found.text = found.text || iface == ATSPI_DBUS_INTERFACE_TEXT;
    found.editable_text = found.editable_text || iface == ATSPI_DBUS_INTERFACE_EDITABLE_TEXT;
    found.hypertext = found.hypertext || iface == ATSPI_DBUS_INTERFACE_HYPERTEXT;
    found.component = found.component || iface == ATSPI_DBUS_INTERFACE_COMPONENT;
    found.collection = found.collection || iface == ATSPI_DBUS_INTERFACE_COLLECTION;
  }
  return found;
}

std::optional<std::map<std::string, std::string>> AtspiBusAccessibility::attributes(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const Reply reply =
      connection_.state().call(ref->bus, ref->path, kAccessible, "GetAttributes", nullptr, "(a{ss})");
  if (!reply) return std::nullopt;
  std::map<std::string, std::string> values;
  const Reply table = reply.child(0);
  GVariantIter iter;
  g_variant_iter_init(&iter, table.get());
  const gchar* key = nullptr;
  const gchar* value = nullptr;
  while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) values[CleanUtf8(key)] = CleanUtf8(value);
  return values;
}

std::optional<int> AtspiBusAccessibility::processId(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const Reply reply =
      connection_.state().call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", g_variant_new("(s)", ref->bus.c_str()), "(u)");
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  if (pid == 0) return std::nullopt;
  return static_cast<int>(pid);
}

Element AtspiBusAccessibility::parent(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return {};
  const Reply value = connection_.state().property(*ref, kAccessible, "Parent");
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) return {};
  return elementOf(value.get());
}

std::optional<int> AtspiBusAccessibility::childCount(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const std::optional<int> count = connection_.state().intProperty(*ref, kAccessible, "ChildCount");
  if (!count || *count < 0) return std::nullopt;
  return count;
}

Element AtspiBusAccessibility::childAt(const Element& element, int index) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return {};
  const Reply reply = connection_.state().call(ref->bus, ref->path, kAccessible, "GetChildAtIndex",
                                               g_variant_new("(i)", index), "((so))");
  if (!reply) return {};
  const Reply child = reply.child(0);
  return elementOf(child.get());
}

std::optional<std::string> AtspiBusAccessibility::text(const Element& element, int start, int end) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const Reply reply =
      connection_.state().call(ref->bus, ref->path, kText, "GetText", g_variant_new("(ii)", start, end), "(s)");
  if (!reply) return std::nullopt;
  const gchar* read = nullptr;
  g_variant_get(reply.get(), "(&s)", &read);
  return CleanUtf8(read);
}

std::optional<int> AtspiBusAccessibility::caretOffset(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  const std::optional<int> offset = connection_.state().intProperty(*ref, kText, "CaretOffset");
  if (!offset || *offset < 0) return std::nullopt;
  return offset;
}

std::optional<std::vector<TextSpan>> AtspiBusAccessibility::selections(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  AtspiBusConnection::State& s = connection_.state();
  const std::optional<int> count = s.intCall(*ref, kText, "GetNSelections", nullptr);
  if (!count || *count < 0) return std::nullopt;
  std::vector<TextSpan> spans;
  for (int i = 0; i < *count; ++i) {
    const Reply reply = s.call(ref->bus, ref->path, kText, "GetSelection", g_variant_new("(i)", i), "(ii)");
    if (!reply) return std::nullopt;
    TextSpan span;
    g_variant_get(reply.get(), "(ii)", &span.start, &span.end);
    spans.push_back(span);
  }
  return spans;
}

std::optional<std::vector<HyperLink>> AtspiBusAccessibility::links(const Element& element) {
  const BusRef* ref = refOf(element);
  if (ref == nullptr) return std::nullopt;
  AtspiBusConnection::State& s = connection_.state();
  const std::optional<int> count = s.intCall(*ref, kHypertext, "GetNLinks", nullptr);
  if (!count || *count < 0) return std::nullopt;
  std::vector<HyperLink> found;
  for (int i = 0; i < *count; ++i) {
    const Reply reply = s.call(ref->bus, ref->path, kHypertext, "GetLink", g_variant_new("(i)", i), "((so))");
    if (!reply) return std::nullopt;
    const Reply reference = reply.child(0);
    const Element link = elementOf(reference.get());
    const BusRef* link_ref = refOf(link);
    if (link_ref == nullptr) return std::nullopt;
    const std::optional<int> start = s.intProperty(*link_ref, kHyperlink, "StartIndex");
    const std::optional<int> end = s.intProperty(*link_ref, kHyperlink, "EndIndex");
    const Reply object =
        s.call(link_ref->bus, link_ref->path, kHyperlink, "GetObject", g_variant_new("(i)", 0), "((so))");
    if (!start || !end || !object) return std::nullopt;
    const Reply object_reference = object.child(0);
    found.push_back(HyperLink{TextSpan{*start, *end}, elementOf(object_reference.get())});
  }
  return found;
}

std::optional<std::vector<Element>> AtspiBusAccessibility::matchFocused(const Element& root) {
  const BusRef* ref = refOf(root);
  if (ref == nullptr) return std::nullopt;
  // The focused state, all of it; no attribute, role or interface asked.
  GVariantBuilder states;
  g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&states, "i", static_cast<gint32>(1u << ATSPI_STATE_FOCUSED));
  g_variant_builder_add(&states, "i", 0);
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder roles;
  g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < 4; ++i) g_variant_builder_add(&roles, "i", 0);
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &states, static_cast<gint32>(ATSPI_Collection_MATCH_ALL),
                                 &attributes, static_cast<gint32>(ATSPI_Collection_MATCH_NONE), &roles,
                                 static_cast<gint32>(ATSPI_Collection_MATCH_NONE), &interfaces,
                                 static_cast<gint32>(ATSPI_Collection_MATCH_NONE), FALSE);
  const Reply reply = connection_.state().call(
      ref->bus, ref->path, kCollection, "GetMatches",
      g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, static_cast<guint32>(ATSPI_Collection_SORT_ORDER_CANONICAL),
                    gint32{8}, TRUE),
      "(a(so))");
  if (!reply) return std::nullopt;
  const Reply list = reply.child(0);
  return elementsOf(list.get());
}

}  // namespace runner::text_automation
