// The EHR targets end to end: the real program with its module, for a user
// who signed in before, on the test desktop (its accessibility bus and
// window manager), with its real host bridges: the MEDITECH extension's
// WebSocket server and the remote-session socket. Dictated commits come
// through the program's test-mode routes, as the engine's would, and go
// where the dictation target points.
//
// MEDITECH: the test page (the extension's stand-in: two MSpeech fields)
// in Chromium on the desktop, served on loopback with its origin allowed.
// With Chromium in front and a field focused the target follows the
// bridge: text written at the field's range reads back exactly through
// DevTools; the focus moved to the second field takes the next text; a
// click (XTest) into gtk_field's window brings the target back to local
// fields, and the next text lands in its GTK 3 text view.
//
// Remote session: the bridge's stand-in in its session mode, which carries
// out the session's requests on the field focused on this desktop
// (gtk_field's entry stands for the session's field). While it runs the
// home screen offers "Citrix Session Detected"; its Connect (found on the
// screen by Tesseract, clicked through XTest) moves the target to the
// session: a commit lands in the session's field, and a spoken "next
// field" selects the blank "[y]" there with its expected text. The
// stand-in ends: "Citrix Connection Lost" shows, the target is local
// again and the next commit lands in the text view through the local
// automation.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTcpServer>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/shell/test_mode/test_mode_client.h"
#include "base/json.h"
#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/signed_in_user.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"
#include "runner/tests/support/meditech_page_server.h"
#include "runner/text_automation/scratchpad/text_recognizer.h"

