#include "app/macros/macro_wire.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace {

using app::MacroDto;
using app::PlaceholderDetails;
using app::PlaceholderType;
using app::Text;
using base::Json;

MacroDto dtoOf(const char* json) {
  auto decoded = MacroDto::fromJson(Json::parse(json));
  EXPECT_TRUE(decoded.ok()) << json << ": " << (decoded.ok() ? "" : decoded.failure().message());
  return decoded.ok() ? decoded.value() : MacroDto();
}

TEST(MacroDtoTest, DefaultsOfAMacroWithOnlyItsId) {
  const app::Macro macro = dtoOf(R"({"macro_id": 7.0})").toMacro();
  EXPECT_EQ(macro->id, 7);
  EXPECT_EQ(macro->name, U"");
  EXPECT_EQ(macro->text, U"");
  EXPECT_EQ(macro->textType, U"STATIC_TEXT");
  EXPECT_TRUE(macro->isActive);
  EXPECT_FALSE(macro->isReadOnly);
  EXPECT_FALSE(macro->replacesOrbiskMacro);
  EXPECT_FALSE(macro->placeholders.has_value());
  EXPECT_FALSE(macro->dareduzivStatus.has_value());
  EXPECT_EQ(macro->audioTrigger, U"");
}

TEST(MacroDtoTest, TheTriggerComesFromTheAudioTriggerTheExamNameOrTheCleanedName) {
  struct Case {
    const char* json;
    Text trigger;
  };
  const std::array cases = {
      Case{R"({"macro_id": 1, "audio_trigger": " knee ", "exam_name": "Knee exam"})", U"knee"},
      Case{R"({"macro_id": 1, "audio_trigger": "  ", "exam_name": "Knee exam"})", U"Knee exam"},
      Case{R"({"macro_id": 1, "exam_name": " ", "macro_name": "knee_exam - left"})", U"knee exam left"},
      Case{R"({"macro_id": 1, "macro_name": "knee exam dr.who@clinic.org  left"})", U"knee exam left"},
      Case{R"({"macro_id": 1, "macro_name": "dr.who@clinic.org"})", U"dr.who@clinic.org"},
      Case{R"({"macro_id": 1, "macro_name": ""})", U""},
      Case{R"({"macro_id": 1})", U""},
  };
  for (const Case& c : cases) EXPECT_EQ(dtoOf(c.json).toMacro()->audioTrigger, c.trigger) << c.json;
}

TEST(MacroDtoTest, AValueOfTheWrongKindFailsTheWholeMacro) {
  const std::array cases = {
      R"({"macro_id": 1, "macro_name": 5})",
      R"({"macro_id": "1"})",
      R"({"macro_name": "no id"})",
      R"({"macro_id": 1, "active": "yes"})",
      R"({"macro_id": 1, "placeholders": "x"})",
      R"({"macro_id": 1, "link_id": "3"})",
      R"({"macro_id": 1, "dareduziv_status": false})",
      R"([1])",
  };
  for (const char* json : cases) EXPECT_FALSE(MacroDto::fromJson(Json::parse(json)).ok()) << json;
}

TEST(MacroDtoTest, WritesTheTwentyTwoKeysInOrderWithNulls) {
  const char* json =
      R"({"macro_id":3,"macro_name":"n","macro_text":"t {{a}}","macro_text_type":"DYNAMIC_TEXT",)"
      R"("original_macro_text":null,"read_only":true,"active":false,"placeholders":{"a":{"type":"number"}},)"
      R"("audio_trigger":"go","selection_criteria":null,"link_level":"user","link_id":9,"age":null,)"
      R"("gender":null,"exam_name":null,"default":null,"locked":false,"instructions":"x",)"
      R"("macro_location":null,"trigger_type":"GPT","replaces_orbisk_macro":null,"dareduziv_status":"on"})";
  EXPECT_EQ(dtoOf(json).toJson().dump(), Json::parse(json).dump());
}

