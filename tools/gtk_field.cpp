// gtk_field: a GTK 3 window with a one-line entry and a multi-line text
// view, the target the text automation's desktop tests type into and read.
//
//   gtk_field --title T [--entry B64] [--view B64] [--focus entry|view]
//             [--class NAME] [--view-font-px N] [--change-log PATH]
//             [--view-read-only 1] [--busy-ms N]
//
// --class sets the window's WM_CLASS class (a stand-in for another
// program's window); --view-font-px the text view's font size;
// --change-log appends a line "<microseconds since the epoch> entry|view
// <b64>" to PATH at each change of a field, with its whole text, as the
// field's own program sees it change; --view-read-only 1 makes the text
// view not editable (it still shows its text and takes the focus);
// --busy-ms N makes the program answer as one a loaded machine runs only now
// and then: for 2 s after each Return typed into the text view its main loop
// is held N ms at a time with a moment between, so that each call another
// program makes to it (an accessibility read) waits up to N ms while the
// keys it took are already in the view.
// The text view keeps an undo of its own on Ctrl+Z (GTK 3's has none): each
// change is one step, or each user action when the change comes inside one;
// an undo puts the text back and the caret after what it put back.
// Texts are base64 (UTF-8) on the command line and on the pipes. Once the
// window is mapped it prints "ready pid=<pid>". Commands on standard input,
// one a line, each answered with one line:
//   get entry|view          -> entry:<b64> | view:<b64>
//   set entry|view <b64>    -> set:entry | set:view
//   focus entry|view        -> focused:entry | focused:view
//   select entry|view S E   -> selected:<which>  (characters)
//   caret entry|view        -> caret:<which>:<offset>
//   selection entry|view    -> selection:<which>:S E  (characters; S == E: the caret)
//   present                 -> presented
//   holder                  -> holder:entry | holder:view | holder:none
//                              (which field has the keyboard focus)
//   unfocus                 -> unfocused  (the window keeps no field focused)
//   own-clipboard <b64>     -> owned  (the CLIPBOARD selection holds the text)
//   clipboard               -> clipboard:<b64>  (its text; empty when none)
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

GtkWidget* g_window = nullptr;
GtkWidget* g_entry = nullptr;
GtkWidget* g_view = nullptr;
FILE* g_change_log = nullptr;

// The view's undo: its whole text before each step.
std::vector<std::string> g_undo;
int g_user_action_depth = 0;
bool g_user_action_noted = false;
bool g_undoing = false;

std::string decode(const std::string& b64) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(b64.c_str(), &length);
  std::string text(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return text;
}

void answer(const std::string& tag, const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::printf("%s:%s\n", tag.c_str(), encoded);
  std::fflush(stdout);
  g_free(encoded);
}

void line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

GtkTextBuffer* buffer() { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_view)); }

std::string viewText();

void logChange(const char* which, const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::fprintf(g_change_log, "%lld %s %s\n", static_cast<long long>(g_get_real_time()), which, encoded);
  std::fflush(g_change_log);
  g_free(encoded);
}

void onViewChanged(GtkTextBuffer*, gpointer) { logChange("view", viewText()); }

// Runs before the buffer changes: the text as it was is the step's undo.
void noteUndoStep() {
  if (g_undoing || (g_user_action_depth > 0 && g_user_action_noted)) return;
  g_undo.push_back(viewText());
  g_user_action_noted = g_user_action_depth > 0;
}

void onViewInsert(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer) { noteUndoStep(); }
void onViewDelete(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer) { noteUndoStep(); }
void onBeginUserAction(GtkTextBuffer*, gpointer) {
  if (g_user_action_depth++ == 0) g_user_action_noted = false;
}
void onEndUserAction(GtkTextBuffer*, gpointer) {
  if (g_user_action_depth > 0) --g_user_action_depth;
}

