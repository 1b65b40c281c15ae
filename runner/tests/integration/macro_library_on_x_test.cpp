// The macro library as a user works it, end to end: the program signed in
// against the development proxy (OVELIN_BACKEND_BASE_URL) in a D-Bus
// session and unlocked keyring of the test's own, the pointer and the keys
// through XTest. From the home card's "Manage" the library opens; "Create
// Macro" opens the editor panel, where a trigger and "Exam: /dro" are
// typed, the palette's Dropdown is chosen and its options "left" and
// "right" are added; the save must reach the server as "Exam: {{blank1}}"
// with its dropdown, the library must list it, also after a restart (whose
// warm-up empties the cache, so the list is the server's), and an edit of
// it must go out as a PATCH of that macro. The library shows in the settings
// area's frame: its places are those of the page at full width, moved to
// where the frame's layout puts the page. The content of the test
// account's "Knee exam", copied in its panel and pasted after a new macro's
// dropdown of the same options, brings its dropdown along as a second
// placeholder of the new macro.
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/settings_shell_rules.h"
#include "base/json.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/window_pictures.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace {

using runner::testing::distinctColours;
using runner::testing::HostProgram;
using runner::testing::samePicture;
using runner::testing::SignInBackend;
using runner::testing::SignInPage;
using runner::testing::startBuiltProgram;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::waitUntil;
using runner::testing::WindowPictures;
using runner::testing::XDisplay;
using runner::testing::XKeyboard;
using runner::testing::XPointer;

const std::string kTitle = runner::testing::kProgramTitle;
const std::string kSectionsPath = "/v1/tarvik/macros/macros_by_section";
const std::string kCreatePath = "/v1/tarvik/macros/create_and_link_macro";
// The new macro's spoken trigger: no macro of the account holds its words.
const std::string kTrigger = "ankle exam";

// In the 1280 x 720 window. The home page between the top bar and the
// dictation panel, and its macros card's "Manage".
const QRect kHomeContent(0, 56, 1260, 592);
const QPoint kManage(1090, 169);
// The settings branch between the top bar and the dictation panel, where
// the frame lies.
const QRect kSettingsArea(0, 56, 1280, 592);
// Where the library's page lies in the window.
const QRect kLibraryPage =
    app::settingsContentBox(kSettingsArea.size(), "/settings/macros").translated(kSettingsArea.topLeft());
// A place of the library page filling the settings branch, at the same
// distances from the edges of the page where it lies: from its left and
// top, and for a box also from its right and bottom.
QPoint onLibrary(const QPoint& full) { return full - kSettingsArea.topLeft() + kLibraryPage.topLeft(); }
QRect onLibrary(const QRect& full) {
  return QRect(onLibrary(full.topLeft()),
               full.bottomRight() - kSettingsArea.bottomRight() + kLibraryPage.bottomRight());
}
// The library: its search field, "Create Macro" (at the page's right) and
// the list below them, and the list's first row.
const QPoint kSearch = onLibrary(QPoint(180, 141));
const QPoint kCreate(kLibraryPage.right() - (kSettingsArea.right() - 1187), onLibrary(QPoint(1187, 141)).y());
const QRect kList = onLibrary(QRect(24, 180, 1232, 420));
const QPoint kFirstRow = onLibrary(QPoint(600, 243));
// The editor panel at the window's right edge: its trigger field, the end
// of its content and its Save.
const QPoint kTriggerField(950, 133);
const QPoint kContentEnd(1200, 222);
const QPoint kPanelSave(1210, 685);
// The placeholder dialog in the window's middle: its "Add Placeholder".
const QPoint kAddPlaceholder(810, 488);
// The palette under the content's first line.
const QRect kPalette(700, 236, 300, 90);
// The panel's header, dimmed under a dialog, and its close button.
const QRect kPanelHeader(640, 0, 640, 70);
const QPoint kPanelClose(1244, 36);
// The dialog's option chips.
const QRect kChips(420, 335, 300, 35);

class MacroLibraryOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(keyboard_.connected() && pointer_.connected()) << "no XTest on the display";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend");
    ASSERT_EQ(backend_->problem(), "");
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  }

  std::unique_ptr<HostProgram> start() {
    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment.remove("BROWSER");
    return startBuiltProgram(environment);
  }

  // The main window once it is shown and holds the focus.
  std::optional<std::uint32_t> shownWindow() {
    std::optional<std::uint32_t> window;
    const bool shown = waitUntil([&] {
      window = display_.findWindow(kTitle);
      return window && display_.isViewable(*window) && display_.inputFocus() == *window;
    });
    return shown ? window : std::nullopt;
  }

  QImage settled(std::uint32_t window, const QRect& area = {}) { return pictures_.settled(window, area); }
  QImage changedFrom(std::uint32_t window, const QImage& before, const char* name, const QRect& area = {}) {
    return pictures_.changedFrom(window, before, name, area);
  }

  // The library's list once the trigger was typed into its search: `area`
  // of the list changed from `before` and at rest (the field's caret lies
  // outside it).
  QImage searched(std::uint32_t window, const QImage& before, const char* name) {
    if (!clickAt(window, kSearch) || !keyboard_.type(kTrigger)) return QImage();
    return changedFrom(window, before, name, kList);
  }

  bool clickAt(std::uint32_t window, const QPoint& point) { return pictures_.clickAt(window, point); }
  void keep(const QImage& picture, const char* name) { EXPECT_TRUE(pictures_.keep(picture, name)); }

  // Signed in with the account's password: the home page once its macros
  // are the server's and it is drawn at rest; null, with the failure said,
  // where a step did not come.
  QImage signedInHome(HostProgram& host, std::uint32_t window) {
    const std::string failed =
        SignInPage(display_, pointer_, keyboard_, window).signInWithPassword(*backend_, backend_->app().account());
    if (!failed.empty()) {
      ADD_FAILURE() << failed;
      return QImage();
    }
    if (!SignInPage(display_, pointer_, keyboard_, window).homeShellDrawn() ||
        !waitUntil([&] { return answered("GET", kSectionsPath, 200); }) ||
        !waitUntil([&] { return distinctColours(display_.grab(window).copy(kHomeContent)) > 250; })) {
      ADD_FAILURE() << "the home page was not drawn\n" << host.out().toStdString();
      return QImage();
    }
    const QImage home = settled(window);
    if (home.isNull()) ADD_FAILURE() << "the home page never came to rest";
    return home;
  }

  // In a new macro's panel: the trigger, Enter on to
  // the content, and "Exam: /dro" there opens the palette on Dropdown;
  // Enter chooses it and its dialog opens on its option field, where each
  // option typed and Enter adds it as a chip: "left" and "right", then
  // "Add Placeholder". The panel once the dialog went; null, with the
  // failure said, where a step did not show. The pictures are kept under
  // `prefix`.
  QImage dropdownAdded(std::uint32_t window, const std::string& prefix) {
    const auto named = [&](const char* name) { return prefix + name; };
    if (!clickAt(window, kTriggerField) || !keyboard_.type(kTrigger) || !keyboard_.press(XK_Return) ||
        !keyboard_.type("Exam: ")) {
      ADD_FAILURE() << "the panel took no typing";
      return QImage();
    }
    const QImage typed = display_.grab(window);
    const QImage palette =
        keyboard_.type("/dro") ? changedFrom(window, typed, named("palette").c_str(), kPalette) : QImage();
    if (palette.isNull()) {
      ADD_FAILURE() << "no palette at \"/dro\"";
      return QImage();
    }
    const QImage dialog = keyboard_.press(XK_Return)
                              ? changedFrom(window, palette, named("dropdown_dialog").c_str(), kPanelHeader)
                              : QImage();
    if (dialog.isNull()) {
      ADD_FAILURE() << "Dropdown opened no dialog";
      return QImage();
    }
    if (!keyboard_.type("left") || !keyboard_.press(XK_Return) || !keyboard_.type("right") ||
        !keyboard_.press(XK_Return)) {
      ADD_FAILURE() << "the dialog took no typing";
      return QImage();
    }
    const QImage options = changedFrom(window, dialog, named("dropdown_options").c_str(), kChips);
    if (options.isNull()) {
      ADD_FAILURE() << "no options added";
      return QImage();
    }
    const QImage added =
        clickAt(window, kAddPlaceholder) ? changedFrom(window, options, named("placeholder_added").c_str(), kPanelHeader)
                                         : QImage();
    if (added.isNull()) ADD_FAILURE() << "the dialog stayed";
    return added;
  }

  // Whether the proxy answered `method` `path` with `status` at or after
  // the request numbered `from`.
  bool answered(const std::string& method, const std::string& path, int status, std::size_t from = 0) const {
    const std::vector<corvane::tools::ProxyHttpRequest> seen = backend_->requests();
    for (std::size_t i = from; i < seen.size(); ++i) {
      if (seen[i].method == method && seen[i].path == path && seen[i].status == status) return true;
    }
    return false;
  }

  // The server's macro of `trigger`; null when it holds none.
  base::Json serverMacro(const std::string& trigger) const {
    for (const base::Json& macro : backend_->app().macros().macros()) {
      if (macro.value("audio_trigger", "") == trigger) return macro;
    }
    return nullptr;
  }

  void stop(HostProgram& host) {
    host.signal(SIGTERM);
    EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
  }

  XDisplay display_;
  XPointer pointer_;
  XKeyboard keyboard_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
  WindowPictures pictures_{display_, pointer_, QStringLiteral(RUNNER_ARTIFACTS_DIR), QStringLiteral("macro_library_")};
};

