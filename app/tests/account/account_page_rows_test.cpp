// What the account page's rows show: the account card's lines from the
// profile's names and e-mail, the Advanced tab's offer, the punctuation
// tile over the cached preference's flags, and the specialty filter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/account/account_page_rows.h"
#include "base/json.h"

namespace app::test {
namespace {

TEST(AccountPageRowsTest, TheAccountCardsLines) {
  struct Case {
    const char* name;
    std::u32string email;
    std::optional<std::u32string> first;
    std::optional<std::u32string> last;
    std::string displayName;
    std::string emailLine;
    std::string initial;
  };
  const std::vector<Case> cases{
      {"both names, trimmed", U"Jane@Clinic.health", U"  jane ", U" Doe", "jane Doe", "jane@clinic.health", "J"},
      {"the last name alone", U"x@y.z", U"   ", U"Okafor", "Okafor", "x@y.z", "O"},
      {"no names: the e-mail's local part", U"Jane.Doe@Clinic.health", std::nullopt, std::nullopt, "jane.doe",
       "jane.doe@clinic.health", "J"},
      {"no at-sign: the e-mail line", U"Operator", std::nullopt, std::nullopt, "operator", "operator", "O"},
      {"no e-mail", U"", std::nullopt, std::nullopt, "No email", "No email", "N"},
      {"a non-Latin first letter", U"e@x.org", U"ömer", std::nullopt, "ömer", "e@x.org", "Ö"},
  };
  for (const Case& c : cases) {
    const ProfileCardLines lines = profileCardLines(
        UserProfile({.tarvikAccountId = 3, .email = c.email, .providerFirstName = c.first, .providerLastName = c.last}));
    EXPECT_EQ(lines.displayName, c.displayName) << c.name;
    EXPECT_EQ(lines.emailLine, c.emailLine) << c.name;
    EXPECT_EQ(lines.initial, c.initial) << c.name;
  }
}

TEST(AccountPageRowsTest, TheAdvancedTabIsOfferedToSupportAndDevelopers) {
  EXPECT_FALSE(advancedTabOffered(false, FeatureFlag(FeatureFlagFields{})));
  EXPECT_TRUE(advancedTabOffered(true, FeatureFlag(FeatureFlagFields{})));
  EXPECT_TRUE(advancedTabOffered(false, FeatureFlag({.impersonationEnabled = true})));
  EXPECT_TRUE(advancedTabOffered(false, FeatureFlag({.developerEnabled = true})));
}

TEST(AccountPageRowsTest, ThePunctuationTileFollowsTheCachedPreference) {
  const std::string text(kSpeakOwnPunctuationText);
  const auto cached = [](bool editable, std::optional<std::u32string> reason, bool locked, bool hidden) {
    return std::optional<Preference>(Preference({.name = U"dareduziv_no_auto_punctuation",
                                                 .value = JsonValue(base::Json(true)),
                                                 .editable = editable,
                                                 .reasonIfNotEditable = std::move(reason),
                                                 .locked = locked,
                                                 .hidden = hidden}));
  };
  struct Case {
    const char* name;
    bool flag;
    std::optional<Preference> preference;
    bool shown;
    bool enabled;
    std::string text;
  };
  const std::vector<Case> cases{
      {"not cached", true, std::nullopt, true, true, text},
      {"the flag off", false, std::nullopt, false, true, text},
      {"hidden", true, cached(true, std::nullopt, false, true), false, true, text},
      {"locked with a reason", true, cached(true, U"Set by your clinic", true, false), true, false,
       text + "\nSet by your clinic"},
      {"locked without a reason", true, cached(true, std::nullopt, true, false), true, false, text},
      {"locked with an empty reason", true, cached(true, U"", true, false), true, false, text},
      {"read-only with a reason", true, cached(false, U"Managed", false, false), true, false, text + "\nManaged"},
      // A reason alone does not lock the switch.
      {"editable with a reason", true, cached(true, U"Managed", false, false), true, true, text},
  };
  for (const Case& c : cases) {
    const PunctuationTile tile = punctuationTile(c.flag, c.preference);
    EXPECT_EQ(tile.shown, c.shown) << c.name;
    EXPECT_EQ(tile.enabled, c.enabled) << c.name;
    EXPECT_EQ(tile.text, c.text) << c.name;
  }
}

TEST(AccountPageRowsTest, TheSpecialtyFilterKeepsLabelsContainingTheTrimmedText) {
  const std::vector<std::string> labels{"Cardiology", "Emergency Medicine", "Family Medicine", "Urology"};
  struct Case {
    const char* name;
    std::string typed;
    std::string chosen;
    std::vector<std::string> matches;
  };
  const std::vector<Case> cases{
      {"part of a word", "med", "", {"Emergency Medicine", "Family Medicine"}},
      {"any case", "OLOGY", "Cardiology", {"Cardiology", "Urology"}},
      {"spaces around", "  med ", "", {"Emergency Medicine", "Family Medicine"}},
      {"empty", "", "Urology", labels},
      {"only spaces", "   ", "", labels},
      // The field still shows the choice: every row, not just the choice.
      {"the chosen label", "Cardiology", "Cardiology", labels},
      {"the chosen label in another case", " cardiology", "Cardiology", labels},
      {"another label in full", "Urology", "Cardiology", {"Urology"}},
      {"no match", "xyz", "Cardiology", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(specialtyMatches(labels, c.typed, c.chosen), c.matches) << c.name;
}

}  // namespace
}  // namespace app::test
