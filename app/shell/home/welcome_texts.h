#pragma once
// The welcome header's texts: the greeting and the subtitle chosen by how
// much the user has dictated, and the duration wording they use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/history_records.h"

namespace app {

// "45 minutes", "1 hour", "1 hour 1 minute", "2 hours 5 minutes".
std::string formatDareduzivDuration(std::int64_t ms);

// One run of the subtitle; emphasised runs are the inserted values and key
// names.
struct TextRun {
  std::string text;
  bool emphasis = false;
  bool operator==(const TextRun&) const = default;
};

struct WelcomeTexts {
  std::string title;
  std::vector<TextRun> subtitle;
};

// The local calendar day and hour the header is built at.
struct LocalMoment {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
};

WelcomeTexts welcomeTexts(const HistoryState& history, const std::optional<std::string>& firstName, int tipIndex,
                          const LocalMoment& now);

// The subtitle as plain text, for logs and tests.
std::string plainText(const std::vector<TextRun>& runs);

}  // namespace app
