// Reads a text field of another program as an assistive technology reads
// it: over the accessibility bus, from the program's accessible tree. The
// program under test serves that bus from its GUI thread, so the read runs
// here, in a process of its own, and the program answers it while its event
// loop runs.
//
//   app_test_accessible_text_reader PID NAME [selection | extents OFFSET]
//   app_test_accessible_text_reader PID NAME text
//   app_test_accessible_text_reader PID NAME set TEXT
//   app_test_accessible_text_reader PID NAME press [WINDOW]
//   app_test_accessible_text_reader PID NAME focus [WINDOW]
//   app_test_accessible_text_reader PID NAME value [WINDOW]
//   app_test_accessible_text_reader PID --visible [WINDOW]
//   app_test_accessible_text_reader PID --all [WINDOW]
//
// Finds the program of process PID among those the bus's registry holds
// (waiting for it to register, at most kConnectBound), then the object of
// its tree whose accessible name is NAME and that has an editable text (a
// field, never the label beside it that says the same), and prints
// that text as UTF-8, nothing added, its paragraph separators as line
// breaks. With "selection", a first line comes before the text: the
// caret's offset and the first selection's start and end, in characters,
// separated by spaces (start and end are the caret's when nothing is
// selected). With "extents OFFSET", only the screen rectangle of the
// character at OFFSET is printed instead: "x y width height". With "text",
// the text of the first object named NAME that has a text interface,
// editable or not (a read-only text a screen reader reads through). With
// "--visible", every object of the tree that is not hidden (on the screen
// or scrolled out of view) is printed instead, one a line, depth first: its
// role's name, a tab, its screen rectangle ("x y width height"), a tab, the
// states a user is told of among its own (kToldStates, their names joined
// by ","), a tab and its name, whose line breaks are written as "\n" (a
// page's buttons found by their names, its texts read, a switch's or a
// filter's checked state); with WINDOW, only the program's window
// named WINDOW (the first shown, else the first) and what is in it. The two
// verbs act as a screen reader's user does: "set TEXT" writes TEXT as the
// field's whole text through its editable text (SetTextContents), and
// "press" takes the "Press" action of the first object named NAME that has
// one (a button; one not hidden before a hidden one), printing nothing;
// with WINDOW, of the first such object in the program's window named
// WINDOW ("" for one without a name, as the overlay's is). "focus" gives
// the keyboard to the first object named NAME that takes it, as a screen
// reader's user moves to a control: its "SetFocus" action, else its
// component's GrabFocus. "value" prints the current, the least and the
// largest value ("current minimum maximum") of the first object named NAME
// that is shown and has a value (a level bar, a slider), as a screen
// reader reads it.
// With "--all",
// every object of every window of the program (with WINDOW, of that window
// only), hidden or not, one a line: its role's name, a tab, its name, a tab
// and its text when it has a text interface (what a screen reader could
// read, shown or not).
// Exit status: 0 read or done, 1 not found, refused or the bus failed (the
// reason on standard error), 2 usage.
#include <algorithm>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kEditableText[] = "org.a11y.atspi.EditableText";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kValue[] = "org.a11y.atspi.Value";
// The state bit of an object whose text the user can change.
constexpr uint kStateEditable = 7;
// The state bit of an object not hidden (it may be scrolled out of view).
constexpr uint kStateVisible = 30;

// The states the listing names, by their bits (AT-SPI's state numbers).
struct ToldState {
  uint bit;
  const char* name;
};
constexpr ToldState kToldStates[] = {{4, "checked"},    {7, "editable"},   {8, "enabled"},   {9, "expandable"},
                                     {10, "expanded"},  {12, "focused"},   {16, "modal"},    {20, "pressed"},
                                     {23, "selected"},  {41, "checkable"}, {43, "read-only"}};
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
// A hang guard for the program's registration on the bus: it ends on the
// registration, so a slow start only takes longer. Under the test's own
// bound for the reader, so that the reason comes from here.
constexpr auto kConnectBound = 60s;
// Deeper than any window's tree: a guard against a tree that loops.
constexpr int kMaxDepth = 64;

