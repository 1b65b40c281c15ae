#include "app/voice_actions/voice_command_catalogue.h"

#include <array>

namespace app {

namespace {

constexpr std::array<VoiceCommandInfo, 7> kNavigation = {{
    {"New line", "Insert a new line"},
    {"Next line", "Move to the next line, or create one if none exists"},
    {"New paragraph", "Start a new paragraph"},
    {"Go to beginning", "Move the cursor to the beginning of the text"},
    {"Go to end", "Move the cursor to the end of the text"},
    {"Go to start of line", "Move the cursor to the start of the current line"},
    {"Go to end of line", "Move the cursor to the end of the current line"},
}};

constexpr std::array<VoiceCommandInfo, 6> kSelection = {{
    {"Select that", "Select the last dictated word"},
    {"Select previous word", "Select the word before the cursor"},
    {"Select next word", "Select the word after the cursor"},
    {"Select previous sentence", "Select the sentence before the cursor"},
    {"Select next sentence", "Select the sentence after the cursor"},
    {"Unselect that", "Clear the current selection"},
}};

constexpr std::array<VoiceCommandInfo, 11> kEditing = {{
    {"Scratch that", "Delete the last dictated utterance"},
    {"Delete that", "Delete the current selection"},
    {"Delete last word", "Delete the last dictated word"},
    {"Delete line", "Delete the entire line at the cursor position"},
    {"Delete previous word", "Delete the previous word at the cursor"},
    {"Delete next word", "Delete the next word at the cursor"},
    {"Delete paragraph", "Delete the current paragraph"},
    {"Delete last sentence", "Delete the last sentence"},
    {"Undo", "Undo the last action or dictation"},
    {"Copy that", "Copy the current selection to the clipboard"},
    {"Paste", "Paste from the clipboard"},
}};

constexpr std::array<VoiceCommandInfo, 7> kMacros = {{
    {"Next Field", "Navigate to the next placeholder"},
    {"Previous Field", "Navigate to the previous placeholder"},
    {"Start of macro", "Move to the beginning of the active macro"},
    {"End of macro", "Move to the end of the active macro"},
    {"Accept all", "Accept every remaining placeholder with its default value and exit macro mode"},
    {"Transfer text", "Paste the scratchpad into the focused field"},
    {"Open scratchpad", "Copy the focused field into the scratchpad"},
}};

constexpr std::array<VoiceCommandInfo, 5> kFormatting = {{
    {"Insert numbered list", "Starts a numbered list."},
    {"Insert bullet list", "Starts a bullet list."},
    {"Insert dash list", "Starts a dash list."},
    {"Next item", "Adds an item to the list after a new line"},
    {"End list", "Ends the current list"},
}};

// Glyphs of the Material Icons font: near_me, select_all, edit,
// auto_awesome, format_list_bulleted.
const std::array<VoiceCommandCategory, 5> kCatalogue = {{
    {"navigation", u'\ue569', "Navigation", kNavigation},
    {"selection", u'\ue162', "Selection", kSelection},
    {"editing", u'\ue3c9', "Editing", kEditing},
    {"macros", u'\ue65f', "Macros", kMacros},
    {"formatting", u'\ue241', "Formatting", kFormatting},
}};

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::span<const VoiceCommandCategory> voiceCommandCatalogue() { return kCatalogue; }

std::vector<VoiceCommandSection> filterVoiceCommands(const QString& query) {
  const QString needle = query.toLower();
  std::vector<VoiceCommandSection> out;
  for (int i = 0; i < static_cast<int>(kCatalogue.size()); ++i) {
    VoiceCommandSection section{i, {}};
    for (const VoiceCommandInfo& command : kCatalogue[static_cast<std::size_t>(i)].commands) {
      if (needle.isEmpty() || fromView(command.phrase).toLower().contains(needle) ||
          fromView(command.description).toLower().contains(needle)) {
        section.commands.push_back(command);
      }
    }
    if (!section.commands.empty()) out.push_back(std::move(section));
  }
  return out;
}

QString voiceCommandCountLabel(int count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" Command") : QStringLiteral(" Commands"));
}

QString voiceCommandNoResultsText(const QString& query) {
  return QStringLiteral("No commands match \"") + query + QStringLiteral("\".");
}

}  // namespace app
