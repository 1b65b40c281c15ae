/*
 * Drives the running program through two cases in which a dictation cannot reach the proxy's
 * history, and checks that it is kept and posted later exactly once. The first half has the
 * history answer 503, tries to sign out, stays, and lets the history recover; the second has the
 * token refused during a dictation and signs in again. Evidence comes from three sides: lines in
 * the program's output, text or names read from its window, and the records the proxy holds. Both
 * halves run on one object, because the record count the first leaves behind is the baseline of
 * the second. A step that fails returns a message, which ends the run; an empty string means go
 * on.
 */
#include "runner/tests/support/desktop_run_kept_dictations.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/json.h"
#include "devproxy/history_endpoints.h"
#include "devproxy/scripted_faults.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/sign_in_page.h"
#include "runner/tests/integration/test_desktop.h"

namespace runner::testing {
namespace {

using namespace std::chrono_literals;

// Hang guards, never a pace: each wait ends as soon as what it waits for
// came.
constexpr std::chrono::milliseconds kStepDeadline = 120s;
// What the clinician is promised: a dictation kept while the history was
// down is posted within a minute of its return.
constexpr std::chrono::milliseconds kBackWithinDeadline = 60s;

// Searched for in the program's output as exact, case-sensitive text, so a change of wording there
// must be made here too. The resend line includes its number: "Resent 2 unsent dictations" would
// not match.
constexpr const char* kKept = "locally until the server takes it";
constexpr const char* kResent = "Resent 1 unsent dictations";
constexpr const char* kExpired = "Session expired (401)";
// The dialog's title and the sign-in page's notice, as the recognition
// reads them (it may split a bold word).
constexpr const char* kDialogTitle = "not saved yet";
constexpr const char* kDialogSays = "could not be saved to your history";
// Compared with a lowered name, so it has to stay in lower case.
constexpr const char* kSignInSays = "has not reached the history yet";

// The unsigned char parameter matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII text can be where char is signed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The account's records the proxy stores, and how many of them hold `word`.
std::vector<base::Json> recordsOf(const SignInBackend& backend, std::int64_t account) {
  // Copies, not references: a list taken before a dictation stays as it was while the proxy's
  // history grows, so the two can be compared later.
  std::vector<base::Json> own;
  for (const base::Json& record : backend.app().history().records()) {
    if (record.value("tarvik_account_id", base::Json()) == account) own.push_back(record);
  }
  return own;
}
// Counts records, not occurrences: a record with the word twice adds one. Case is ignored and
// parts of words match, so "art" is also found in "Heart". A record without the text field counts
// as empty text.
std::size_t holding(const std::vector<base::Json>& records, const std::string& word) {
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const base::Json& record) {
    return lowered(record.value("dareduziv_text", std::string())).find(lowered(word)) != std::string::npos;
  }));
}

class Run {
 public:
  explicit Run(const KeptDictationsRun& run) : run_(run), account_(run.backend.app().account()) {}

  // Needs an output that holds no resend or "Logout successful" line yet, since both are looked
  // for from the output's start.
  std::string signOutWithTheHistoryDown() {
    const std::vector<base::Json> before = recordsOf(run_.backend, account_.account_id);
    std::printf("The proxy's history of %s before: %zu records, %zu holding \"%s\"\n", account_.email.c_str(),
                before.size(), holding(before, run_.passageWord), run_.passageWord.c_str());
    // Set before the dictation and cleared only after the dialog is answered, so that the
    // dictation is still unsent when "Log out" is pressed; with nothing unsent there would be
    // nothing to ask about.
    run_.backend.faults().set(kHistory,
                              corvane::tools::ScriptedFault{503, std::string("Service unavailable"), {}, false});
    run_.mark("the history answers 503");
    // Taken before dictating, so that only a new line ends the wait: with 2 lines already there, a
    // third is needed.
    const qsizetype kept = count(kKept);
    if (const std::string failed = run_.dictate(); !failed.empty()) return failed;
    if (!waitUntil([&] { return count(kKept) > kept; }, kStepDeadline)) {
      return "the dictation the history refused was not kept (no \"Kept dictation\" line)";
    }
    run_.mark("the dictation kept on this machine");

    if (const std::string failed = run_.press("Account"); !failed.empty()) return failed;
    if (const std::string failed = run_.press("Log out"); !failed.empty()) return failed;
    std::pair<QImage, std::string> dialog;
    const bool asked = waitUntil(
        [&] {
          dialog = run_.screenText();
          return dialog.second.find(kDialogTitle) != std::string::npos;
        },
        kStepDeadline);
    // Saved before the result is judged, so a failed run leaves the last screen to look at.
    const std::string picture = save(dialog.first, "kept-signout-dialog.png");
    std::printf("The screen after \"Log out\" read: %s (%s)\n", dialog.second.c_str(), picture.c_str());
    if (!asked) return "\"Log out\" with a dictation unsent asked nothing";
    if (dialog.second.find(kDialogSays) == std::string::npos) {
      return "the sign-out's dialog did not say that the dictation could not be saved";
    }
    if (onSignInPage(dialog.first)) return "the sign-in page showed before the user chose";
    run_.mark("the sign-out's dialog asked");
    if (const std::string failed = run_.press("Stay signed in"); !failed.empty()) return failed;
    std::pair<QImage, std::string> after;
    if (!waitUntil(
            [&] {
              after = run_.screenText();
              // Without a picture there is no title to find either, which would pass for a closed
              // dialog; hence the null check.
              return !after.first.isNull() && after.second.find(kDialogTitle) == std::string::npos;
            },
            kStepDeadline)) {
      return "the dialog stayed after \"Stay signed in\"";
    }
    if (onSignInPage(after.first) || count("Logout successful") > 0) {
      return "\"Stay signed in\" signed the account out";
    }
    run_.mark("stayed signed in, the dictation still kept");

    run_.backend.faults().clear(kHistory);
    run_.mark("the history takes saves again");
    if (!waitUntil([&] { return count(kResent) > 0; }, kBackWithinDeadline)) {
      return "the kept dictation was not posted within a minute of the history's return";
    }
    const std::vector<base::Json> posted = recordsOf(run_.backend, account_.account_id);
    std::printf("The proxy's history after: %zu records, %zu holding \"%s\"\n", posted.size(),
                holding(posted, run_.passageWord), run_.passageWord.c_str());
    // Both counts must grow by exactly one. From 4 records with 2 holding the word, 5 and 3 pass;
    // 6 and 4, a dictation posted twice, fail, and so do 5 and 2, a record of something else.
    if (posted.size() != before.size() + 1 ||
        holding(posted, run_.passageWord) != holding(before, run_.passageWord) + 1) {
      return "the proxy did not hold one record more, of the dictation, once it was posted";
    }
    run_.mark("the kept dictation posted once the history was back (\"" + std::string(kResent) + "\")");
    records_ = posted.size();
    return {};
  }

