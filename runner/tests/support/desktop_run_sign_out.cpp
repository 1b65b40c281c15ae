#include "runner/tests/support/desktop_run_sign_out.h"

#include <QString>

#include <chrono>
#include <set>

#include "base/json.h"
#include "devproxy/history_endpoints.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/support/desktop_run_report.h"

namespace runner::testing {
namespace {

using namespace std::chrono_literals;

// Hang guards, never a pace: each wait ends as soon as what it waits for
// came (a sign-out waits for the dictation's end, which waits for the
// engine's drain and the history's save).
constexpr std::chrono::milliseconds kStepDeadline = 120s;

constexpr const char* kMicrophoneLive = "Audio pipeline started";
constexpr const char* kStopped = "Dareduziv stopped (";
constexpr const char* kPrefetched = "[LATENCY] prefetched signed URLs";
constexpr const char* kPadWaiting = "waiting for Transfer or Delete";
// What the next account's own dictations hear: one word too short for the
// leak checks.
constexpr const char* kOwnScript = "stretch\n300 okay\n";

qsizetype count(SignOutRunParts& run, const char* line) { return run.output().count(line); }

std::string savePicture(SignOutRunParts& run, const QImage& picture, const std::string& name) {
  const std::filesystem::path file = run.work / name;
  picture.save(QString::fromStdString(file.string()));
  return file.string();
}

std::string signInThroughThePage(SignOutRunParts& run, const corvane::tools::TestAccount& account,
                                 std::size_t replacing) {
  const std::optional<std::uint32_t> window = run.programWindow();
  if (!window) return "the program's window is gone";
  // In front: a commit typed into the target during the sign-out may have
  // brought the target's window over it.
  TestDesktop::activateWindow(kProgramTitle);
  SignInPage page(run.display, run.pointer, run.keyboard, *window);
  if (const std::string failed = page.signInWithPassword(run.backend, account, replacing); !failed.empty()) {
    return account.email + "'s sign-in: " + failed;
  }
  if (!page.homeShellDrawn()) return "no home shell for " + account.email;
  run.mark(account.email + " signed in through the sign-in page (home shell drawn)");
  return {};
}

std::string logOutOnTheAccountPage(SignOutRunParts& run, const std::string& picture) {
  if (const std::string failed = run.press("Account"); !failed.empty()) return failed;
  if (const std::string failed = run.press("Log out"); !failed.empty()) return failed;
  const std::optional<std::uint32_t> window = run.programWindow();
  QImage shown;
  const bool signedOut = window && waitUntil(
                                       [&] {
                                         // In front, so that no other window hides a part of it.
                                         TestDesktop::activateWindow(kProgramTitle);
                                         shown = run.display.grab(*window);
                                         return onSignInPage(shown);
                                       },
                                       kStepDeadline);
  const std::string kept = savePicture(run, shown, picture);
  if (!signedOut) return "no sign-in page after \"Log out\" (" + kept + ")";
  run.mark("logged out (the sign-in page, " + kept + ")");
  return {};
}

// The pad's buttons on the overlay, where a picture of it shows them.
bool padShown(SignOutRunParts& run, QImage* screen = nullptr) {
  bool shown = false;
  for (const auto& [area, image] : run.overlayPictures()) {
    if (padButtons(image, run.overlayPrimary, run.padCardEdge)) shown = true;
  }
  if (screen != nullptr) *screen = run.display.grab(run.display.root());
  return shown;
}

// Waits until the toggle's press started a dictation (true) or stopped
// one (false); none when neither came.
std::optional<bool> toggleOutcome(SignOutRunParts& run, qsizetype liveBefore, qsizetype stopsBefore) {
  std::optional<bool> started;
  waitUntil(
      [&] {
        if (count(run, kStopped) > stopsBefore) started = false;
        if (count(run, kMicrophoneLive) > liveBefore) started = true;
        return started.has_value();
      },
      kStepDeadline);
  return started;
}

std::string playToTheEnd(QProcess& player) {
  if (!waitUntil([&] { return player.state() == QProcess::NotRunning; }, kStepDeadline + kStepDeadline)) {
    player.kill();
    player.waitForFinished();
    return "the passage did not finish playing";
  }
  if (player.exitCode() != 0) return "paplay failed: " + player.readAllStandardError().toStdString();
  return {};
}

std::set<std::string> historyIds(const SignInBackend& backend) {
  std::set<std::string> ids;
  for (const base::Json& record : backend.app().history().records()) ids.insert(record.value("dareduziv_uuid", ""));
  return ids;
}

// The newest history record of `account` holding one of `words` that is
// not one of `before`; none when it has none.
std::optional<base::Json> savedWith(const SignInBackend& backend, std::int64_t account,
                                    const std::vector<std::string>& words, const std::set<std::string>& before) {
  for (const base::Json& record : backend.app().history().records()) {
    if (record.value("tarvik_account_id", std::int64_t{0}) != account) continue;
    if (before.contains(record.value("dareduziv_uuid", ""))) continue;
    if (!heldWord(record.value("dareduziv_text", ""), words).empty()) return record;
  }
  return std::nullopt;
}

// The account the signed-URL request for that upload session was made for.
std::optional<std::int64_t> grantedTo(const SignInBackend& backend, const std::string& session) {
  for (const corvane::tools::ProxyHttpRequest& request : backend.requests()) {
    if (request.method != "POST" || request.path != "/v1/tarvik/generate_signed_urls") continue;
    const base::Json body = base::Json::parse(request.body, nullptr, false);
    if (!body.is_object() || body.value("upload_session_id", "") != session) continue;
    return backend.app().account_of(request.authorization);
  }
  return std::nullopt;
}

}  // namespace

std::string firstAccountsWordsUnder(const SignInBackend& backend, std::int64_t next,
                                    const std::vector<std::string>& words,
                                    const std::vector<std::string>& firstSessions, std::size_t from) {
  std::string found;
  const std::vector<corvane::tools::ProxyHttpRequest> requests = backend.requests();
  std::set<std::string> nextSessions;
  for (std::size_t i = from; i < requests.size(); ++i) {
    const corvane::tools::ProxyHttpRequest& request = requests[i];
    const base::Json body = base::Json::parse(request.body, nullptr, false);
    std::optional<std::int64_t> account = backend.app().account_of(request.authorization);
    // The tracking events go with the anonymous token: their envelope names
    // the account.
    if (request.path == "/v1/track/tarvik_event" && body.is_object() && body.contains("tarvik_account_id") &&
        body["tarvik_account_id"].is_number_integer()) {
      account = body["tarvik_account_id"].get<std::int64_t>();
    }
    if (account != next) continue;
    if (request.path == "/v1/tarvik/generate_signed_urls" && body.is_object()) {
      nextSessions.insert(body.value("upload_session_id", ""));
    }
    const std::string text = body.is_discarded() ? request.body : jsonTexts(body);
    if (const std::string word = heldWord(text, words); !word.empty()) {
      found += "  " + request.method + " " + request.path + " for account " + std::to_string(next) + " holds \"" +
               word + "\"\n";
    }
  }
  for (const base::Json& record : backend.app().history().records()) {
    if (record.value("tarvik_account_id", std::int64_t{0}) != next) continue;
    if (const std::string word = heldWord(record.value("dareduziv_text", ""), words); !word.empty()) {
      found += "  the history of account " + std::to_string(next) + " keeps " +
               record.value("dareduziv_uuid", std::string("?")) + " holding \"" + word + "\"\n";
    }
  }
  for (const corvane::tools::DiagnosticsReceipt& upload : backend.uploads()) {
    for (const std::string& session : firstSessions) {
      if (nextSessions.contains(session) && upload.path.find("/" + session + "/") != std::string::npos) {
        found += "  the recording of " + session + " was uploaded to account " + std::to_string(next) +
                 "'s addresses (" + upload.path + ")\n";
      }
    }
  }
  return found;
}

namespace {

// The program's whole tree on the accessibility bus now, or why it could
// not be read.
std::optional<std::vector<std::string>> readTree(const std::function<std::optional<std::vector<std::string>>()>& read,
                                                 std::string* failed) {
  std::optional<std::vector<std::string>> tree = read();
  if (!tree) *failed = "the program's accessibility tree could not be read";
  return tree;
}

// The lines of the program's whole tree that hold one of `words` that no
// line of `before` (the tree before the dictation) held: the dictation's
// words still readable on the bus. Empty when there are none.
std::string dictationLeftOnTheTree(const std::vector<std::string>& tree, const std::vector<std::string>& before,
                                   const std::vector<std::string>& words) {
  std::vector<std::string> fresh;
  for (const std::string& word : words) {
    bool there = false;
    for (const std::string& line : before) there = there || !heldWord(line, {word}).empty();
    if (!there) fresh.push_back(word);
  }
  std::string found;
  for (const std::string& line : tree) {
    if (const std::string word = heldWord(line, fresh); !word.empty()) found += "  \"" + word + "\" in " + line + "\n";
  }
  return found;
}

}  // namespace

std::string signOutWhileDictating(SignOutRunParts& run, const corvane::tools::TestAccount& first,
                                  const corvane::tools::TestAccount& next, const std::string& passage) {
  const std::vector<std::string> words = leakWords(passage);
  const std::size_t from = run.backend.requests().size();
  const std::set<std::string> before = historyIds(run.backend);
  std::string unread;
  const std::optional<std::vector<std::string>> treeBefore = readTree(run.wholeTree, &unread);
  if (!treeBefore) return unread;
  if (const std::string failed = logOutOnTheAccountPage(run, "signout-before-dictating.png"); !failed.empty()) {
    return failed;
  }
  const qsizetype prefetched = count(run, kPrefetched);
  if (const std::string failed = signInThroughThePage(run, first, next.email.size()); !failed.empty()) return failed;
  if (const std::string failed = run.focusField(); !failed.empty()) return failed;
  if (!run.clearField()) return "the field could not be emptied for the dictation";
  // A start never waits for the upload addresses: the press comes once the
  // program holds this account's, so that its recording is uploaded.
  if (!waitUntil([&] { return count(run, kPrefetched) > prefetched; }, kStepDeadline)) {
    return "the program did not fetch " + first.email + "'s upload addresses";
  }

  const qsizetype liveBefore = count(run, kMicrophoneLive);
  const qsizetype stopsBefore = count(run, kStopped);
  if (const std::string failed = run.tapToggle(); !failed.empty()) return failed;
  if (!waitUntil([&] { return count(run, kMicrophoneLive) > liveBefore; }, kStepDeadline)) {
    return "the microphone never went live after the toggle hotkey";
  }
  run.mark("dictation toggled on for " + first.email);
  QProcess player;
  run.startPassage(player);
  if (!waitUntil([&] { return !run.fieldText().value_or("").empty(); }, kStepDeadline)) {
    return "no word of the dictation reached the field before the sign-out";
  }
  run.mark("the first words are in the field; \"Log out\" while the passage still plays");
  if (const std::string failed = logOutOnTheAccountPage(run, "signout-dictating-sign-in.png"); !failed.empty()) {
    return failed;
  }
  if (count(run, kStopped) <= stopsBefore) return "the dictation was still running once the sign-in page showed";

  if (const std::string failed = signInThroughThePage(run, next, first.email.size()); !failed.empty()) return failed;
  // The next clinician's own note, empty.
  if (const std::string failed = run.focusField(); !failed.empty()) return failed;
  if (!run.clearField()) return "the field could not be emptied for " + next.email;
  // With the field in front the overlay shows the pill; the first look
  // that finds it must find it idle (its start button drawn), not with the
  // level meter of the last account's recording.
  QImage screen;
  bool idle = false;
  const bool seen = waitUntil(
      [&] {
        for (const auto& [area, image] : run.overlayPictures()) {
          idle = idle || discBox(image, run.overlayPrimary, 18, 26).has_value();
        }
        screen = run.display.grab(run.display.root());
        const bool recording = pillMeterBars(screen).has_value();
        idle = idle && !recording;
        return idle || recording;
      },
      kStepDeadline);
  const std::string pill = savePicture(run, screen, "signout-dictating-pill.png");
  if (!seen || !idle) {
    return std::string("the pill ") + (seen ? "still records" : "never showed") + " once " + next.email +
           " signed in (" + pill + ")";
  }
  run.mark("the pill is idle for " + next.email + ", not recording (" + pill + ")");
  // Nothing of the last account's dictation is left readable for the next
  // one, on the screen or off it, in either window.
  const std::optional<std::vector<std::string>> treeAfter = readTree(run.wholeTree, &unread);
  if (!treeAfter) return unread;
  if (const std::string left = dictationLeftOnTheTree(*treeAfter, *treeBefore, words); !left.empty()) {
    return "the program's accessibility tree still holds " + first.email + "'s dictation for " + next.email + ":\n" +
           left;
  }
  run.mark("nothing of " + first.email + "'s dictation on the program's accessibility tree");
  if (const std::string failed = playToTheEnd(player); !failed.empty()) return failed;
  // The next account's own dictations hear one short word at the most:
  // whatever of the passage's words reaches the backend or the field from
  // now on is the first account's.
  run.backend.replay(kOwnScript);
  const qsizetype liveAtStop = count(run, kMicrophoneLive);
  const qsizetype stopsAtStop = count(run, kStopped);
  if (const std::string failed = run.tapToggle(); !failed.empty()) return failed;
  const std::optional<bool> started = toggleOutcome(run, liveAtStop, stopsAtStop);
  if (!started) return "the toggle hotkey neither stopped a dictation nor started one";
  if (*started) {
    // Nothing ran: the press started the next account's own dictation,
    // which the next press ends.
    run.mark("the hotkey found no dictation running and started " + next.email + "'s own");
    const qsizetype stopsOfOwn = count(run, kStopped);
    if (const std::string failed = run.tapToggle(); !failed.empty()) return failed;
    if (!waitUntil([&] { return count(run, kStopped) > stopsOfOwn; }, kStepDeadline)) {
      return "the next account's own dictation did not stop";
    }
  } else {
    run.mark("the hotkey stopped a dictation still running for " + next.email);
  }
  run.backend.replay(run.passageScript);

  // The backend's records once the dictation was saved, under whichever
  // account.
  std::optional<base::Json> saved;
  std::string leaks;
  waitUntil(
      [&] {
        saved = savedWith(run.backend, first.account_id, words, before);
        leaks = firstAccountsWordsUnder(run.backend, next.account_id, words, {}, from);
        return saved.has_value() || !leaks.empty();
      },
      kStepDeadline);
  if (!leaks.empty()) return "the backend took " + first.email + "'s dictation under " + next.email + ":\n" + leaks;
  if (!saved) return "the history of " + first.email + " never kept the dictation";
  const std::string session = saved->value("dareduziv_uuid", "");
  const auto uploaded = [&] {
    for (const corvane::tools::DiagnosticsReceipt& upload : run.backend.uploads()) {
      if (upload.method == "PUT" && upload.bytes > 0 && upload.path.ends_with("/" + session + "/session.wav")) {
        return true;
      }
    }
    return false;
  };
  if (!waitUntil(uploaded, kStepDeadline)) return "the recording of " + session + " was never uploaded";
  if (grantedTo(run.backend, session) != first.account_id) {
    return "the recording of " + session + " went to upload addresses not given to " + first.email;
  }
  run.mark("the dictation " + session + " is in " + first.email + "'s history, its recording uploaded to its "
           "addresses");
  leaks = firstAccountsWordsUnder(run.backend, next.account_id, words, {session}, from);
  if (!leaks.empty()) return "the backend took " + first.email + "'s dictation under " + next.email + ":\n" + leaks;
  const std::optional<std::string> field = run.fieldText();
  if (!field || !heldWord(*field, words).empty()) {
    return "the field " + next.email + " emptied at its sign-in holds \"" + field.value_or("<unreadable>") + "\"";
  }
  run.mark("nothing of the dictation under " + next.email + ": not in its history, its tracking events, its "
           "requests, its uploads or its field");
  return {};
}

std::string signOutWithThePadOpen(SignOutRunParts& run, const corvane::tools::TestAccount& first,
                                  const corvane::tools::TestAccount& next, const std::string& passage) {
  const std::vector<std::string> words = leakWords(passage);
  std::string unread;
  const std::optional<std::vector<std::string>> treeBefore = readTree(run.overlayTree, &unread);
  if (!treeBefore) return unread;
  if (const std::string failed = run.focusField(); !failed.empty()) return failed;
  if (!run.clearField() || !run.unfocusField()) return "the target's window kept a field focused";
  run.mark("no field focused for " + first.email + "'s dictation");
  const qsizetype liveBefore = count(run, kMicrophoneLive);
  const qsizetype stopsBefore = count(run, kStopped);
  const qsizetype waitingBefore = count(run, kPadWaiting);
  if (const std::string failed = run.tapToggle(); !failed.empty()) return failed;
  if (!waitUntil([&] { return count(run, kMicrophoneLive) > liveBefore; }, kStepDeadline)) {
    return "the microphone never went live after the toggle hotkey";
  }
  QProcess player;
  run.startPassage(player);
  if (const std::string failed = playToTheEnd(player); !failed.empty()) return failed;
  if (const std::string failed = run.tapToggle(); !failed.empty()) return failed;
  if (!waitUntil([&] { return count(run, kStopped) > stopsBefore && count(run, kPadWaiting) > waitingBefore; },
                 kStepDeadline)) {
    return "the dictation with no field focused did not leave its words in the pad";
  }
  QImage screen;
  const bool open = waitUntil([&] { return padShown(run, &screen); }, kStepDeadline);
  const std::string openPicture = savePicture(run, screen, "signout-pad-open.png");
  if (!open) return "the pad holding the dictation is not on the screen (" + openPicture + ")";
  run.mark("the pad holds " + first.email + "'s dictation, waiting for Transfer or Delete (" + openPicture + ")");

  if (const std::string failed = logOutOnTheAccountPage(run, "signout-pad-sign-in.png"); !failed.empty()) {
    return failed;
  }
  if (const std::string failed = signInThroughThePage(run, next, first.email.size()); !failed.empty()) return failed;
  if (const std::string failed = run.focusField(); !failed.empty()) return failed;
  const std::optional<std::string> atSignIn = run.fieldText();
  const bool gone = waitUntil([&] { return !padShown(run, &screen); }, kStepDeadline);
  const std::string nextPicture = savePicture(run, screen, "signout-pad-next.png");
  if (!gone) return "the pad with " + first.email + "'s dictation is still on the screen (" + nextPicture + ")";
  run.mark("no pad on the screen for " + next.email + " (" + nextPicture + ")");
  // Nor on the overlay's tree on the accessibility bus, in objects not
  // shown. (The main window is left out: the next account's own history
  // rightly shows the same passage, dictated in the first case.)
  const std::optional<std::vector<std::string>> treeAfter = readTree(run.overlayTree, &unread);
  if (!treeAfter) return unread;
  if (const std::string left = dictationLeftOnTheTree(*treeAfter, *treeBefore, words); !left.empty()) {
    return "the overlay's accessibility tree still holds " + first.email + "'s pad for " + next.email + ":\n" + left;
  }
  run.mark("nothing of " + first.email + "'s pad on the overlay's accessibility tree");
  const std::optional<std::string> field = run.fieldText();
  if (field != atSignIn || !heldWord(field.value_or(""), words).empty()) {
    return "the next account's field holds \"" + field.value_or("<unreadable>") + "\"";
  }
  run.mark(next.email + "'s field untouched");
  return {};
}

}  // namespace runner::testing