struct Node {
  QString service;
  QString path;
};

// Ends a wait of the event loop at each announcement it hears.
class Announcements : public QObject {
  Q_OBJECT
 public:
  explicit Announcements(QEventLoop& loop) : loop_(loop) {}
 public slots:
  void heard() { loop_.quit(); }

 private:
  QEventLoop& loop_;
};

int fail(const std::string& reason) {
  std::fprintf(stderr, "accessible text reader: %s\n", reason.c_str());
  return 1;
}

std::optional<QDBusMessage> call(QDBusConnection& bus, const Node& node, const char* interface, const char* method,
                                 const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, QString::fromUtf8(interface),
                                                        QString::fromUtf8(method));
  message.setArguments(arguments);
  QDBusMessage reply = bus.call(message);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return reply;
}

std::optional<QVariant> property(QDBusConnection& bus, const Node& node, const char* interface, const char* name) {
  const auto reply = call(bus, node, "org.freedesktop.DBus.Properties", "Get",
                          {QString::fromUtf8(interface), QString::fromUtf8(name)});
  if (!reply) return std::nullopt;
  return reply->arguments().at(0).value<QDBusVariant>().variant();
}

std::vector<Node> children(QDBusConnection& bus, const Node& node) {
  std::vector<Node> out;
  const auto reply = call(bus, node, kAccessible, "GetChildren");
  if (!reply) return out;
  const QDBusArgument list = reply->arguments().at(0).value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString service;
    QDBusObjectPath path;
    list.beginStructure();
    list >> service >> path;
    list.endStructure();
    out.push_back({service, path.path()});
  }
  list.endArray();
  return out;
}

bool isTextField(QDBusConnection& bus, const Node& node) {
  const auto reply = call(bus, node, kAccessible, "GetInterfaces");
  if (!reply || !reply->arguments().at(0).toStringList().contains(QString::fromUtf8(kText))) return false;
  const auto state = call(bus, node, kAccessible, "GetState");
  if (!state) return false;
  const QList<uint> bits = qdbus_cast<QList<uint>>(state->arguments().at(0));
  return !bits.isEmpty() && (bits.at(0) & (1u << kStateEditable)) != 0;
}

// What a walk does at an object: stop there, go on below it, or leave out
// what lies below it.
enum class Step { stop, descend, skip };

// Depth first from the program's root, each object once, until `visit`
// stops the walk at one: that object.
std::optional<Node> walk(QDBusConnection& bus, const Node& root, const std::function<Step(const Node&, int)>& visit) {
  std::vector<std::pair<Node, int>> pending{{root, 0}};
  QSet<QString> seen;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    const QString key = node.service + node.path;
    if (seen.contains(key) || depth > kMaxDepth) continue;
    seen.insert(key);
    const Step step = visit(node, depth);
    if (step == Step::stop) return node;
    if (step == Step::skip) continue;
    std::vector<Node> below = children(bus, node);
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back({*it, depth + 1});
  }
  return std::nullopt;
}

bool hasTextInterface(QDBusConnection& bus, const Node& node) {
  const auto reply = call(bus, node, kAccessible, "GetInterfaces");
  return reply && reply->arguments().at(0).toStringList().contains(QString::fromUtf8(kText));
}

// The first object named `name` that is a text field (or, when `editable`
// is false, any object with a text interface). A password field has no
// name on the bus (Qt withholds it): its description names it.
std::optional<Node> findNamedText(QDBusConnection& bus, const Node& root, const QString& name, bool editable = true) {
  return walk(bus, root, [&](const Node& node, int) {
    std::optional<QVariant> named = property(bus, node, kAccessible, "Name");
    if (named && named->toString().isEmpty()) named = property(bus, node, kAccessible, "Description");
    if (!named || named->toString() != name) return Step::descend;
    return (editable ? isTextField(bus, node) : hasTextInterface(bus, node)) ? Step::stop : Step::descend;
  });
}