// The last step undone: the text as it was, the caret after the part that
// came back (where the two texts stop agreeing from their ends).
void undo() {
  if (g_undo.empty()) return;
  const std::string before = g_undo.back();
  g_undo.pop_back();
  const std::string now = viewText();
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < now.size() && before[prefix] == now[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < now.size() - prefix &&
         before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
    ++suffix;
  }
  g_undoing = true;
  gtk_text_buffer_set_text(buffer(), before.c_str(), static_cast<gint>(before.size()));
  g_undoing = false;
  const glong caret = g_utf8_pointer_to_offset(before.c_str(), before.c_str() + (before.size() - suffix));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer(), &at, static_cast<gint>(caret));
  gtk_text_buffer_place_cursor(buffer(), &at);
}

int g_busy_ms = 0;
gint64 g_busy_until = 0;
guint g_busy_source = 0;

gboolean holdTheLoop(gpointer) {
  if (g_get_monotonic_time() >= g_busy_until) {
    g_busy_source = 0;
    return G_SOURCE_REMOVE;
  }
  g_usleep(static_cast<gulong>(g_busy_ms) * 1000);
  return G_SOURCE_CONTINUE;
}

void becomeBusy() {
  g_busy_until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  if (g_busy_source == 0) g_busy_source = g_timeout_add(1, holdTheLoop, nullptr);
}

gboolean onViewKey(GtkWidget*, GdkEventKey* event, gpointer) {
  if (g_busy_ms > 0 && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)) becomeBusy();
  const bool control = (event->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
  if (!control || (event->keyval != GDK_KEY_z && event->keyval != GDK_KEY_Z)) return FALSE;
  undo();
  return TRUE;
}

void onEntryChanged(GtkEditable*, gpointer) { logChange("entry", gtk_entry_get_text(GTK_ENTRY(g_entry))); }

