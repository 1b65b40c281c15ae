#include "app/account/account_page_rows.h"

#include "app/store/records/text.h"
#include "base/unicode.h"

namespace app {

namespace {

Text trimmed(const std::optional<Text>& text) {
  return text ? Text(base::unicode::strip(*text)) : Text();
}

}  // namespace

ProfileCardLines profileCardLines(const UserProfile& profile) {
  ProfileCardLines lines;
  const Text email = base::unicode::to_lower(profile->email);
  lines.emailLine = email.empty() ? std::string("No email") : toUtf8(email);
  Text name = trimmed(profile->providerFirstName);
  const Text last = trimmed(profile->providerLastName);
  if (!last.empty()) name += name.empty() ? last : U" " + last;
  if (name.empty()) {
    const std::size_t at = email.find(U'@');
    name = at == Text::npos ? toText(lines.emailLine) : email.substr(0, at);
  }
  lines.displayName = toUtf8(name);
  lines.initial = name.empty() ? std::string("?") : toUtf8(base::unicode::to_upper(TextView(name).substr(0, 1)));
  return lines;
}

bool advancedTabOffered(bool impersonating, const FeatureFlag& flags) {
  return impersonating || flags->impersonationEnabled || flags->developerEnabled;
}

PunctuationTile punctuationTile(bool flagOn, const std::optional<Preference>& cached) {
  PunctuationTile tile;
  tile.shown = flagOn && !(cached && (*cached)->hidden);
  tile.text = std::string(kSpeakOwnPunctuationText);
  if (!cached || ((*cached)->editable && !(*cached)->locked)) return tile;
  tile.enabled = false;
  if ((*cached)->reasonIfNotEditable && !(*cached)->reasonIfNotEditable->empty()) {
    tile.text += "\n" + toUtf8(*(*cached)->reasonIfNotEditable);
  }
  return tile;
}

std::vector<std::string> specialtyMatches(const std::vector<std::string>& labels, std::string_view typed,
                                          std::string_view chosen) {
  const Text wanted = base::unicode::case_fold(Text(base::unicode::strip(toText(typed))));
  if (wanted.empty() || wanted == base::unicode::case_fold(toText(chosen))) return labels;
  std::vector<std::string> matches;
  for (const std::string& label : labels) {
    if (base::unicode::case_fold(toText(label)).find(wanted) != Text::npos) matches.push_back(label);
  }
  return matches;
}

std::string_view micStartTriggersLineFor(MicStartTriggers triggers) {
  switch (triggers) {
    case MicStartTriggers::pressHold:
      return "Hold Record to dictate; release to stop. Short taps are ignored.";
    case MicStartTriggers::tap:
      return "Tap Record to start or stop. Release does not end dictation.";
    case MicStartTriggers::both:
      break;
  }
  return "Short tap toggles listen on/off; longer hold is press-to-talk.";
}

}  // namespace app