TEST(MacroDtoTest, InstructionsAreReadAsOneText) {
  struct Case {
    const char* json;
    std::optional<Text> instructions;
  };
  const std::array cases = {
      Case{R"({"macro_id": 1, "instructions": ["Ask about pain", "", null]})", U"Ask about pain"},
      Case{R"({"macro_id": 1, "instructions": ["Ask about pain", "Check the knee"]})", U"Ask about pain\nCheck the knee"},
      Case{R"({"macro_id": 1, "instructions": " as written "})", U" as written "},
      Case{R"({"macro_id": 1, "instructions": 5})", U"5"},
      Case{R"({"macro_id": 1, "instructions": null})", std::nullopt},
      Case{R"({"macro_id": 1})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dtoOf(c.json).instructions, c.instructions) << c.json;
  EXPECT_EQ(dtoOf(R"({"macro_id": 1, "instructions": ["a", "b"]})").toJson()["instructions"], "a\nb");
}

TEST(MacroRequestsTest, BodiesNeverCarryTheAccountId) {
  const app::CreateMacroRequest create{.templateId = 1, .text = U"Exam: {{blank1}}", .placeholderDetails = {},
                                       .name = U"knee", .examName = U"knee", .tarvikAccountId = 42,
                                       .textType = U"DYNAMIC_TEXT"};
  EXPECT_EQ(create.toJson()["tarvik_account_id"], 42);
  EXPECT_EQ(create.body().dump(),
            R"({"template_id":1,"template_section_reference_id":"subjective","text":"Exam: {{blank1}}",)"
            R"("placeholder_details":{},"name":"knee","exam_name":"knee","trigger_type":"DAREDUZIV",)"
            R"("text_type":"DYNAMIC_TEXT","macro_location":"MACRO_ONLY_SECTION"})");

  const app::UpdateMacroRequest update{.name = Text(U"knee"), .text = Text(U"plain"), .examName = Text(U"knee"),
                                       .tarvikAccountId = 42, .textType = Text(U"STATIC_TEXT")};
  EXPECT_EQ(update.body().dump(),
            R"({"name":"knee","text":"plain","placeholder_details":null,"exam_name":"knee","age_range":null,)"
            R"("applicable_gender":null,"default":null,"active":null,"text_type":"STATIC_TEXT","macro_location":null})");

  const app::DareduzivCopyRequest copy{.audioTrigger = U"knee", .text = U"plain", .textType = U"STATIC_TEXT"};
  EXPECT_EQ(copy.toJson().dump(), R"({"audio_trigger":"knee","text":"plain","text_type":"STATIC_TEXT"})");
}

TEST(MacroRepliesTest, RequiredKeysOfTheReplies) {
  struct Case {
    const char* json;
    bool ok;
  };
  const std::array converts = {
      Case{R"({"text": "Temp {{t}}", "placeholder_details": {"t": {"type": "number"}}})", true},
      Case{R"({"text": "Temp"})", false},
      Case{R"({"placeholder_details": {}})", false},
      Case{R"({"text": 1, "placeholder_details": {}})", false},
      Case{R"({"text": "x", "placeholder_details": []})", false},
  };
  for (const Case& c : converts) {
    EXPECT_EQ(app::convertTextToMacroResponseFromJson(Json::parse(c.json)).ok(), c.ok) << c.json;
  }
  const auto created = app::createMacroResponseFromJson(Json::parse(R"({"macro_id": 5, "macro_template_account_id": 6})"));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created.value(), app::CreateMacroResult({.macroId = 5, .macroTemplateAccountId = 6}));
  EXPECT_FALSE(app::createMacroResponseFromJson(Json::parse(R"({"macro_id": 5})")).ok());
  EXPECT_EQ(app::dareduzivCopyResponseFromJson(Json::parse(R"({"dareduziv_macro_id": 8})")).value(), 8);
  EXPECT_FALSE(app::dareduzivCopyResponseFromJson(Json::parse("null")).ok());
}

TEST(PlaceholderDetailsTest, DefinitionsReadShowAndWriteBack) {
  struct Case {
    const char* json;
    QString display;
    const char* writtenBack;
  };
  const std::array cases = {
      Case{R"({"type": "enum"})", "[options]", R"({"required":true,"type":"enum"})"},
      Case{R"({"type": "string", "enum": ["left", "right"], "required": true})", "[left or right]",
           R"({"required":true,"type":"string","enum":["left","right"]})"},
      Case{R"({"type": "enum", "options": ["only"], "default": "only"})", "[only]",
           R"({"required":true,"type":"string","enum":["only"]})"},
      Case{R"({"type": "number", "label": "temperature"})", "temperature",
           R"({"required":true,"type":"number","label":"temperature"})"},
      Case{R"({"type": "number", "default": 98.6, "required": false})", "98.6",
           R"({"required":false,"type":"number","default":"98.6"})"},
      Case{R"({"type": "number"})", "number", R"({"required":true,"type":"number"})"},
      Case{R"({"type": "string", "ai_prompt": "side of the body"})", "text",
           R"({"required":true,"type":"string","description":"side of the body"})"},
      Case{R"({"type": "odd", "default": "normal", "description": "d", "ai_prompt": "p"})", "normal",
           R"({"required":true,"type":"string","default":"normal","description":"d"})"},
  };
  for (const Case& c : cases) {
    const PlaceholderDetails d = PlaceholderDetails::fromJson("p", Json::parse(c.json));
    EXPECT_EQ(d.displayText(), c.display) << c.json;
    EXPECT_EQ(d.toJson().dump(), c.writtenBack) << c.json;
  }
}

PlaceholderDetails text(const QString& name, const QString& defaultValue = {}, std::optional<int> start = {},
                        std::optional<int> end = {}) {
  PlaceholderDetails d;
  d.name = name;
  d.defaultValue = defaultValue;
  d.start = start;
  d.end = end;
  return d;
}

TEST(PlaceholderTokensTest, ParseFindsKnownTokensInTextOrder) {
  const app::JsonMap map(Json::parse(R"({"b": {"type": "number"}, "a": "normal", "import_source": "ehr"})"));
  const std::vector<PlaceholderDetails> found = app::parsePlaceholderDetails("{{a}} x {{zz}} {{b}} {{a}}", map);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], text("a", "normal", 0, 5)) << "a value that is not an object is a text placeholder";
  EXPECT_EQ(found[1].name, "b");
  EXPECT_EQ(found[1].type, PlaceholderType::number);
  EXPECT_EQ(found[1].start, 15);
  EXPECT_EQ(found[2].start, 21);
  EXPECT_TRUE(app::parsePlaceholderDetails("{{a}}", app::JsonMap()).empty());
}