namespace runner::testing {
namespace {

constexpr char kTestModeToken[] = "ehr-targets-end-to-end";
const std::string kPageTitle = "MEDITECH test page";
const std::string kFieldTitle = "EHR local field";
// The program's lines that tell where the dictation target went.
constexpr char kToBridge[] = "Dareduziv target: MEDITECH bridge";
constexpr char kToLocal[] = "Dareduziv target: local";
constexpr char kFocused[] = "MEDITECH MSpeech control focused in";
constexpr char kConnected[] = "Connected to remote session successfully";
constexpr char kLost[] = "Remote connection lost";

// A loopback port that was free a moment ago.
// One word Tesseract read on a window, in the window's pixels.
struct ShownWord {
  std::string text;
  QRect box;
};

// The words of each line Tesseract reads on `image`, their boxes in its
// pixels.
std::vector<std::vector<ShownWord>> readLines(text_automation::scratchpad::TextRecognizer& recognizer,
                                              const QImage& image) {
  std::vector<std::vector<ShownWord>> lines;
  if (image.isNull()) return lines;
  // At twice its size, as the program's own recognition reads a capture:
  // the small type of a banner reads reliably so.
  const QImage pixels = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(pixels.width()) * pixels.height() * 4);
  for (int y = 0; y < pixels.height(); ++y) {
    std::memcpy(bgra.data() + static_cast<std::size_t>(y) * pixels.width() * 4, pixels.constScanLine(y),
                static_cast<std::size_t>(pixels.width()) * 4);
  }
  const auto read = recognizer.recognize(bgra, pixels.width(), pixels.height());
  if (!read) return lines;
  for (const auto& line : *read) {
    std::vector<ShownWord>& words = lines.emplace_back();
    for (const auto& word : line) {
      words.push_back({word.text, QRect(QPoint(word.box.left / 2, word.box.top / 2),
                                        QPoint(word.box.right / 2, word.box.bottom / 2))});
    }
  }
  return lines;
}

std::string lineText(const std::vector<ShownWord>& line) {
  std::string text;
  for (const ShownWord& word : line) text += (text.empty() ? "" : " ") + word.text;
  return text;
}

class EhrTargetsOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.ready()) << desktop_.problem();
    ASSERT_TRUE(display_.connected() && pointer_.connected()) << "no X display with XTest";
    ASSERT_EQ(user_.problem(), "");
    ASSERT_TRUE(page_.loaded()) << "the MEDITECH test page is not served";
    ASSERT_TRUE(install_.valid() && install_.linkEngine()) << "the program could not be installed";
    meditech_port_ = unusedListenPort();
    do {
      test_mode_port_ = unusedListenPort();
    } while (test_mode_port_ != 0 && test_mode_port_ == meditech_port_);
    ASSERT_GT(meditech_port_, 0);
    ASSERT_GT(test_mode_port_, 0);
    // The extension's port and its one allowed origin, the test page's.
    ASSERT_TRUE(writeDevelopmentProxySecrets(
        install_.folder(), QJsonObject{{"MEDITECH_WS_PORT", meditech_port_}, {"MEDITECH_EXTENSION_ORIGINS", page_.origin()}}));

    QProcessEnvironment environment = user_.environment();
    environment.insert("OVELIN_TEST_MODE_TOKEN", kTestModeToken);
    // The user's session bus is one of its own; the fields are read over
    // the desktop's accessibility bus.
    const std::string a11y = TestDesktop::accessibilityBusAddress();
    ASSERT_FALSE(a11y.empty());
    environment.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(a11y));
    program_ = install_.start(environment, RUNNER_SOURCE_DIR,
                              {"--test-mode", QStringLiteral("--test-mode-port=%1").arg(test_mode_port_)});
    ASSERT_TRUE(waitUntil([&] {
      const auto window = display_.findWindow(kProgramTitle);
      return (window && display_.isViewable(*window)) || !program_->running();
    }) && program_->running()) << program_->ending() << "\n" << output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return testMode("GET", "/testcmd/health").status == 200 || !program_->running(); }))
        << "the test-mode server did not answer\n" << output().toStdString();
    // Commits from now on go through the dictation's commit handling.
    ASSERT_EQ(testMode("POST", "/testcmd/fake_session_start", "{}").status, 200);

    field_ = std::make_unique<GtkField>(kFieldTitle, "", "", GtkPart::View);
    ASSERT_TRUE(field_->waitReady()) << field_->errors().toStdString();
  }

  void TearDown() override {
    if (HasFailure()) {
      std::fprintf(stderr, "%s\n", output().constData());
      if (bridge_) std::fprintf(stderr, "the session stand-in:\n%s\n", bridge_->readAll().constData());
    }
    if (bridge_ && bridge_->state() != QProcess::NotRunning) {
      bridge_->terminate();
      bridge_->waitForFinished(10000);
    }
    if (!program_) return;
    const std::vector<ProcessIdentity> children = program_->descendants();
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->exitCode(), 0) << program_->ending();
    EXPECT_TRUE(waitUntilGone(children)) << "a process the program started outlived it";
  }

  QByteArray output() const { return program_ ? program_->out() + program_->err() : QByteArray(); }
  qsizetype count(const char* line) const { return output().count(line); }
  // Until the program's output holds `line` more than `before` times.
  bool waitForMore(const char* line, qsizetype before) {
    return waitUntil([&] { return count(line) > before || !program_->running(); }, kDesktopDeadline) &&
           count(line) > before;
  }

  app::test::TestModeAnswer testMode(const std::string& method, const std::string& path, const std::string& body = {}) {
    return app::test::sendToTestMode(static_cast<std::uint16_t>(test_mode_port_),
                                     app::test::testModeRequestText(method, path, kTestModeToken, body));
  }
  // One dictated commit, as the engine delivers it.
  void commit(const std::string& text) {
    const app::test::TestModeAnswer answer =
        testMode("POST", "/testcmd/inject_dareduziv_commit", base::Json{{"text", text}}.dump());
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  // One spoken command, as the voice commands take it.
  void say(const std::string& words) {
    const app::test::TestModeAnswer answer =
        testMode("POST", "/testcmd/process", base::Json{{"text", words}, {"final", true}}.dump());
    ASSERT_EQ(answer.status, 200) << answer.body;
  }

  // A click (XTest) into the gtk_field window where no other window covers
  // it; false when all of it is covered.
  bool clickIntoField() {
    const auto window = display_.findWindow(kFieldTitle);
    const auto rect = window ? display_.screenRect(*window) : std::nullopt;
    if (!rect) return false;
    for (int y = rect->top() + rect->height() - 20; y > rect->top() + 10; y -= 20) {
      for (int x = rect->left() + 20; x < rect->right() - 10; x += 40) {
        if (!display_.within(*window, display_.topLevelAt(x, y))) continue;
        return pointer_.moveTo(*window, x - rect->left(), y - rect->top()) && pointer_.click();
      }
    }
    return false;
  }

  // Waits until a line of the program's window reads `title`; then the
  // box, in the window's pixels, of the filled button right of the line's
  // words whose label reads `action` (Tesseract reads its light label on
  // the fill only alone and in negative), or an empty box without an
  // action.
  std::optional<QRect> bannerShown(const std::string& title, const std::string& action = {}) {
    std::optional<QRect> found;
    waitUntil(
        [&] {
          const auto window = display_.findWindow(kProgramTitle);
          if (!window) return false;
          const QImage shown = display_.grab(*window);
          for (const auto& line : readLines(*recognizer_, shown)) {
            if (line.empty() || lineText(line).find(title) == std::string::npos) continue;
            if (action.empty()) {
              found = QRect();
              return true;
            }
            const QRect band(QPoint(line.back().box.right() + 8, line.front().box.top() - 6),
                             QPoint(shown.width() - 24, line.front().box.bottom() + 24));
            const std::optional<QRect> button = filledBox(shown, band);
            if (button && labelOf(shown, *button) == action) found = *button;
          }
          return found.has_value();
        },
        kDesktopDeadline);
    return found;
  }
  // The bounds of the largest patch of strongly coloured pixels (a filled
  // button's fill) in `area` of `image`.
  static std::optional<QRect> filledBox(const QImage& image, const QRect& area) {
    const QRect within = area.intersected(image.rect());
    const auto coloured = [&](const QPoint& at) {
      const QColor colour = image.pixelColor(at);
      return std::max({colour.red(), colour.green(), colour.blue()}) -
                 std::min({colour.red(), colour.green(), colour.blue()}) >
             100;
    };
    std::vector<bool> seen(static_cast<std::size_t>(within.width()) * within.height(), false);
    const auto visited = [&](const QPoint& at) {
      return seen[static_cast<std::size_t>(at.y() - within.top()) * within.width() + (at.x() - within.left())];
    };
    QRect best;
    qsizetype best_size = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
      for (int x = within.left(); x <= within.right(); ++x) {
        if (visited({x, y}) || !coloured({x, y})) continue;
        QRect box;
        qsizetype size = 0;
        std::vector<QPoint> pending{{x, y}};
        seen[static_cast<std::size_t>(y - within.top()) * within.width() + (x - within.left())] = true;
        while (!pending.empty()) {
          const QPoint at = pending.back();
          pending.pop_back();
          box |= QRect(at, QSize(1, 1));
          ++size;
          for (const QPoint next : {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)}) {
            if (!within.contains(next) || visited(next) || !coloured(next)) continue;
            seen[static_cast<std::size_t>(next.y() - within.top()) * within.width() + (next.x() - within.left())] =
                true;
            pending.push_back(next);
          }
        }
        if (size > best_size) {
          best = box;
          best_size = size;
        }
      }
    }
    if (best.width() < 16 || best.height() < 12) return std::nullopt;
    return best;
  }
  // The words Tesseract reads on `box` of `image` (a light label on a
  // dark fill), drawn dark on white with a margin.
  std::string labelOf(const QImage& image, const QRect& box) {
    const QImage label = image.copy(box.adjusted(3, 3, -3, -3)).convertToFormat(QImage::Format_Grayscale8);
    QImage page(label.width() + 32, label.height() + 32, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int y = 0; y < label.height(); ++y) {
      for (int x = 0; x < label.width(); ++x) {
        if (qGray(label.pixel(x, y)) > 160) page.setPixel(x + 16, y + 16, qRgb(0, 0, 0));
      }
    }
    std::string words;
    for (const auto& line : readLines(*recognizer_, page)) words += (words.empty() ? "" : " ") + lineText(line);
    return words;
  }

  TestDesktop desktop_;
  XDisplay display_;
  XPointer pointer_;
  SignedInUser user_;
  MeditechPageServer page_{QStringLiteral(RUNNER_MEDITECH_PAGE)};
  ProgramInstall install_{user_.folders().path("program")};
  int meditech_port_ = 0;
  int test_mode_port_ = 0;
  std::unique_ptr<HostProgram> program_;
  std::unique_ptr<GtkField> field_;
  std::unique_ptr<QProcess> bridge_;
  std::unique_ptr<text_automation::scratchpad::TextRecognizer> recognizer_ =
      text_automation::scratchpad::MakeTesseractRecognizer("eng");
};

