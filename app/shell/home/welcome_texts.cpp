/*
 * Builds the welcome header from the dictation history. The title depends on the history's own
 * session total, while the subtitle depends on the count and durations summed over the day groups.
 * Few sessions give a starting hint, a long total gives praise with figures, and the range between
 * gives one of two tips.
 */
#include "app/shell/home/welcome_texts.h"

#include <ctime>

namespace app {
namespace {

// One millisecond short of 90 minutes; compared with >, so exactly 5'400'000 ms already counts as
// long.
constexpr std::int64_t kLongTotalMs = 5'399'999;
constexpr std::int64_t kHalfHourMs = 1'800'000;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // Cannot be npos, since a character to keep was found above.
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The instant's local calendar day, whichever form the time point has.
LocalMoment localDayOf(const TimePoint& day) {
  const std::time_t seconds = static_cast<std::time_t>(day.microsecondsSinceEpoch() / 1'000'000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // std::tm counts years from 1900 and months from 0, hence the two offsets.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour};
}

}  // namespace

std::string formatDareduzivDuration(std::int64_t ms) {
  // Division drops the part minute: 7'530'000 ms gives 125 minutes, 2 hours and a rest of 5, so "2
  // hours 5 minutes".
  const std::int64_t minutes = ms / 60'000;
  if (minutes < 60) return std::to_string(minutes) + " minutes";
  const std::int64_t hours = ms / 3'600'000;
  const std::int64_t rest = minutes - 60 * hours;
  std::string out = std::to_string(hours) + (hours == 1 ? " hour" : " hours");
  if (rest != 0) {
    out += ' ';
    out += std::to_string(rest);
    out += rest == 1 ? " minute" : " minutes";
  }
  return out;
}

WelcomeTexts welcomeTexts(const HistoryState& history, const std::optional<std::string>& firstName, int tipIndex,
                          const LocalMoment& now) {
  WelcomeTexts texts;
  texts.title = history->totalSessions < 1 ? "Welcome" : "Welcome Back";
  const std::string name = firstName ? trimmed(*firstName) : std::string();
  texts.title += name.empty() ? "!" : " " + name + "!";

  std::int64_t count = 0;
  std::int64_t total = 0;
  std::int64_t today = 0;
  for (const HistoryDayGroup& group : history->dayGroups) {
    std::int64_t groupMs = 0;
    for (const DareduzivSession& session : group->sessions) groupMs += session->durationMs;
    count += static_cast<std::int64_t>(group->sessions.size());
    total += groupMs;
    const LocalMoment day = localDayOf(group->day);
    // Compares calendar fields, not elapsed time, so today's sum starts again at local midnight.
    if (day.year == now.year && day.month == now.month && day.day == now.day) today += groupMs;
  }

  auto& runs = texts.subtitle;
  // Tested first, so three long sessions still get the starting hint.
  if (count <= 3) {
    runs = {{"Ready for your first dictation? Click "}, {"start", true}, {" or press "},
            {"Ctrl + Shift + D", true}, {" to start."}};
  } else if (total > kLongTotalMs) {
    // With 90 minutes in all and 29 today, the overall total is shown; from exactly 30 minutes
    // today, today's sum is shown instead.
    if (today < kHalfHourMs) {
      runs = {{"You've dictated "}, {formatDareduzivDuration(total), true}, {" across "},
              {std::to_string(count), true}, {" sessions."}};
    } else {
      runs = {{"You've dictated for "}, {formatDareduzivDuration(today), true}, {" today."}};
    }
    // Hours above 13 means from 14:00 local time on.
    runs.push_back({now.hour > 13 ? " Great work!" : " Keep it up!"});
  } else if (tipIndex == 0) {
    runs = {{"Tip: use "}, {"Voice Commands", true}, {" to navigate, edit, and format text."}};
  } else {
    // Any tipIndex other than 0 lands here, negative ones included.
    runs = {{"Want perfect accuracy and custom spelling? Set up word replacements in "},
            {"Personal Dictionary.", true}};
  }
  return texts;
}

std::string plainText(const std::vector<TextRun>& runs) {
  std::string out;
  for (const auto& run : runs) out += run.text;
  return out;
}

}  // namespace app
