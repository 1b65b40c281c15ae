#include "runner/tests/support/desktop_run_own_fields.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

namespace {

// The view's text with two bracket placeholders, the first one's span.
constexpr const char* kPlaceholderText = "Knee: [side] pain, [grade] effusion.";
constexpr std::pair<int, int> kFirstPlaceholder{6, 12};
// The words of the short passage the search field must show.
constexpr const char* kDictatedWords = "heart rate";

bool clickAt(OwnFieldRunParts& parts, const QPoint& at) {
  return parts.pointer.moveTo(parts.display.root(), at.x(), at.y()) && parts.pointer.click();
}
bool clickAt(OwnFieldRunParts& parts, const QRect& box) { return clickAt(parts, box.center()); }

std::string saved(OwnFieldRunParts& parts, const QImage& picture, const std::string& name) {
  const std::filesystem::path path = parts.work / name;
  if (picture.isNull() || !picture.save(QString::fromStdString(path.string()))) return "(no picture)";
  return path.string();
}

}  // namespace

std::string tabIntoPlaceholdersReachedByAClick(OwnFieldRunParts& parts, GtkField& field) {
  constexpr int kTab = 0x09;
  if (!waitUntil([&] { return parts.said("[KeyboardHook] tabNavigationReady=true"); }, kDesktopDeadline)) {
    return "the program never said it is ready for field navigation (no tabNavigationReady=true)";
  }
  if (!field.setText(GtkPart::View, kPlaceholderText) || !field.focus(GtkPart::Entry)) {
    return "gtk_field's view could not be given its placeholders, or its entry the focus";
  }
  const std::optional<Shown> view =
      resting(field.pid(), [](const std::vector<Shown>& tree) { return named(tree, "View field"); });
  // At the start of its first line: the caret before both placeholders.
  if (!view || !clickAt(parts, view->box.topLeft() + QPoint(2, 4))) {
    return "the click into gtk_field's view could not be made";
  }
  if (!waitUntil([&] { return field.focusedPart() == GtkPart::View; }, kDesktopDeadline)) {
    return "the click did not move the focus into the view";
  }
  const std::optional<std::pair<int, int>> caret = field.selection(GtkPart::View);
  parts.mark("clicked from the entry into the view, which holds " + std::string(kPlaceholderText) +
             ", caret at " + (caret ? std::to_string(caret->first) : std::string("?")));
  if (!waitUntil([&] { return parts.said("Auto-detected placeholders in the focused field"); }, kDesktopDeadline)) {
    return "the focus move into a field with placeholders did not turn Tab interception on";
  }
  parts.mark("the program turned Tab interception on for the view");
  if (const std::string pressed = parts.press_key(kTab, "Tab (in the view)"); !pressed.empty()) return pressed;
  std::optional<std::pair<int, int>> selection;
  if (!waitUntil(
          [&] {
            selection = field.selection(GtkPart::View);
            return selection == kFirstPlaceholder;
          },
          kDesktopDeadline)) {
    return "Tab did not select the first placeholder; the view's selection is " +
           (selection ? std::to_string(selection->first) + "-" + std::to_string(selection->second)
                      : std::string("unreadable"));
  }
  const std::optional<std::uint32_t> window = parts.display.findWindow(field.title());
  const std::string picture = saved(parts, window ? parts.display.grab(*window) : QImage(), "placeholder-focus.png");
  parts.mark("Tab selected \"[side]\" (" + picture + ")");
  if (field.text(GtkPart::View) != std::optional<std::string>(kPlaceholderText)) {
    return "the view's text changed: the Tab reached it as well";
  }
  if (!parts.said("[KeyboardHook] Field-nav key VK=0x09 (next) - intercepting for placeholder nav")) {
    return "the program did not say it took the Tab";
  }
  return {};
}

std::string dictateIntoTheDictionarySearch(OwnFieldRunParts& parts, const std::string& expected) {
  if (!TestDesktop::activateWindow(kProgramTitle)) return "the program's window took no focus";
  const std::int64_t pid = parts.program_pid();
  const std::optional<Shown> manage = resting(pid, [](const std::vector<Shown>& tree) -> std::optional<Shown> {
    for (const Shown& shown : tree) {
      if (shown.name.starts_with("Dictionary: Manage") && !shown.box.isEmpty()) return shown;
    }
    return std::nullopt;
  });
  if (!manage || !clickAt(parts, manage->box)) {
    printTree(visibleTree(pid));
    return "the home card's \"Manage\" could not be pressed";
  }
  parts.mark("\"" + manage->name + "\" pressed");
  // The page's search field: the first field below the add form's "Add".
  const std::optional<Shown> search = resting(pid, [](const std::vector<Shown>& tree) -> std::optional<Shown> {
    const std::optional<Shown> add = named(tree, "Add");
    if (!add) return std::nullopt;
    for (const Shown& text : ofRole(tree, "text")) {
      if (text.box.top() > add->box.bottom()) return text;
    }
    return std::nullopt;
  });
  if (!search || !clickAt(parts, search->box)) {
    printTree(visibleTree(pid));
    return "the dictionary page's search field could not be clicked";
  }
  parts.mark("clicked into the dictionary search field");
  if (const std::string failed = parts.dictate(); !failed.empty()) return failed;
  std::pair<QImage, std::string> shown;
  if (!waitUntil(
          [&] {
            shown = parts.screen_text();
            return shown.second.find(kDictatedWords) != std::string::npos;
          },
          kDesktopDeadline)) {
    saved(parts, shown.first, "own-field-search.png");
    return "the dictation did not show in the search field; the window reads: " + shown.second;
  }
  const std::string picture = saved(parts, shown.first, "own-field-search.png");
  parts.mark("the search field shows the dictation (" + picture + "); expected " + expected);
  return {};
}

std::string nothingOfTheOwnFieldWatched(const std::vector<std::string>& edit_observation_batches,
                                        const std::vector<std::string>& classify_requests) {
  if (!edit_observation_batches.empty()) {
    return std::to_string(edit_observation_batches.size()) +
           " edit-observation batch(es) reached the proxy after a dictation into the program's own field; the "
           "first: " + edit_observation_batches.front();
  }
  if (!classify_requests.empty()) {
    return "passive learning classified an edit of the program's own field: " + classify_requests.front();
  }
  return {};
}

}  // namespace runner::testing