// The index of the action named `action` among the object's; none when it
// has no such action (or no action interface).
std::optional<int> actionIndex(QDBusConnection& bus, const Node& node, const QString& action) {
  const auto reply = call(bus, node, kAccessible, "GetInterfaces");
  if (!reply || !reply->arguments().at(0).toStringList().contains(QString::fromUtf8(kAction))) return std::nullopt;
  const auto count = property(bus, node, kAction, "NActions");
  for (int i = 0; count && i < count->toInt(); ++i) {
    const auto name = call(bus, node, kAction, "GetName", {i});
    if (name && name->arguments().at(0).toString().compare(action, Qt::CaseInsensitive) == 0) return i;
  }
  return std::nullopt;
}

// The object's state bits; empty when it gave none.
QList<uint> stateBits(QDBusConnection& bus, const Node& node) {
  const auto state = call(bus, node, kAccessible, "GetState");
  return state ? qdbus_cast<QList<uint>>(state->arguments().at(0)) : QList<uint>{};
}

bool isShown(QDBusConnection& bus, const Node& node) {
  const QList<uint> bits = stateBits(bus, node);
  return !bits.isEmpty() && (bits.at(0) & (1u << kStateVisible)) != 0;
}

// The first object named `name` that has the action `action`, with that
// action's index; with `shown_only`, only among the objects not hidden
// (what a user can reach: a hidden notice's button of the same name is
// not the one on the screen).
std::optional<std::pair<Node, int>> findNamedAction(QDBusConnection& bus, const Node& root, const QString& name,
                                                    const QString& action, bool shown_only) {
  std::optional<int> index;
  const std::optional<Node> found = walk(bus, root, [&](const Node& node, int depth) {
    if (shown_only && depth > 0 && !isShown(bus, node)) return Step::skip;
    const auto named = property(bus, node, kAccessible, "Name");
    if (!named || named->toString() != name) return Step::descend;
    index = actionIndex(bus, node, action);
    return index ? Step::stop : Step::descend;
  });
  if (!found || !index) return std::nullopt;
  return std::make_pair(*found, *index);
}

// The first child of `parent` named `name` that is not hidden, or else the
// first of that name (a program's windows are its children; a hidden one
// may have no name either).
std::optional<Node> namedChild(QDBusConnection& bus, const Node& parent, const QString& name) {
  std::optional<Node> hidden;
  for (const Node& child : children(bus, parent)) {
    const auto named = property(bus, child, kAccessible, "Name");
    if (!named || named->toString() != name) continue;
    if (isShown(bus, child)) return child;
    if (!hidden) hidden = child;
  }
  return hidden;
}

// Each object not hidden as a line of its role, rectangle on the screen
// and name.
void printVisible(QDBusConnection& bus, const Node& root) {
  walk(bus, root, [&](const Node& node, int depth) {
    const QList<uint> bits = stateBits(bus, node);
    if (depth > 0 && (bits.isEmpty() || (bits.at(0) & (1u << kStateVisible)) == 0)) return Step::skip;
    const auto role = call(bus, node, kAccessible, "GetRoleName");
    const auto named = property(bus, node, kAccessible, "Name");
    // Screen coordinates (ATSPI_COORD_TYPE_SCREEN).
    const auto box = call(bus, node, kComponent, "GetExtents", {QVariant::fromValue(uint{0})});
    int x = 0, y = 0, width = 0, height = 0;
    if (box) {
      const QDBusArgument rect = box->arguments().at(0).value<QDBusArgument>();
      rect.beginStructure();
      rect >> x >> y >> width >> height;
      rect.endStructure();
    }
    QString name = named ? named->toString() : QString();
    name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QStringList told;
    for (const ToldState& state : kToldStates) {
      const int word = static_cast<int>(state.bit / 32);
      if (bits.size() > word && (bits.at(word) & (1u << (state.bit % 32))) != 0) told.append(state.name);
    }
    const QByteArray line = ((role ? role->arguments().at(0).toString() : QStringLiteral("?")) +
                             QStringLiteral("\t%1 %2 %3 %4\t").arg(x).arg(y).arg(width).arg(height) +
                             told.join(QLatin1Char(',')) + QLatin1Char('\t') + name + "\n")
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    return Step::descend;
  });
}

