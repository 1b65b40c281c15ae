// The personal dictionary as a user works it, end to end: the program
// signed in against the development proxy (OVELIN_BACKEND_BASE_URL) in a
// D-Bus session and unlocked keyring of the test's own, the pointer and the
// keys through XTest. The home card's "Manage" opens the dictionary page;
// an entry typed into its add form must reach the server with the typed
// texts; Ctrl+F and the entry's heard text find it, Enter opens its row for
// editing, and the edit goes out as an update of that entry; its delete,
// confirmed, as a delete of it. A vocabulary file chosen through the
// desktop's open-file dialog (its path typed there) is previewed and
// imported, both requests carrying the file's bytes as they are on disk.
// The page shows in the settings area's frame; its buttons and fields are
// found in the program's accessibility tree (the test desktop's bus), and
// the parts of the window watched for a change are measured from them.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "devproxy/multipart_form.h"
#include "runner/tests/integration/accessibility_bus_name.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/window_pictures.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/keysym.h>

namespace {

using runner::testing::AccessibilityBusName;
using runner::testing::distinctColours;
using runner::testing::fieldText;
using runner::testing::HostProgram;
using runner::testing::named;
using runner::testing::namedAnew;
using runner::testing::ofRole;
using runner::testing::printTree;
using runner::testing::resting;
using runner::testing::restingNamed;
using runner::testing::samePicture;
using runner::testing::Shown;
using runner::testing::SignInBackend;
using runner::testing::SignInPage;
using runner::testing::startBuiltProgram;
using runner::testing::TestDesktop;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::waitUntil;
using runner::testing::WindowPictures;
using runner::testing::XDisplay;
using runner::testing::XKeyboard;
using runner::testing::XPointer;

const std::string kTitle = runner::testing::kProgramTitle;
const std::string kListPath = "/v1/tarvik/personal_dictionary/";
const std::string kPreviewPath = "/v1/tarvik/personal_dictionary/vocabulary_import/preview";
const std::string kImportPath = "/v1/tarvik/personal_dictionary/vocabulary_import";
// The new entry: no entry of the account holds its words.
const std::string kHeard = "lisinoprill";
const std::string kCorrect = "Zestril";
const std::string kEditedHeard = "lisinoprel";
// The vocabulary file: two new terms and one the account holds ("CT"), in
// another letter case and with a blank line and a repeat.
const std::string kVocabularyName = "vocabulary.txt";
const QByteArray kVocabulary = "Metoprolol\nct\n\nAtorvastatin\nmetoprolol\n";

// In the 1280 x 720 window. The home page between the top bar and the
// dictation panel, and the left of its side panel (the macros card, with a
// "Manage" of its own); the dictionary card lies in the main column, below
// the voice commands, where the page is scrolled to it.
const QRect kHomeContent(0, 56, 1260, 592);
constexpr int kSidePanelLeft = 850;
// The quick search's results below its field once a query holds it on
// one result (its field moves as the results change): the search opens
// over the middle of the window, whatever the page.
const QRect kSearchResults(360, 270, 560, 200);
// The desktop's open-file dialog (Qt's own, without a desktop's theme).
const std::string kFileDialogTitle = "Open";
// The band below the top bar (the frame's "Back" and the page's top),
// dimmed under a dialog.
const QRect kPageHeader(0, 56, 1280, 40);
// The rows' buttons, each named by its entry ("Edit Tylenol"); the
// confirmation's "Delete" says only that.
const std::string kDelete = "Delete";
bool isRowEdit(const Shown& shown) { return shown.name.starts_with("Edit "); }
bool isRowDelete(const Shown& shown) { return shown.name.starts_with("Delete "); }
bool holdsRowDelete(const std::vector<Shown>& tree) { return std::any_of(tree.begin(), tree.end(), isRowDelete); }

// The dictionary page's places, measured in the program's tree once the
// page opened (in the window's coordinates).
struct DictionaryPlaces {
  // The add form's first field: the left of the two fields above its
  // "Add".
  Shown heardField;
  // The user's table below its search field, as wide as that field, down
  // to the dictation panel.
  QRect personalTable;
  // The tables' right end, where the rows' edit buttons or "Cancel" and
  // "Save" are (no field's caret): from the rows' leftmost "Edit" or
  // "Delete" to the table's right, over the whole content.
  QRect rowActions;
  // The page's top with its title and header buttons.
  QRect pageTop;
};

class DictionaryOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(keyboard_.connected() && pointer_.connected()) << "no XTest on the display";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
    corvane::tools::TestAccount account;
    account.vocabulary_file_import = true;
    backend_ = std::make_unique<SignInBackend>(folders_.path("tmp") + "/backend", std::string{}, std::string{}, 0,
                                               account);
    ASSERT_EQ(backend_->problem(), "");
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  }

  std::unique_ptr<HostProgram> start() {
    QProcessEnvironment environment = keyring_->environment();
    environment.insert("OVELIN_BACKEND_BASE_URL", backend_->baseUrl());
    environment.remove("BROWSER");
    // The program serves its tree on the desktop's accessibility bus, named
    // on its own session bus as on a user's desktop.
    busName_ = std::make_unique<AccessibilityBusName>(environment.value("DBUS_SESSION_BUS_ADDRESS"),
                                                      TestDesktop::accessibilityBusAddress());
    EXPECT_EQ(busName_->problem(), "");
    return startBuiltProgram(environment);
  }

  // A place on the screen (the tree's) in the window's coordinates.
  QRect inWindow(std::uint32_t window, const QRect& box) {
    const std::optional<QRect> rect = display_.screenRect(window);
    return rect ? box.translated(-rect->topLeft()) : QRect();
  }
  // The dictionary card's "Manage" ("Manage (N)" once it holds rows), the
  // wheel turned over the main column until it lies in the home page and
  // two reads in a row agree on its place; none when it never comes.
  std::optional<Shown> dictionaryManage(std::uint32_t window) {
    std::optional<Shown> found;
    std::optional<QRect> before;
    int missing = 0;
    const bool reached = waitUntil([&] {
      std::optional<Shown> seen;
      for (const Shown& shown : runner::testing::visibleTree(pid_)) {
        if (shown.name.starts_with("Dictionary: Manage") && inWindow(window, shown.box).center().x() < kSidePanelLeft) {
          seen = shown;
          break;
        }
      }
      const std::optional<QRect> last = std::exchange(before, seen ? std::optional(seen->box) : std::nullopt);
      const bool inside = seen && kHomeContent.contains(inWindow(window, seen->box).center());
      if (inside && last == seen->box) {
        found = seen;
        return true;
      }
      if (inside || !pointer_.moveTo(window, 480, 400)) return false;
      // Toward the card when the tree has it outside the page's middle;
      // down and up in turn while it has none.
      if (seen) {
        pointer_.turnWheel(inWindow(window, seen->box).center().y() > kHomeContent.bottom() ? 1 : -1);
      } else {
        pointer_.turnWheel((missing++ / 6) % 2 == 0 ? 2 : -2);
      }
      return false;
    });
    return reached ? found : std::nullopt;
  }
  bool clickOn(const std::optional<Shown>& shown) {
    return shown && pointer_.moveTo(display_.root(), shown->box.center().x(), shown->box.center().y()) &&
           pointer_.click();
  }

  // `text` typed into `field` after a click on it, and typed again over
  // what the field holds (a few times, each bounded) until the field reads
  // it: on a loaded desktop the first key can reach the page before the
  // click's focus does, and is lost as a user's would be.
  // When it never does, `read` says what the field read last.
  bool typeInto(const Shown& field, const std::string& text, std::string* read) {
    constexpr int kVkA = 0x41;
    std::optional<std::string> last;
    const auto fail = [&](const char* what) {
      *read = what != nullptr ? what : last ? "\"" + *last + "\"" : "nothing (no field named \"" + field.name + "\")";
      return false;
    };
    Shown at = field;
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Found again before another try: the page may have moved it since.
      if (attempt > 0 && !field.name.empty()) {
        if (const std::optional<Shown> again =
                resting(pid_, [&](const std::vector<Shown>& tree) { return named(tree, field.name); })) {
          at = *again;
        }
      }
      if (!clickOn(at)) return fail("the click on it failed");
      // The keys go once the field tells it has the focus: a key that
      // reaches the page before the click's focus does is lost.
      if (!field.name.empty()) {
        waitUntil(
            [&] {
              const std::optional<Shown> now = named(runner::testing::visibleTree(pid_), field.name);
              return now && now->has("focused");
            },
            std::chrono::seconds(5));
      }
      if (attempt > 0 && !keyboard_.press(uiruntime::KeyChord{kVkA, true, false, false})) return fail("Ctrl+A failed");
      if (!keyboard_.type(text)) return fail("the keys could not be sent");
      if (field.name.empty()) return true;
      if (waitUntil(
              [&] {
                last = fieldText(pid_, field.name);
                return last == text;
              },
              std::chrono::seconds(15))) {
        return true;
      }
    }
    printTree(runner::testing::visibleTree(pid_));
    return fail(nullptr);
  }

  // The page's places once its header's import button and the rows'
  // deletes are in the tree and at rest; none, the tree printed, when they
  // never are.
  std::optional<DictionaryPlaces> places(std::uint32_t window) {
    std::vector<Shown> tree;
    const std::optional<Shown> add = resting(
        pid_,
        [&](const std::vector<Shown>& read) {
          return named(read, "Import vocabulary") && holdsRowDelete(read) ? named(read, "Add") : std::nullopt;
        },
        &tree);
    if (!add) {
      printTree(runner::testing::visibleTree(pid_));
      return std::nullopt;
    }
    std::vector<Shown> above;
    std::optional<Shown> search;
    for (const Shown& field : ofRole(tree, "text")) {
      if (field.box.bottom() < add->box.top()) above.push_back(field);
      if (field.box.top() > add->box.bottom() && !search) search = field;
    }
    if (above.size() < 2 || !search) return std::nullopt;
    DictionaryPlaces found;
    // The form's row: the two fields nearest above "Add", left to right.
    found.heardField = above[above.size() - 2];
    const QRect content = kHomeContent;
    const QRect table = inWindow(window, search->box);
    found.personalTable = QRect(QPoint(table.left(), table.bottom() + 1), QPoint(table.right(), content.bottom()));
    int actionsLeft = table.right();
    for (const Shown& shown : tree) {
      if (isRowEdit(shown) || isRowDelete(shown)) {
        actionsLeft = std::min(actionsLeft, inWindow(window, shown.box).left());
      }
    }
    found.rowActions = QRect(QPoint(actionsLeft, content.top()), QPoint(table.right(), content.bottom()));
    // Down to just below the header's buttons (the add form begins 16 below).
    const QRect header = inWindow(window, named(tree, "Import vocabulary")->box);
    found.pageTop = QRect(QPoint(0, content.top()), QPoint(kPageHeader.right(), header.bottom() + 8));
    return found;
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

  // The first request `method` `path` answered with `status` at or after
  // the request numbered `from`, once there is one.
  std::optional<corvane::tools::ProxyHttpRequest> seen(const std::string& method, const std::string& path,
                                                       int status, std::size_t from) const {
    std::optional<corvane::tools::ProxyHttpRequest> found;
    waitUntil([&] {
      for (const corvane::tools::ProxyHttpRequest& request : sinceRequest(from)) {
        if (request.method == method && request.path == path && request.status == status) {
          found = request;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // The requests answered from the one numbered `from` on.
  std::vector<corvane::tools::ProxyHttpRequest> sinceRequest(std::size_t from) const {
    std::vector<corvane::tools::ProxyHttpRequest> requests = backend_->requests();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(from, requests.size())));
    return requests;
  }

  // The bytes of a request's multipart part "file"; empty without one.
  static std::string fileBytes(const corvane::tools::ProxyHttpRequest& request) {
    std::string contentType;
    for (const auto& [name, value] : request.headers) {
      if (QString::fromStdString(name).toLower() == QLatin1String("content-type")) contentType = value;
    }
    std::string reason;
    const auto parts = corvane::tools::parse_multipart_form(contentType, request.body, reason);
    const corvane::tools::FormPart* file = parts ? corvane::tools::find_form_part(*parts, "file") : nullptr;
    return file != nullptr ? file->data : std::string();
  }

  static bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
  }

  void keep(const QImage& picture, const char* name) { EXPECT_TRUE(pictures_.keep(picture, name)); }

  void stop(HostProgram& host) {
    host.signal(SIGTERM);
    EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
  }

  XDisplay display_;
  XPointer pointer_;
  XKeyboard keyboard_;
  TestDesktop desktop_;
  std::unique_ptr<AccessibilityBusName> busName_;
  std::int64_t pid_ = 0;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
  std::unique_ptr<SignInBackend> backend_;
  WindowPictures pictures_{display_, pointer_, QStringLiteral(RUNNER_ARTIFACTS_DIR), QStringLiteral("dictionary_")};
};

TEST_F(DictionaryOnX, AnEntryIsAddedFoundEditedAndDeletedAndAFileImportedThroughTheOpenFileDialog) {
  auto host = start();
  pid_ = host->pid();
  std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  const std::string failed = SignInPage(display_, pointer_, keyboard_, *window)
                                 .signInWithPassword(*backend_, backend_->app().account());
  ASSERT_EQ(failed, "");
  ASSERT_TRUE(SignInPage(display_, pointer_, keyboard_, *window).homeShellDrawn()) << host->out().toStdString();
  // The start-up warm-up loads the dictionary before any page opens.
  ASSERT_TRUE(seen("GET", kListPath, 200, 0)) << host->out().toStdString();
  ASSERT_TRUE(waitUntil([&] { return distinctColours(display_.grab(*window).copy(kHomeContent)) > 250; }))
      << "the home page was not drawn";
  const QImage home = pictures_.settled(*window);
  ASSERT_FALSE(home.isNull()) << "the home page never came to rest";
  keep(home, "home");

  const std::optional<Shown> manage = dictionaryManage(*window);
  ASSERT_TRUE(manage) << "the dictionary card's \"Manage\" never came into the home page";
  const QImage scrolled = pictures_.settled(*window);
  ASSERT_FALSE(scrolled.isNull()) << "the scrolled home page never came to rest";
  ASSERT_TRUE(clickOn(manage));
  const QImage page = pictures_.changedFrom(*window, scrolled, "page");
  ASSERT_FALSE(page.isNull()) << "\"Manage\" opened no dictionary page";
  const std::optional<DictionaryPlaces> at = places(*window);
  ASSERT_TRUE(at) << "the page's add form, table and header were not found in its tree";

  // The add form: the heard text, Tab on to the correct text, and Enter.
  // With the accessibility bus on, the program takes each key after a
  // round trip over it but a click at once: the keys go on in their own
  // order, and a click waits for what they did to show.
  std::size_t from = backend_->requests().size();
  std::string read;
  ASSERT_TRUE(typeInto(at->heardField, kHeard, &read))
      << "the heard field never read \"" << kHeard << "\"; it read " << read << "\n"
      << host->err().toStdString();
  ASSERT_TRUE(keyboard_.press(XK_Tab));
  ASSERT_TRUE(keyboard_.type(kCorrect));
  ASSERT_TRUE(keyboard_.press(XK_Return));
  const std::optional<corvane::tools::ProxyHttpRequest> created = seen("POST", kListPath, 200, from);
  ASSERT_TRUE(created) << host->out().toStdString();
  const base::Json createdBody = base::Json::parse(created->body, nullptr, false);
  EXPECT_EQ(createdBody.value("misspelled_text", ""), kHeard) << created->body;
  EXPECT_EQ(createdBody.value("correct_text", ""), kCorrect) << created->body;
  const QImage added = pictures_.changedFrom(*window, page, "added", at->personalTable);
  ASSERT_FALSE(added.isNull()) << "the table does not list the new entry";

  // Ctrl+F opens the quick search on its field; the heard text finds the
  // entry, and Enter opens its row for editing with "Heard as" focused.
  ASSERT_TRUE(keyboard_.press({.virtual_key = 'F', .ctrl = true}));
  const QImage search = pictures_.changedFrom(*window, added, "search", kPageHeader);
  ASSERT_FALSE(search.isNull()) << "Ctrl+F opened no quick search";
  ASSERT_TRUE(keyboard_.type(kHeard.substr(0, 7)));
  const QImage found = pictures_.changedFrom(*window, search, "search_found", kSearchResults);
  ASSERT_FALSE(found.isNull()) << "the quick search found nothing";
  ASSERT_TRUE(keyboard_.press(XK_Return));
  const QImage editing = pictures_.changedFrom(*window, found, "editing", at->rowActions);
  ASSERT_FALSE(editing.isNull()) << "the found entry's row did not open for editing";
  // The row's place among the table's: the rows' deletes above its
  // "Cancel" (the rows' order follows the table's).
  std::vector<Shown> editingTree;
  ASSERT_TRUE(resting(pid_, [](const std::vector<Shown>& read) { return named(read, "Cancel"); }, &editingTree))
      << "the editing row shows no \"Cancel\"";
  std::size_t rowsAbove = 0;
  for (const Shown& shown : editingTree) {
    if (shown.name == "Cancel") break;
    if (isRowDelete(shown) && !shown.box.isEmpty()) ++rowsAbove;
  }

  // The heard text replaced and Enter: an update of that entry.
  from = backend_->requests().size();
  ASSERT_TRUE(keyboard_.press({.virtual_key = 'A', .ctrl = true}));
  ASSERT_TRUE(keyboard_.type(kEditedHeard));
  ASSERT_TRUE(keyboard_.press(XK_Return));
  std::optional<corvane::tools::ProxyHttpRequest> updated;
  ASSERT_TRUE(waitUntil([&] {
    for (const corvane::tools::ProxyHttpRequest& request : sinceRequest(from)) {
      if (request.method == "PUT" && request.path.starts_with(kListPath) && request.status == 200) updated = request;
    }
    return updated.has_value();
  })) << host->out().toStdString();
  const std::string entryPath = updated->path;
  const base::Json updatedBody = base::Json::parse(updated->body, nullptr, false);
  EXPECT_EQ(updatedBody.value("misspelled_text", ""), kEditedHeard) << updated->body;
  EXPECT_EQ(updatedBody.value("correct_text", ""), kCorrect) << updated->body;
  const QImage edited = pictures_.changedFrom(*window, editing, "edited", at->rowActions);
  ASSERT_FALSE(edited.isNull()) << "the row stayed in editing after the save";

  // Its delete, confirmed: a delete of that entry.
  from = backend_->requests().size();
  const std::int64_t entryId = std::stoll(entryPath.substr(kListPath.size()));
  std::vector<Shown> rows;
  const std::optional<Shown> rowDelete = resting(
      pid_,
      [&](const std::vector<Shown>& read) -> std::optional<Shown> {
        std::size_t counted = 0;
        for (const Shown& shown : read) {
          if (isRowDelete(shown) && !shown.box.isEmpty() && counted++ == rowsAbove) return shown;
        }
        return std::nullopt;
      },
      &rows);
  ASSERT_TRUE(clickOn(rowDelete)) << "the found entry's row has no \"Delete\"";
  const QImage confirm = pictures_.changedFrom(*window, edited, "delete_confirm", kPageHeader);
  ASSERT_FALSE(confirm.isNull()) << "the delete asked for no confirmation";
  // The confirmation's "Delete": the one the dialog brought over the rows'.
  ASSERT_TRUE(clickOn(resting(pid_, [&](const std::vector<Shown>& read) { return namedAnew(read, rows, kDelete); })))
      << "the confirmation shows no \"Delete\"";
  ASSERT_TRUE(seen("DELETE", entryPath, 204, from)) << host->out().toStdString();
  EXPECT_FALSE(backend_->app().has_dictionary_entry(entryId));
  const QImage deleted = pictures_.changedFrom(*window, edited, "deleted", at->rowActions);
  ASSERT_FALSE(deleted.isNull()) << "the table still lists the deleted entry";

  // The wheel turned up over the page brings its header back. A busy
  // machine can end a scroll's animation short of the top: the user turns
  // the wheel again.
  ASSERT_TRUE(pointer_.moveTo(*window, 640, 400) && pointer_.turnWheel(-15));
  int polls = 0;
  ASSERT_TRUE(waitUntil([&] {
    if (samePicture(display_.grab(*window).copy(at->pageTop), page.copy(at->pageTop))) return true;
    if (++polls % 50 == 0) pointer_.turnWheel(-15);
    return false;
  })) << "the wheel did not bring the page's header back";
  const QImage top = pictures_.settled(*window);
  ASSERT_FALSE(top.isNull()) << "the page never came to rest at its top";
  keep(top, "top_again");

  // The import: the file chosen in the desktop's open-file dialog by its
  // path typed there, previewed with the file's bytes.
  const QString vocabularyPath = folders_.path("tmp") + "/" + QString::fromStdString(kVocabularyName);
  ASSERT_TRUE(writeFile(vocabularyPath, kVocabulary));
  ASSERT_TRUE(clickOn(restingNamed(pid_, "Import vocabulary")));
  const QImage importDialog = pictures_.changedFrom(*window, top, "import_dialog", kPageHeader);
  ASSERT_FALSE(importDialog.isNull()) << "the import button opened no dialog";
  // The dialog, over the page's middle, from its file button to its
  // "Import" and growing up and down from there as the preview fills it.
  std::vector<Shown> dialogTree;
  const std::optional<Shown> chooseFile = resting(
      pid_,
      [](const std::vector<Shown>& read) {
        return named(read, "Import") ? named(read, "Choose .txt file") : std::nullopt;
      },
      &dialogTree);
  ASSERT_TRUE(chooseFile) << "the import dialog shows no \"Choose .txt file\"";
  const QRect chooser = inWindow(*window, chooseFile->box);
  const QRect importAt = inWindow(*window, named(dialogTree, "Import")->box);
  const QRect dialogArea(QPoint(chooser.left(), kHomeContent.top()), QPoint(importAt.right(), kHomeContent.bottom()));
  ASSERT_TRUE(clickOn(chooseFile));
  std::optional<std::uint32_t> fileDialog;
  ASSERT_TRUE(waitUntil([&] {
    fileDialog = display_.findWindow(kFileDialogTitle);
    return fileDialog && display_.isViewable(*fileDialog) && display_.within(display_.inputFocus(), *fileDialog);
  })) << "no open-file dialog took the focus";
  // Its file name field holds the focus and a blinking caret: the picture
  // never rests, so it is kept once drawn.
  QImage dialogShown;
  ASSERT_TRUE(waitUntil([&] {
    dialogShown = display_.grab(*fileDialog);
    return !dialogShown.isNull() && distinctColours(dialogShown) > 16;
  })) << "the open-file dialog was not drawn";
  keep(dialogShown, "open_file_dialog");
  // The file's path typed into its name field and Enter. Qt's dialog
  // offers completions in a list of its own while a name is typed, and
  // keys sent as that list opens or closes can be lost; so the name goes
  // first (no name in the folder the dialog opens in, the source tree's
  // root, begins with its letter) and the folder before it, so that the
  // text matches a file only once whole, and Enter waits for its list.
  from = backend_->requests().size();
  ASSERT_TRUE(keyboard_.type(kVocabularyName));
  ASSERT_TRUE(keyboard_.press(XK_Home));
  ASSERT_TRUE(keyboard_.type(folders_.path("tmp").toStdString() + "/"));
  ASSERT_TRUE(waitUntil([&] { return display_.findPopup().has_value(); })) << "the dialog offered no completion";
  ASSERT_TRUE(keyboard_.press(XK_Return));
  const std::optional<corvane::tools::ProxyHttpRequest> previewed = seen("POST", kPreviewPath, 200, from);
  ASSERT_TRUE(previewed) << host->out().toStdString();
  EXPECT_EQ(fileBytes(*previewed), kVocabulary.toStdString());
  const QImage preview = pictures_.changedFrom(*window, importDialog, "import_preview", dialogArea);
  ASSERT_FALSE(preview.isNull()) << "the dialog shows no preview";

  // The file changed on disk after the preview: the import sends it as it
  // now stands.
  ASSERT_TRUE(writeFile(vocabularyPath, "Warfarin\n"));
  from = backend_->requests().size();
  // Its "Import" once the file's preview grew the dialog.
  ASSERT_TRUE(clickOn(restingNamed(pid_, "Import")));
  const std::optional<corvane::tools::ProxyHttpRequest> imported = seen("POST", kImportPath, 200, from);
  ASSERT_TRUE(imported) << host->out().toStdString();
  EXPECT_EQ(fileBytes(*imported), "Warfarin\n");
  // The dialog closes and the page, reloaded, lists the new terms.
  ASSERT_TRUE(seen("GET", kListPath, 200, from)) << host->out().toStdString();
  const QImage listed = pictures_.changedFrom(*window, preview, "imported", at->personalTable);
  ASSERT_FALSE(listed.isNull()) << "the table does not list the imported terms";

  stop(*host);
}

}  // namespace