TEST_F(MacroLibraryOnX, AMacroCreatedInTheLibraryIsTheServersListedAfterARestartAndPatchedByAnEdit) {
  auto host = start();
  std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  const QImage home = signedInHome(*host, *window);
  ASSERT_FALSE(home.isNull());
  keep(home, "home");

  ASSERT_TRUE(clickAt(*window, kManage));
  const QImage library = changedFrom(*window, home, "library");
  ASSERT_FALSE(library.isNull()) << "\"Manage\" opened no library";
  // No macro of the account answers the search for the trigger yet.
  const QImage unknown = searched(*window, library, "search_before");
  ASSERT_FALSE(unknown.isNull()) << "the search changed nothing";

  ASSERT_TRUE(clickAt(*window, kCreate));
  const QImage panel = changedFrom(*window, unknown, "new_panel", kPanelHeader);
  ASSERT_FALSE(panel.isNull()) << "\"Create Macro\" opened no panel";
  ASSERT_FALSE(dropdownAdded(*window, "").isNull());

  // The save: the server holds the text with its token and the dropdown.
  std::size_t from = backend_->requests().size();
  ASSERT_TRUE(clickAt(*window, kPanelSave));
  ASSERT_TRUE(waitUntil([&] { return answered("POST", kCreatePath, 200, from); })) << host->out().toStdString();
  const base::Json created = serverMacro(kTrigger);
  ASSERT_TRUE(created.is_object()) << backend_->app().macros().macros().dump();
  EXPECT_EQ(created.value("macro_text", ""), "Exam: {{blank1}}") << created.dump();
  EXPECT_EQ(created.value("placeholders", base::Json()),
            base::parse_json(R"({"blank1": {"required": true, "type": "string", "enum": ["left", "right"]}})"))
      << created.dump();
  // The panel closes on the save, and the library, reloaded, lists it.
  const QImage listed = changedFrom(*window, unknown, "listed", kList);
  ASSERT_FALSE(listed.isNull()) << "the library does not list the new macro";
  stop(*host);

  // The restart's warm-up empties the cache: the list is the server's.
  from = backend_->requests().size();
  host = start();
  window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, *window).homeShellDrawn()) << host->out().toStdString();
  ASSERT_TRUE(waitUntil([&] { return answered("GET", kSectionsPath, 200, from); })) << host->out().toStdString();
  ASSERT_TRUE(waitUntil([&] { return distinctColours(display_.grab(*window).copy(kHomeContent)) > 250; }))
      << "the home page was not drawn";
  const QImage homeAgain = settled(*window);
  ASSERT_FALSE(homeAgain.isNull()) << "the home page never came to rest";
  keep(homeAgain, "home_after_restart");
  ASSERT_TRUE(clickAt(*window, kManage));
  const QImage libraryAgain = changedFrom(*window, homeAgain, "library_after_restart");
  ASSERT_FALSE(libraryAgain.isNull()) << "\"Manage\" opened no library";
  const QImage listedAgain = searched(*window, libraryAgain, "listed_after_restart");
  ASSERT_FALSE(listedAgain.isNull()) << "the search changed nothing";
  EXPECT_TRUE(samePicture(listedAgain.copy(kList), listed.copy(kList)))
      << "after the restart the library lists otherwise (macro_library_listed*.png)";

  // An edit of it goes out as a PATCH of that macro.
  ASSERT_TRUE(clickAt(*window, kFirstRow));
  const QImage editing = changedFrom(*window, listedAgain, "edit_panel", kPanelHeader);
  ASSERT_FALSE(editing.isNull()) << "the row opened no panel";
  ASSERT_TRUE(clickAt(*window, kContentEnd));
  ASSERT_TRUE(keyboard_.press(XK_End));
  ASSERT_TRUE(keyboard_.type(" knee"));
  from = backend_->requests().size();
  ASSERT_TRUE(clickAt(*window, kPanelSave));
  const std::string patchPath = "/v1/tarvik/macros/" + std::to_string(created.value("macro_id", std::int64_t{0}));
  ASSERT_TRUE(waitUntil([&] { return answered("PATCH", patchPath, 200, from); })) << host->out().toStdString();
  const base::Json patch = backend_->app().macros().last_patch();
  EXPECT_EQ(patch.value("text", ""), "Exam: {{blank1}} knee") << patch.dump();
  EXPECT_EQ(patch.value("placeholder_details", base::Json()), created.value("placeholders", base::Json()))
      << patch.dump();
  EXPECT_EQ(serverMacro(kTrigger).value("macro_text", ""), "Exam: {{blank1}} knee");
  // The library, reloaded, shows the edited text once the panel is closed:
  // in the settings frame the panel covers the row's text past its first
  // words. The panel stays while its save finishes (after the server's
  // answer it reloads the list), so the user closes it again until the
  // list beside it is no longer dimmed.
  const QRect besidePanel(kList.topLeft(), QPoint(kPanelHeader.left() - 1, kList.bottom()));
  ASSERT_TRUE(clickAt(*window, kPanelClose));
  int polls = 0;
  ASSERT_TRUE(waitUntil([&] {
    if (!samePicture(display_.grab(*window).copy(besidePanel), editing.copy(besidePanel))) return true;
    if (++polls % 50 == 0) clickAt(*window, kPanelClose);
    return false;
  })) << "the panel did not close";
  const QImage edited = changedFrom(*window, listedAgain, "edited", kList);
  EXPECT_FALSE(edited.isNull()) << "the library's row kept the text from before the edit";

  stop(*host);
}

