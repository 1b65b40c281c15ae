#include "app/voice_actions/voice_command_catalogue.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> sectionIds(const QString& query) {
  std::vector<std::string> out;
  for (const auto& section : app::filterVoiceCommands(query)) {
    out.emplace_back(app::voiceCommandCatalogue()[static_cast<std::size_t>(section.category)].id);
  }
  return out;
}

TEST(VoiceCommandCatalogueTest, CategoriesAndCommandsInOrder) {
  const auto catalogue = app::voiceCommandCatalogue();
  ASSERT_EQ(catalogue.size(), 5u);
  std::vector<std::string> titles;
  std::size_t total = 0;
  for (const auto& category : catalogue) {
    titles.emplace_back(category.title);
    total += category.commands.size();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Navigation", "Selection", "Editing", "Macros", "Formatting"}));
  EXPECT_EQ(total, 36u);
  EXPECT_EQ(catalogue[0].commands.front().phrase, "New line");
  EXPECT_EQ(catalogue[4].commands.back().description, "Ends the current list");
}

struct FilterCase {
  const char* query;
  std::vector<std::string> sections;
  std::size_t commands;
};

TEST(VoiceCommandCatalogueTest, FiltersByPhraseOrDescriptionAsPlainText) {
  const std::array cases = {
      FilterCase{"", {"navigation", "selection", "editing", "macros", "formatting"}, 36},
      // Capitals find what lower case finds.
      FilterCase{"SCRATCH", {"editing", "macros"}, 3},
      FilterCase{"scratch", {"editing", "macros"}, 3},
      // "Next item" is found by a word only its description has.
      FilterCase{"adds an item", {"formatting"}, 1},
      FilterCase{"item", {"formatting"}, 1},
      // The leading blank is kept: only texts containing it match.
      FilterCase{"go", {"navigation"}, 4},
      FilterCase{" go", {}, 0},
      FilterCase{" list", {"formatting"}, 5},
      FilterCase{"(.*)", {}, 0},
      FilterCase{"zebra", {}, 0},
  };
  for (const FilterCase& c : cases) {
    const QString query = QString::fromUtf8(c.query);
    EXPECT_EQ(sectionIds(query), c.sections) << c.query;
    std::size_t commands = 0;
    for (const auto& section : app::filterVoiceCommands(query)) commands += section.commands.size();
    EXPECT_EQ(commands, c.commands) << c.query;
  }
}

TEST(VoiceCommandCatalogueTest, CountAndNoResultTexts) {
  EXPECT_EQ(app::voiceCommandCountLabel(1), "1 Command");
  EXPECT_EQ(app::voiceCommandCountLabel(7), "7 Commands");
  EXPECT_EQ(app::voiceCommandNoResultsText("zebra"), "No commands match \"zebra\".");
}

}  // namespace
