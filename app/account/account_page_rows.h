#pragma once
// What the account page's rows show, worked out from the records they
// read: the signed-in account card's lines, whether the Advanced tab is
// offered, the speak-your-own-punctuation tile and the specialty list's
// filter. The page binds these; they need no window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/enums/hotkey_enums.h"
#include "app/store/records/account_records.h"
#include "app/store/records/preference_records.h"

namespace app {

struct ProfileCardLines {
  // The trimmed first and last names joined by a space; else the e-mail's
  // part before the first at-sign, lower-cased; else the e-mail line.
  std::string displayName;
  // The e-mail lower-cased; "No email" when it is empty.
  std::string emailLine;
  // The display name's first character upper-cased; "?" without a name.
  std::string initial;
};
ProfileCardLines profileCardLines(const UserProfile& profile);

// Offered while an impersonation token is stored or either support flag
// is on.
bool advancedTabOffered(bool impersonating, const FeatureFlag& flags);

inline constexpr std::string_view kSpeakOwnPunctuationText =
    "Punctuation lands only when you say it \u2014 \"comma\", \"period\", \"semicolon\". Nothing is added or "
    "rearranged for you.";

struct PunctuationTile {
  bool shown = false;
  // False while the cached preference is locked or not editable.
  bool enabled = true;
  std::string text;
};
// Shown while the account's flag is on and the cached preference (none
// when it is not cached) is not hidden; a locked or read-only one carries
// its reason, when it has one, on a line of its own.
PunctuationTile punctuationTile(bool flagOn, const std::optional<Preference>& cached);

// The labels containing the typed text, trimmed, in any case, in their
// order; every label when the text is empty or is the chosen label (the
// field showing the choice filters nothing out).
std::vector<std::string> specialtyMatches(const std::vector<std::string>& labels, std::string_view typed,
                                          std::string_view chosen);

// The line under the mic start triggers' selector.
std::string_view micStartTriggersLineFor(MicStartTriggers triggers);

}  // namespace app
