#pragma once
// The spoken commands a user can say while dictating, as the reference
// sheet and the home page's card list them, and the sheet's search.
#include <span>
#include <string_view>
#include <vector>

#include <QString>

namespace app {

struct VoiceCommandInfo {
  std::string_view phrase;
  std::string_view description;
};

struct VoiceCommandCategory {
  std::string_view id;
  // A glyph of the Material Icons font.
  char16_t icon;
  std::string_view title;
  std::span<const VoiceCommandInfo> commands;
};

// The five categories in order, each with its commands in order.
std::span<const VoiceCommandCategory> voiceCommandCatalogue();

struct VoiceCommandSection {
  // Index into the catalogue.
  int category = 0;
  std::vector<VoiceCommandInfo> commands;
};

// The categories with at least one command whose phrase or description
// contains the query, both lower-cased; the query is plain text, not
// trimmed. An empty query keeps everything.
std::vector<VoiceCommandSection> filterVoiceCommands(const QString& query);

// "1 Command", "7 Commands".
QString voiceCommandCountLabel(int count);
// No results match `query`: No commands match "query".
QString voiceCommandNoResultsText(const QString& query);

}  // namespace app
