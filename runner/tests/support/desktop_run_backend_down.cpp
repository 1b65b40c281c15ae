#include "runner/tests/support/desktop_run_backend_down.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "devproxy/scripted_faults.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/scratchpad/text_recognizer.h"

namespace runner::testing {

namespace {

using namespace std::chrono_literals;
using runner::text_automation::scratchpad::RecognitionError;
using runner::text_automation::scratchpad::RecognizedLine;
using runner::text_automation::scratchpad::TextRecognizer;

// A hang guard only: each wait ends as soon as the screen shows it.
constexpr std::chrono::milliseconds kScreenDeadline = 120s;
// Wheel notches a read turns when the screen lacks what it looks for.
constexpr int kDown = 2;
constexpr int kUp = -3;
// Reads that turn the wheel one way before it turns the other: what a
// read missed as the page went by (a word misread once) comes by again.
constexpr int kTurnsOneWay = 8;
const std::string kDictionaryPath = "/v1/tarvik/personal_dictionary/";
const std::string kUserInfoPath = "/v1/tarvik/tarvik_user/user_info";
// The account's first name, as the proxy's user info gives it.
const std::string kFirstName = "dana";
constexpr const char* kWithoutDictionary = "Dictating without the personal dictionary";

// What the text recognition reads in a picture of the program's window:
// its words in lower case, one blank apart (and one at either end), and
// where each word's middle is in the window.
struct ReadScreen {
  QImage picture;
  std::string text = " ";
  std::vector<std::pair<std::string, QPoint>> words;

  bool holds(const std::string& words_in_a_row) const { return text.find(" " + words_in_a_row) != std::string::npos; }
  // The middle of the first word that starts with `word` and is followed
  // by one that starts with `next`, or goes on with `next` itself (a gap
  // the recognition did not see).
  std::optional<QPoint> where(const std::string& word, const std::string& next) const {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i].first.rfind(word, 0) != 0) continue;
      const bool joined = words[i].first.compare(word.size(), next.size(), next) == 0;
      if (joined || (i + 1 < words.size() && words[i + 1].first.rfind(next, 0) == 0)) return words[i].second;
    }
    return std::nullopt;
  }
};

class ScreenReader {
 public:
  ReadScreen read(QImage shown) {
    ReadScreen read;
    read.picture = std::move(shown);
    if (read.picture.isNull()) return read;
    // Three times the size: the small texts read far better.
    constexpr int kScale = 3;
    const QImage scaled = read.picture
                              .scaled(read.picture.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    const std::vector<std::uint8_t> pixels(scaled.constBits(), scaled.constBits() + scaled.sizeInBytes());
    std::optional<std::vector<RecognizedLine>> lines;
    try {
      lines = recognizer_->recognize(pixels, scaled.width(), scaled.height());
    } catch (const RecognitionError&) {
      return read;
    }
    for (const RecognizedLine& line : lines.value_or(std::vector<RecognizedLine>())) {
      for (const auto& word : line) {
        std::string lower = word.text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        read.text += lower + " ";
        read.words.emplace_back(lower, QPoint((word.box.left + word.box.right) / 2 / kScale,
                                              (word.box.top + word.box.bottom) / 2 / kScale));
      }
    }
    return read;
  }
 private:
  std::unique_ptr<TextRecognizer> recognizer_ = runner::text_automation::scratchpad::MakeTesseractRecognizer("eng");
};

}  // namespace