TEST_F(EhrTargetsOnX, MeditechInChromiumTakesTheTextOfItsFocusedFieldUntilAnotherWindowIsActivated) {
  // Chromium beside gtk_field's window, so that a click can reach that.
  ChromiumPage page(kPageTitle, QUrl(page_.address(meditech_port_)), false,
                    {"--window-position=700,0", "--window-size=880,640"});
  ASSERT_TRUE(page.waitReady()) << page.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(page.windowTitle()));
  // The page said hello and focused its first field; in front, the user
  // starts a note there: "Pain: ", the caret after it.
  const qsizetype focusedBefore = count(kFocused);
  ASSERT_EQ(page.evaluate("(() => { const a = document.getElementById('note-a'); a.value = 'Pain: ';"
                          " document.getElementById('note-b').focus(); a.focus(); a.setSelectionRange(6, 6);"
                          " return a.value; })()"),
            "Pain: ");
  ASSERT_TRUE(waitForMore(kFocused, focusedBefore)) << "no MSpeech focus reached the target";
  ASSERT_TRUE(waitForMore(kToBridge, 0)) << "the target did not follow the bridge";

  ASSERT_NO_FATAL_FAILURE(commit("Mild."));
  const auto noteA = [&] { return page.evaluate("document.getElementById('note-a').value"); };
  const auto noteB = [&] { return page.evaluate("document.getElementById('note-b').value"); };
  EXPECT_TRUE(waitUntil([&] { return noteA() == "Pain: Mild."; }, kDesktopDeadline)) << noteA().value_or("(none)");

  // The user clicks into the second field: the next text goes there, not
  // into the field the last read was of.
  const qsizetype focusedAgain = count(kFocused);
  ASSERT_EQ(page.evaluate("(() => { document.getElementById('note-b').focus(); return document.activeElement.id; })()"),
            "note-b");
  ASSERT_TRUE(waitForMore(kFocused, focusedAgain));
  ASSERT_NO_FATAL_FAILURE(commit("No fever."));
  EXPECT_TRUE(waitUntil([&] { return noteB() == "No fever."; }, kDesktopDeadline)) << noteB().value_or("(none)");
  EXPECT_EQ(noteA(), "Pain: Mild.");

  // A click into gtk_field's window activates it: the target goes back to
  // local fields, and the text goes into the focused text view.
  const qsizetype localBefore = count(kToLocal);
  ASSERT_TRUE(clickIntoField()) << "gtk_field's window is covered";
  ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == display_.findWindow(kFieldTitle); },
                        kDesktopDeadline));
  ASSERT_TRUE(field_->focus(GtkPart::View));
  ASSERT_TRUE(waitForMore(kToLocal, localBefore)) << "the target stayed with the bridge";
  ASSERT_NO_FATAL_FAILURE(commit("Chest clear."));
  EXPECT_TRUE(waitUntil([&] { return field_->text(GtkPart::View) == "Chest clear."; }, kDesktopDeadline))
      << field_->text(GtkPart::View).value_or("(none)");
  EXPECT_EQ(noteB(), "No fever.");
}