TEST(PlaceholderTokensTest, RestoreRows) {
  struct Case {
    const char* what;
    QString display;
    std::vector<PlaceholderDetails> definitions;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"no definitions", "a text", {}, "a text"},
      {"valid ranges", "text and text", {text("a", {}, 0, 4), text("b", {}, 9, 13)}, "{{a}} and {{b}}"},
      {"a stale range is found again", "xx normal", {text("a", "normal", 0, 6)}, "xx {{a}}"},
      {"a stale one skips a taken range", "text text", {text("a", {}, 0, 4), text("b", {}, 20, 24)},
       "{{a}} {{b}}"},
      {"longest stale first", "[L or R] R", {text("r", "R"), []{ auto d = text("s"); d.type = PlaceholderType::dropdown;
         d.options = QStringList{"L", "R"}; return d; }()}, "{{s}} {{r}}"},
      {"a stale one not found is dropped", "plain", {text("a", "gone", 0, 4)}, "plain"},
      {"a range outside the text is stale", "text", {text("a", {}, 2, 40)}, "{{a}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::restorePlaceholderTokens(c.display, c.definitions), c.expected) << c.what;
}

TEST(PlaceholderTokensTest, SavingRestoresOverTheUntrimmedTextThenTrims) {
  // The range was measured on the field's text with its leading blanks;
  // restoring over the trimmed text would put the token inside "context".
  const QString field = "  The context is text ";
  EXPECT_EQ(app::buildMacroText(field, {text("blank1", {}, 17, 21)}), "The context is {{blank1}}");
  EXPECT_EQ(app::buildMacroText("  plain  ", {}), "plain");
}

TEST(PlaceholderTokensTest, DetailsToJsonKeyedByNameTheLaterWins) {
  PlaceholderDetails side;
  side.name = "blank1";
  side.type = PlaceholderType::dropdown;
  side.options = QStringList{"left", "right"};
  EXPECT_EQ(app::placeholderDetailsToJson({text("blank1", "first"), side}).dump(),
            R"({"blank1":{"required":true,"type":"string","enum":["left","right"]}})");
  EXPECT_EQ(app::placeholderDetailsToJson({}).dump(), "{}");
}

}  // namespace