std::string runBackendDown(const BackendDownRun& run) {
  ScreenReader reader;
  // The screen read until it holds what `shows` wants, the page scrolled
  // by `notches` after each read that does not (the dictionary card lies
  // below the home page's fold, the welcome above it), the other way after
  // a few such reads, its last picture kept as backend-down-NAME.png.
  const auto screenUntil = [&](const std::string& name, const std::function<bool(const ReadScreen&)>& shows,
                               int notches) {
    ReadScreen last;
    bool scrolled = false;
    int turns = 0;
    const bool shown = waitUntil(
        [&] {
          last = reader.read(run.programPicture());
          // Once scrolled, only a page that has stopped moving counts: a
          // place read on a moving page is gone by the click.
          if (shows(last)) return !scrolled || samePicture(run.programPicture(), last.picture);
          if (notches != 0) {
            const int way = (turns++ / kTurnsOneWay) % 2 == 0 ? notches : -notches;
            scrolled = run.scrollProgram(way) || scrolled;
          }
          return false;
        },
        kScreenDeadline);
    const std::filesystem::path file = run.work / ("backend-down-" + name + ".png");
    last.picture.save(QString::fromStdString(file.string()));
    std::printf("The %s screen read: %s (%s)\n", name.c_str(), last.text.c_str(), file.c_str());
    return std::make_pair(shown, last);
  };

  // Signed in by the stored login, the backend down for the account's
  // loads: their connections close without a reply.
  const std::string restarted = run.restart([&] {
    corvane::tools::ScriptedFault closed;
    closed.close_without_reply = true;
    run.faults.set(kDictionaryPath, closed);
    run.faults.set(kUserInfoPath, closed);
    return std::string();
  });
  if (!restarted.empty()) return restarted;
  run.mark("program restarted signed in, the backend down for the dictionary and the user info");

  const auto [down_said, down] = screenUntil(
      "home", [](const ReadScreen& s) { return s.holds("could not reach the server"); }, kDown);
  if (!down_said) return "with the backend down the home screen never said that the dictionary could not be loaded";
  if (down.holds("dictionary is a collection of word replacements")) {
    return "with the backend down the dictionary card showed the empty dictionary's introduction";
  }
  const auto [top_shown, top] = screenUntil(
      "home-top", [](const ReadScreen& s) { return s.holds("welcome"); }, kUp);
  if (!top_shown) return "with the backend down the home screen's welcome never came back into view";
  if (down.holds(kFirstName) || top.holds(kFirstName)) return "with the backend down the home screen named the user";
  run.mark("home screen: the dictionary could not be loaded, nobody named");

  run.faults.clear(kDictionaryPath);
  run.faults.clear(kUserInfoPath);
  run.mark("backend back");

  // The next dictation loads what failed before it goes on.
  if (const std::string focused = run.backToTarget(); !focused.empty()) return focused;
  if (const std::string dictated = run.dictate(); !dictated.empty()) return dictated;
  if (run.output().contains(kWithoutDictionary)) {
    return "the dictation was said to run without the personal dictionary once the backend was back";
  }

  // The card's button counts the rows ("Manage (N)") once a list is there.
  const auto [named_said, named] = screenUntil(
      "back-home-top",
      // "Welcome Back" once the history holds a dictation.
      [](const ReadScreen& s) { return s.holds("welcome " + kFirstName) || s.holds("welcome back " + kFirstName); },
      kUp);
  if (!named_said) return "once the backend was back the home screen did not name the user";
  const auto [back_said, back] = screenUntil(
      "back-home",
      [](const ReadScreen& s) { return s.where("manage", "(") && !s.holds("could not reach the server"); }, kDown);
  if (!back_said) return "once the backend was back the home screen did not show the dictionary";
  run.mark("home screen: the user named, the dictionary's rows counted");

  // The card's "Manage (N)" opens the dictionary page.
  const std::optional<QPoint> manage = back.where("manage", "(");
  if (!manage || !run.clickProgram(*manage)) return "the dictionary card's \"Manage\" could not be clicked";
  const auto [page_said, page] = screenUntil(
      "dictionary",
      [](const ReadScreen& s) {
        // The account's entries: "CT" (heard as "sea tea") and "Tylenol".
        return s.holds("your dictionary") && s.holds("ct") && s.holds("tylenol") &&
               !s.holds("could not reach the server");
      },
      0);
  if (!page_said) return "the dictionary page did not show the account's entries once the backend was back";
  run.mark("dictionary page: the account's entries shown");
  return {};
}

}  // namespace runner::testing