TEST_F(MacroLibraryOnX, AMacroPastedFromAnotherBringsAlongThePlaceholdersOfTheSameDisplay) {
  auto host = start();
  std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  const QImage home = signedInHome(*host, *window);
  ASSERT_FALSE(home.isNull());
  ASSERT_TRUE(clickAt(*window, kManage));
  const QImage library = changedFrom(*window, home, "paste_library");
  ASSERT_FALSE(library.isNull()) << "\"Manage\" opened no library";

  // "Knee exam" ("Knee: [left or right] knee, range of motion range
  // degrees."): its content all selected and copied, the panel closed.
  ASSERT_TRUE(clickAt(*window, kSearch) && keyboard_.type("Knee exam"));
  const QImage knee = changedFrom(*window, library, "paste_knee_found", kList);
  ASSERT_FALSE(knee.isNull()) << "the search changed nothing";
  ASSERT_TRUE(clickAt(*window, kFirstRow));
  const QImage kneePanel = changedFrom(*window, knee, "paste_knee_panel", kPanelHeader);
  ASSERT_FALSE(kneePanel.isNull()) << "the row opened no panel";
  ASSERT_TRUE(clickAt(*window, kContentEnd));
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'A', .ctrl = true}));
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'C', .ctrl = true}));
  keep(display_.grab(*window), "paste_knee_copied");
  ASSERT_TRUE(clickAt(*window, kPanelClose));
  const QImage closed = changedFrom(*window, kneePanel, "paste_knee_closed", kPanelHeader);
  ASSERT_FALSE(closed.isNull()) << "the panel stayed";

  // A new macro with a dropdown of "left" and "right", then the copy.
  ASSERT_TRUE(clickAt(*window, kCreate));
  const QImage panel = changedFrom(*window, closed, "paste_new_panel", kPanelHeader);
  ASSERT_FALSE(panel.isNull()) << "\"Create Macro\" opened no panel";
  const QImage added = dropdownAdded(*window, "paste_");
  ASSERT_FALSE(added.isNull());
  ASSERT_TRUE(keyboard_.type(" "));
  ASSERT_TRUE(keyboard_.press(uiruntime::KeyChord{.virtual_key = 'V', .ctrl = true}));
  // The content's first line as far as the pasted dropdown (the caret
  // blinks further on).
  const QImage pasted = changedFrom(*window, added, "paste_pasted", QRect(656, 210, 300, 26));
  ASSERT_FALSE(pasted.isNull()) << "the paste changed nothing";

  // Saved: the pasted dropdown is the macro's second placeholder, its other
  // words (the number placeholder "range" of the knee macro among them)
  // plain text.
  const std::size_t from = backend_->requests().size();
  ASSERT_TRUE(clickAt(*window, kPanelSave));
  ASSERT_TRUE(waitUntil([&] { return answered("POST", kCreatePath, 200, from); })) << host->out().toStdString();
  const base::Json created = serverMacro(kTrigger);
  ASSERT_TRUE(created.is_object()) << backend_->app().macros().macros().dump();
  EXPECT_EQ(created.value("macro_text", ""), "Exam: {{blank1}} Knee: {{blank2}} knee, range of motion range degrees.")
      << created.dump();
  const base::Json dropdown = base::parse_json(R"({"required": true, "type": "string", "enum": ["left", "right"]})");
  EXPECT_EQ(created.value("placeholders", base::Json()), (base::Json{{"blank1", dropdown}, {"blank2", dropdown}}))
      << created.dump();
  stop(*host);
}

}  // namespace