  // Relies on the history taking saves again and on the record count stored by the first half.
  std::string expireDuringADictation() {
    if (const std::string focused = run_.backToTarget(); !focused.empty()) return focused;
    const qsizetype kept = count(kKept);
    if (const std::string failed = run_.dictateWhileTheTokenIsRefused(); !failed.empty()) return failed;
    const std::optional<std::uint32_t> window = run_.programWindow();
    std::pair<QImage, std::string> page;
    // Without a window the wait is skipped. Otherwise the output line and the sign-in page must
    // both be there in the same check, and the message tells which one was lacking.
    if (!window || !waitUntil(
                       [&] {
                         page = run_.screenText();
                         return count(kExpired) > 0 && onSignInPage(page.first);
                       },
                       kStepDeadline)) {
      return count(kExpired) == 0 ? "the refused token did not end the session"
                                  : "no sign-in page after the session expired";
    }
    // The notice's small text on its tint reads badly in the picture; its
    // name in the tree is what a screen reader says.
    std::optional<Shown> notice;
    // The wait's result is not needed: an empty notice after the deadline says the same, and is
    // reported once the picture is saved.
    waitUntil(
        [&] {
          for (const Shown& shown : run_.programTree()) {
            if (lowered(shown.name).find(kSignInSays) != std::string::npos) notice = shown;
          }
          return notice.has_value();
        },
        kStepDeadline);
    const std::string picture = save(run_.screenText().first, "kept-expiry-sign-in.png");
    std::printf("The sign-in page's notice after the expiry: [%s] \"%s\" (%s)\n", notice ? notice->role.c_str() : "",
                notice ? notice->name.c_str() : "none", picture.c_str());
    if (!notice) return "the sign-in page did not say that a dictation has not reached the history";
    if (count(kKept) <= kept) return "the dictation whose save was refused was not kept";
    const std::vector<base::Json> refused = recordsOf(run_.backend, account_.account_id);
    // An unchanged total shows that nothing was stored under the refused token, so the record that
    // comes after the sign-in is the kept one.
    if (refused.size() != records_) return "the proxy took a record while the account's token was refused";
    run_.mark("session expired: the sign-in page says the dictation is kept; the proxy holds " +
              std::to_string(refused.size()) + " records");

    TestDesktop::activateWindow(kProgramTitle);
    SignInPage signIn(run_.display, run_.pointer, run_.keyboard, *window);
    if (const std::string failed = signIn.signInWithPassword(run_.backend, account_, account_.email.size());
        !failed.empty()) {
      return "signing in again: " + failed;
    }
    if (!signIn.homeShellDrawn()) return "no home shell after signing in again";
    run_.mark("signed in again through the sign-in page");
    if (!waitUntil([&] { return recordsOf(run_.backend, account_.account_id).size() > records_; }, kStepDeadline)) {
      return "the dictation kept at the expiry was not posted after the sign-in";
    }
    const std::vector<base::Json> after = recordsOf(run_.backend, account_.account_id);
    std::printf("The proxy's history after the sign-in: %zu records, %zu holding \"%s\"\n", after.size(),
                holding(after, run_.passageWord), run_.passageWord.c_str());
    // The wait above ends at any growth; this demands exactly one record more, so from 5 records 6
    // passes and 7 fails.
    if (after.size() != records_ + 1 || holding(after, run_.passageWord) != holding(refused, run_.passageWord) + 1) {
      return "the proxy did not hold one record more, of the dictation kept at the expiry";
    }
    run_.mark("the dictation kept at the expiry posted after the sign-in");
    return {};
  }

 private:
  // Counts over the whole output so far, hence the callers' comparison with an earlier count where
  // the same line may have come before.
  qsizetype count(const char* line) const { return run_.output().count(line); }
  std::string save(const QImage& picture, const std::string& name) const {
    const std::filesystem::path file = run_.work / name;
    picture.save(QString::fromStdString(file.string()));
    return file.string();
  }

  const std::string kHistory{corvane::tools::kHistoryPath};
  // Only referred to, so the caller's struct must outlive this object.
  const KeptDictationsRun& run_;
  corvane::tools::TestAccount account_;
  // The account's record total once the first half has passed; zero until then.
  std::size_t records_ = 0;
};

}  // namespace

std::string runKeptDictations(const KeptDictationsRun& run) {
  Run kept(run);
  if (const std::string failed = kept.signOutWithTheHistoryDown(); !failed.empty()) return failed;
  return kept.expireDuringADictation();
}

}  // namespace runner::testing