TEST_F(EhrTargetsOnX, ARemoteSessionIsOfferedConnectedWrittenToAndLost) {
  ASSERT_TRUE(recognizer_);
  // The session's field: gtk_field's entry, focused, which the stand-in
  // works on.
  ASSERT_TRUE(field_->focus(GtkPart::Entry));
  bridge_ = std::make_unique<QProcess>();
  bridge_->setProcessChannelMode(QProcess::MergedChannels);
  bridge_->start(RUNNER_FAKE_REMOTE_BRIDGE, {"--session", user_.folders().path("runtime") + "/OvelinDareduziv"});
  ASSERT_TRUE(waitUntil([&] { return bridge_->readAllStandardOutput().size() > 0 || bridge_->state() == QProcess::NotRunning; }) &&
              bridge_->state() == QProcess::Running);

  ASSERT_TRUE(waitForMore("Remote session detected", 0));
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  const std::optional<QRect> connect = bannerShown("Citrix Session Detected", "Connect");
  ASSERT_TRUE(connect) << "no \"Citrix Session Detected\" with its Connect on the home screen";
  const auto window = display_.findWindow(kProgramTitle);
  ASSERT_TRUE(window);
  ASSERT_TRUE(pointer_.moveTo(*window, connect->center().x(), connect->center().y()) && pointer_.click());
  ASSERT_TRUE(waitForMore(kConnected, 0)) << "Connect did not connect to the session";

  // The session's field in front again; a connected session ignores the
  // focus on this desktop.
  ASSERT_TRUE(TestDesktop::activateWindow(kFieldTitle));
  ASSERT_TRUE(field_->focus(GtkPart::Entry));
  ASSERT_NO_FATAL_FAILURE(commit("Exam [y] done."));
  EXPECT_TRUE(waitUntil([&] { return field_->text(GtkPart::Entry) == "Exam [y] done."; }, kDesktopDeadline))
      << field_->text(GtkPart::Entry).value_or("(none)");
  EXPECT_EQ(field_->text(GtkPart::View), "");

  // "next field" from the start of the line selects the blank.
  ASSERT_TRUE(field_->select(GtkPart::Entry, 0, 0));
  ASSERT_NO_FATAL_FAILURE(say("next field"));
  EXPECT_TRUE(waitUntil([&] { return field_->selection(GtkPart::Entry) == std::pair(5, 8); }, kDesktopDeadline))
      << "the blank was not selected";

  // The stand-in ends, as a bridge does when the session closes.
  const qsizetype lostBefore = count(kLost);
  bridge_->terminate();
  ASSERT_TRUE(bridge_->waitForFinished(10000));
  ASSERT_TRUE(waitForMore(kLost, lostBefore)) << "the program did not see the session go";
  ASSERT_TRUE(TestDesktop::activateWindow(kProgramTitle));
  EXPECT_TRUE(bannerShown("Citrix Connection Lost")) << "no \"Citrix Connection Lost\" on the home screen";

  ASSERT_TRUE(TestDesktop::activateWindow(kFieldTitle));
  ASSERT_TRUE(field_->focus(GtkPart::View));
  ASSERT_NO_FATAL_FAILURE(commit("No fever."));
  EXPECT_TRUE(waitUntil([&] { return field_->text(GtkPart::View) == "No fever."; }, kDesktopDeadline))
      << field_->text(GtkPart::View).value_or("(none)");
  EXPECT_EQ(field_->text(GtkPart::Entry), "Exam [y] done.");
}

}  // namespace
}  // namespace runner::testing