std::string viewText() {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer(), &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer(), &start, &end, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

void run(const std::string& command) {
  std::istringstream in(command);
  std::string verb;
  std::string which;
  in >> verb >> which;
  const bool entry = which == "entry";
  if (verb == "get") {
    answer(which, entry ? std::string(gtk_entry_get_text(GTK_ENTRY(g_entry))) : viewText());
  } else if (verb == "set") {
    std::string b64;
    in >> b64;
    const std::string text = decode(b64);
    if (entry) {
      gtk_entry_set_text(GTK_ENTRY(g_entry), text.c_str());
    } else {
      // One undo step, as a paste over everything would be.
      gtk_text_buffer_begin_user_action(buffer());
      gtk_text_buffer_set_text(buffer(), text.c_str(), static_cast<gint>(text.size()));
      gtk_text_buffer_end_user_action(buffer());
    }
    line("set:" + which);
  } else if (verb == "focus") {
    gtk_window_present(GTK_WINDOW(g_window));
    gtk_widget_grab_focus(entry ? g_entry : g_view);
    line("focused:" + which);
  } else if (verb == "select") {
    int start = 0;
    int end = 0;
    in >> start >> end;
    if (entry) {
      gtk_editable_select_region(GTK_EDITABLE(g_entry), start, end);
    } else {
      GtkTextIter from;
      GtkTextIter to;
      gtk_text_buffer_get_iter_at_offset(buffer(), &from, start);
      gtk_text_buffer_get_iter_at_offset(buffer(), &to, end);
      // The caret at the end, as a selection made forward leaves it.
      gtk_text_buffer_select_range(buffer(), &to, &from);
    }
    line("selected:" + which);
  } else if (verb == "caret") {
    int offset = 0;
    if (entry) {
      offset = gtk_editable_get_position(GTK_EDITABLE(g_entry));
    } else {
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_mark(buffer(), &at, gtk_text_buffer_get_insert(buffer()));
      offset = gtk_text_iter_get_offset(&at);
    }
    line("caret:" + which + ":" + std::to_string(offset));
  } else if (verb == "selection") {
    int start = 0;
    int end = 0;
    if (entry) {
      gtk_editable_get_selection_bounds(GTK_EDITABLE(g_entry), &start, &end);
      if (start == end) start = end = gtk_editable_get_position(GTK_EDITABLE(g_entry));
    } else {
      GtkTextIter from;
      GtkTextIter to;
      gtk_text_buffer_get_selection_bounds(buffer(), &from, &to);
      start = gtk_text_iter_get_offset(&from);
      end = gtk_text_iter_get_offset(&to);
    }
    line("selection:" + which + ":" + std::to_string(start) + " " + std::to_string(end));
  } else if (verb == "present") {
    gtk_window_present(GTK_WINDOW(g_window));
    line("presented");
  } else if (verb == "unfocus") {
    gtk_window_set_focus(GTK_WINDOW(g_window), nullptr);
    line("unfocused");
  } else if (verb == "own-clipboard") {
    const std::string text = decode(which);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    line("owned");
  } else if (verb == "clipboard") {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    answer("clipboard", text != nullptr ? std::string(text) : std::string());
    g_free(text);
  } else if (verb == "holder") {
    line(std::string("holder:") + (gtk_widget_has_focus(g_entry)  ? "entry"
                                   : gtk_widget_has_focus(g_view) ? "view"
                                                                  : "none"));
  } else {
    line("unknown");
  }
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer) {
  if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 && (condition & G_IO_IN) == 0) {
    gtk_main_quit();
    return FALSE;
  }
  gchar* text = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF) {
    gtk_main_quit();
    return FALSE;
  }
  if (status == G_IO_STATUS_NORMAL && text != nullptr) {
    std::string command(text, length);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    run(command);
  }
  g_free(text);
  return TRUE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer) {
  line("ready pid=" + std::to_string(getpid()));
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::string title = "gtk_field";
  std::string entry_text;
  std::string view_text;
  std::string focus = "entry";
  std::string window_class;
  int view_font_px = 0;
  bool view_read_only = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--title") title = value;
    if (key == "--entry") entry_text = decode(value);
    if (key == "--view") view_text = decode(value);
    if (key == "--focus") focus = value;
    if (key == "--class") window_class = value;
    if (key == "--view-font-px") view_font_px = std::atoi(value.c_str());
    if (key == "--change-log") g_change_log = std::fopen(value.c_str(), "a");
    if (key == "--view-read-only") view_read_only = value == "1";
    if (key == "--busy-ms") g_busy_ms = std::atoi(value.c_str());
  }
  if (!window_class.empty()) gdk_set_program_class(window_class.c_str());

  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g_window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(g_window), 640, 400);
  g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(g_window, "map-event", G_CALLBACK(onMapped), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  g_entry = gtk_entry_new();
  gtk_widget_set_name(g_entry, "entry");
  atk_object_set_name(gtk_widget_get_accessible(g_entry), "Entry field");
  gtk_entry_set_text(GTK_ENTRY(g_entry), entry_text.c_str());
  g_view = gtk_text_view_new();
  atk_object_set_name(gtk_widget_get_accessible(g_view), "View field");
  gtk_text_buffer_set_text(buffer(), view_text.c_str(), static_cast<gint>(view_text.size()));
  if (view_read_only) gtk_text_view_set_editable(GTK_TEXT_VIEW(g_view), FALSE);
  if (view_font_px > 0) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = "textview { font-size: " + std::to_string(view_font_px) + "px; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(g_view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scroller), g_view);
  gtk_box_pack_start(GTK_BOX(box), g_entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(g_window), box);
  if (g_change_log != nullptr) {
    g_signal_connect(buffer(), "changed", G_CALLBACK(onViewChanged), nullptr);
    g_signal_connect(g_entry, "changed", G_CALLBACK(onEntryChanged), nullptr);
  }
  g_signal_connect(buffer(), "insert-text", G_CALLBACK(onViewInsert), nullptr);
  g_signal_connect(buffer(), "delete-range", G_CALLBACK(onViewDelete), nullptr);
  g_signal_connect(buffer(), "begin-user-action", G_CALLBACK(onBeginUserAction), nullptr);
  g_signal_connect(buffer(), "end-user-action", G_CALLBACK(onEndUserAction), nullptr);
  g_signal_connect(g_view, "key-press-event", G_CALLBACK(onViewKey), nullptr);
  gtk_widget_show_all(g_window);
  gtk_widget_grab_focus(focus == "view" ? g_view : g_entry);

  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
  gtk_main();
  g_io_channel_unref(input);
  if (g_change_log != nullptr) std::fclose(g_change_log);
  return 0;
}
