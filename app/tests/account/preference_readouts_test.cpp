#include "app/account/preference_readouts.h"

#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "base/json.h"

namespace {

using app::UserPreferenceEntity;

class FakeCache : public app::CachedPreferenceSource {
 public:
  std::optional<std::vector<UserPreferenceEntity>> cachedPreferenceEntities() const override { return entities; }
  std::optional<std::vector<UserPreferenceEntity>> entities;
};

UserPreferenceEntity entity(const char* name, const char* json, bool editable, bool locked, bool hidden) {
  UserPreferenceEntity e;
  e.name = app::toText(name);
  e.valueJson = json;
  e.editable = editable;
  e.locked = locked;
  e.hidden = hidden;
  return e;
}

TEST(PreferenceFromEntityTest, DecodesTheValueAndCopiesTheFlags) {
  auto e = entity("dareduziv_no_auto_punctuation", "true", false, true, false);
  e.reasonIfNotEditable = U"Set by your organisation";
  const auto preference = app::preferenceFromEntity(e);
  EXPECT_EQ(preference->value.get(), base::Json(true));
  EXPECT_FALSE(preference->editable);
  EXPECT_TRUE(preference->locked);
  EXPECT_EQ(preference->reasonIfNotEditable, std::optional<app::Text>(U"Set by your organisation"));
  // A JSON string literal stays text, never a number.
  EXPECT_EQ(app::preferenceFromEntity(entity("n", "\"12\"", true, false, false))->value.get(), base::Json("12"));
  EXPECT_THROW(app::preferenceFromEntity(entity("n", "{not json", true, false, false)), app::PreferenceFormatError);
}

struct ReadoutCase {
  const char* name;
  std::optional<std::vector<UserPreferenceEntity>> cache;
  bool editable;
  bool locked;
  bool hidden;
};

TEST(PunctuationReadoutsTest, DefaultsForWhatIsMissingAndTheFlagsOtherwise) {
  const std::array cases = {
      ReadoutCase{"no local cache", std::nullopt, true, false, false},
      ReadoutCase{"empty cache", std::vector<UserPreferenceEntity>{}, true, false, false},
      ReadoutCase{"another preference only", std::vector{entity("other", "1", false, true, true)}, true, false, false},
      ReadoutCase{"locked and editable",
                  std::vector{entity("dareduziv_no_auto_punctuation", "true", true, true, false)}, true, true, false},
      ReadoutCase{"not editable and hidden",
                  std::vector{entity("dareduziv_no_auto_punctuation", "false", false, false, true)}, false, false,
                  true},
      // A corrupt entry elsewhere, and one on the setting itself: the
      // administrator's lock survives both.
      ReadoutCase{"corrupt neighbour",
                  std::vector{entity("broken", "{", true, false, false),
                              entity("dareduziv_no_auto_punctuation", "true", false, true, false)},
                  false, true, false},
      ReadoutCase{"corrupt value of the setting",
                  std::vector{entity("dareduziv_no_auto_punctuation", "tru", false, true, false)}, false, true,
                  false},
  };
  for (const ReadoutCase& c : cases) {
    app::test::RecordedLogging logging;
    FakeCache cache;
    cache.entities = c.cache;
    EXPECT_EQ(app::noAutoPunctuationEditable(cache, logging.service), c.editable) << c.name;
    EXPECT_EQ(app::noAutoPunctuationLocked(cache, logging.service), c.locked) << c.name;
    EXPECT_EQ(app::noAutoPunctuationHidden(cache, logging.service), c.hidden) << c.name;
  }
}

TEST(PunctuationReadoutsTest, ACorruptValueReadsAsNullWithAWarning) {
  app::test::RecordedLogging logging;
  FakeCache cache;
  cache.entities = std::vector{entity("broken", "[1,", true, true, false), entity("fine", "3", true, false, false)};
  const auto read = app::readCachedPreferences(cache, logging.service);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ((*read)->entries.size(), 2u);
  EXPECT_TRUE((*read)->entries[0]->value.get().is_null());
  EXPECT_TRUE((*read)->entries[0]->locked);
  EXPECT_EQ((*read)->entries[1]->value.get(), base::Json(3));
  ASSERT_EQ(logging.records().size(), 1u);
  EXPECT_EQ(logging.records()[0].level, app::LogLevel::warning);
  EXPECT_EQ(logging.records()[0].message, "the value of preference \"broken\" is not JSON; read as null");
}

}  // namespace