// Every object, hidden or not, as a line of its role, its name and, for an
// object with a text interface, its text: all that a screen reader can
// read of the tree, on the screen or not.
void printAll(QDBusConnection& bus, const Node& root) {
  walk(bus, root, [&](const Node& node, int) {
    const auto role = call(bus, node, kAccessible, "GetRoleName");
    const auto named = property(bus, node, kAccessible, "Name");
    QString name = named ? named->toString() : QString();
    QString text;
    if (hasTextInterface(bus, node)) {
      const auto count = property(bus, node, kText, "CharacterCount");
      const auto got = count ? call(bus, node, kText, "GetText", {0, count->toInt()}) : std::nullopt;
      if (got) text = got->arguments().at(0).toString();
    }
    name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QByteArray line = ((role ? role->arguments().at(0).toString() : QStringLiteral("?")) + QLatin1Char('\t') +
                             name + QLatin1Char('\t') + text + "\n")
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    return Step::descend;
  });
}

// The program of process `pid` among those the registry holds: its root.
std::optional<Node> registeredProgram(QDBusConnection& bus, uint pid) {
  for (const Node& program : children(bus, {QString::fromUtf8(kRegistry), QString::fromUtf8(kRootPath)})) {
    const QDBusReply<uint> owner = bus.interface()->servicePid(program.service);
    if (owner.isValid() && owner.value() == pid) return program;
  }
  return std::nullopt;
}

// Waits for process `pid` to register with the registry, which it does
// once its tree is on the bus: the registry announces each program it
// takes in (ChildrenChanged on its root), and each announcement is looked
// at. The announcements are listened to before the first look, and the
// registry is looked at again at least every second, so that a program
// that registers while the subscription is still on its way is not missed.
std::optional<Node> waitForProgram(QDBusConnection& bus, uint pid) {
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  Announcements announcements(loop);
  bus.connect(QString::fromUtf8(kRegistry), QString::fromUtf8(kRootPath),
              QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("ChildrenChanged"), &announcements,
              SLOT(heard()));
  QElapsedTimer elapsed;
  elapsed.start();
  const qint64 bound = std::chrono::milliseconds(kConnectBound).count();
  constexpr qint64 kLookAgain = 1000;
  while (true) {
    if (auto found = registeredProgram(bus, pid)) return found;
    const qint64 left = bound - elapsed.elapsed();
    if (left <= 0) return std::nullopt;
    guard.start(static_cast<int>(std::min(left, kLookAgain)));
    loop.exec();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  bool isNumber = false;
  const bool withSelection = arguments.size() == 4 && arguments.at(3) == QStringLiteral("selection");
  const bool anyText = arguments.size() == 4 && arguments.at(3) == QStringLiteral("text");
  bool offsetIsNumber = false;
  const bool extents = arguments.size() == 5 && arguments.at(3) == QStringLiteral("extents");
  const int offset = extents ? arguments.at(4).toInt(&offsetIsNumber) : 0;
  const bool visible =
      (arguments.size() == 3 || arguments.size() == 4) && arguments.at(2) == QStringLiteral("--visible");
  const bool everything =
      (arguments.size() == 3 || arguments.size() == 4) && arguments.at(2) == QStringLiteral("--all");
  const bool setText = arguments.size() == 5 && arguments.at(3) == QStringLiteral("set");
  const bool press = (arguments.size() == 4 || arguments.size() == 5) && arguments.at(3) == QStringLiteral("press");
  const bool focus = (arguments.size() == 4 || arguments.size() == 5) && arguments.at(3) == QStringLiteral("focus");
  const bool value = (arguments.size() == 4 || arguments.size() == 5) && arguments.at(3) == QStringLiteral("value");
  const uint pid = arguments.size() == 3 || visible || everything || withSelection || anyText ||
                           (extents && offsetIsNumber) || setText || press || focus || value
                       ? arguments.at(1).toUInt(&isNumber)
                       : 0;
  if (!isNumber) {
    std::fprintf(stderr, "usage: app_test_accessible_text_reader PID NAME [selection | extents OFFSET]\n"
                         "       app_test_accessible_text_reader PID NAME text\n"
                         "       app_test_accessible_text_reader PID NAME set TEXT\n"
                         "       app_test_accessible_text_reader PID NAME press [WINDOW]\n"
                         "       app_test_accessible_text_reader PID NAME focus [WINDOW]\n"
                         "       app_test_accessible_text_reader PID NAME value [WINDOW]\n"
                         "       app_test_accessible_text_reader PID --visible [WINDOW]\n"
                         "       app_test_accessible_text_reader PID --all [WINDOW]\n");
    return 2;
  }
  const QString name = arguments.at(2);

  // The accessibility bus is a bus of its own; the session bus says where.
  QDBusConnection session = QDBusConnection::sessionBus();
  if (!session.isConnected()) return fail("no D-Bus session");
  const QDBusMessage address = session.call(
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
  if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
    return fail("no accessibility bus: " + address.errorMessage().toStdString());
  }
  QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().at(0).toString(), "accessibility");
  if (!bus.isConnected()) return fail("cannot connect to the accessibility bus");

  const std::optional<Node> program = waitForProgram(bus, pid);
  if (!program) return fail("process " + std::to_string(pid) + " did not register on the accessibility bus");
  if (everything) {
    Node scope = *program;
    if (arguments.size() == 4) {
      const std::optional<Node> window = namedChild(bus, *program, arguments.at(3));
      if (!window) return fail("the program has no window named \"" + arguments.at(3).toStdString() + "\"");
      scope = *window;
    }
    printAll(bus, scope);
    return 0;
  }
  if (visible) {
    Node scope = *program;
    if (arguments.size() == 4) {
      const std::optional<Node> window = namedChild(bus, *program, arguments.at(3));
      if (!window) return fail("the program has no window named \"" + arguments.at(3).toStdString() + "\"");
      scope = *window;
    }
    printVisible(bus, scope);
    return 0;
  }
  if (focus) {
    Node scope = *program;
    if (arguments.size() == 5) {
      const std::optional<Node> window = namedChild(bus, *program, arguments.at(4));
      if (!window) return fail("the program has no window named \"" + arguments.at(4).toStdString() + "\"");
      scope = *window;
    }
    if (auto target = findNamedAction(bus, scope, name, QStringLiteral("SetFocus"), true)) {
      const auto done = call(bus, target->first, kAction, "DoAction", {target->second});
      if (!done || !done->arguments().at(0).toBool()) return fail("the focus was refused");
      return 0;
    }
    const std::optional<Node> named = walk(bus, scope, [&](const Node& node, int depth) {
      if (depth > 0 && !isShown(bus, node)) return Step::skip;
      const auto called = property(bus, node, kAccessible, "Name");
      return called && called->toString() == name ? Step::stop : Step::descend;
    });
    if (!named) return fail("nothing named \"" + name.toStdString() + "\" is shown");
    const auto done = call(bus, *named, kComponent, "GrabFocus");
    if (!done || !done->arguments().at(0).toBool()) return fail("the focus was refused");
    return 0;
  }
  if (value) {
    Node scope = *program;
    if (arguments.size() == 5) {
      const std::optional<Node> window = namedChild(bus, *program, arguments.at(4));
      if (!window) return fail("the program has no window named \"" + arguments.at(4).toStdString() + "\"");
      scope = *window;
    }
    const std::optional<Node> valued = walk(bus, scope, [&](const Node& node, int depth) {
      if (depth > 0 && !isShown(bus, node)) return Step::skip;
      const auto called = property(bus, node, kAccessible, "Name");
      if (!called || called->toString() != name) return Step::descend;
      const auto reply = call(bus, node, kAccessible, "GetInterfaces");
      return reply && reply->arguments().at(0).toStringList().contains(QString::fromUtf8(kValue)) ? Step::stop
                                                                                                 : Step::descend;
    });
    if (!valued) return fail("nothing named \"" + name.toStdString() + "\" is shown with a value");
    const auto current = property(bus, *valued, kValue, "CurrentValue");
    const auto least = property(bus, *valued, kValue, "MinimumValue");
    const auto largest = property(bus, *valued, kValue, "MaximumValue");
    if (!current || !least || !largest) return fail("the object did not give its value");
    std::printf("%g %g %g\n", current->toDouble(), least->toDouble(), largest->toDouble());
    return 0;
  }
  if (press) {
    Node scope = *program;
    if (arguments.size() == 5) {
      const std::optional<Node> window = namedChild(bus, *program, arguments.at(4));
      if (!window) return fail("the program has no window named \"" + arguments.at(4).toStdString() + "\"");
      scope = *window;
    }
    // What the screen shows first; a hidden object only when nothing shown
    // has the name.
    auto target = findNamedAction(bus, scope, name, QStringLiteral("Press"), true);
    if (!target) target = findNamedAction(bus, scope, name, QStringLiteral("Press"), false);
    if (!target) return fail("nothing named \"" + name.toStdString() + "\" can be pressed");
    const auto done = call(bus, target->first, kAction, "DoAction", {target->second});
    if (!done || !done->arguments().at(0).toBool()) return fail("the press was refused");
    return 0;
  }
  const std::optional<Node> field = findNamedText(bus, *program, name, !anyText);
  if (!field) return fail("no text " + std::string(anyText ? "" : "field ") + "named \"" + name.toStdString() + "\"");
  if (setText) {
    const auto done = call(bus, *field, kEditableText, "SetTextContents", {arguments.at(4)});
    if (!done || !done->arguments().at(0).toBool()) return fail("the field did not take the text");
    return 0;
  }
  if (extents) {
    // Screen coordinates (ATSPI_COORD_TYPE_SCREEN).
    const auto box = call(bus, *field, kText, "GetCharacterExtents", {offset, QVariant::fromValue(uint{0})});
    if (!box || box->arguments().size() < 4) return fail("the text object did not give the character's extents");
    std::printf("%d %d %d %d\n", box->arguments().at(0).toInt(), box->arguments().at(1).toInt(),
                box->arguments().at(2).toInt(), box->arguments().at(3).toInt());
    return 0;
  }
  const auto count = property(bus, *field, kText, "CharacterCount");
  if (!count) return fail("the text object has no character count");
  const auto text = call(bus, *field, kText, "GetText", {0, count->toInt()});
  if (!text) return fail("the text object did not give its text");
  if (withSelection) {
    const auto caret = property(bus, *field, kText, "CaretOffset");
    if (!caret) return fail("the text object has no caret offset");
    int start = caret->toInt();
    int end = start;
    const auto selections = call(bus, *field, kText, "GetNSelections");
    if (!selections) return fail("the text object did not give its selections");
    if (selections->arguments().at(0).toInt() > 0) {
      const auto first = call(bus, *field, kText, "GetSelection", {0});
      if (!first || first->arguments().size() < 2) return fail("the text object did not give its selection");
      start = first->arguments().at(0).toInt();
      end = first->arguments().at(1).toInt();
    }
    std::printf("%d %d %d\n", caret->toInt(), start, end);
  }
  // A Qt text document gives each break between its blocks as a paragraph
  // separator, where its plain text (and a screen reader) has a line
  // break; the document keeps no other kind of break, so nothing is lost.
  QString read = text->arguments().at(0).toString();
  read.replace(QChar(0x2029), QLatin1Char('\n'));
  const QByteArray utf8 = read.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
  return 0;
}

#include "accessible_text_reader.moc"
