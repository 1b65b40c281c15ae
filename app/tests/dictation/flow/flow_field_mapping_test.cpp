/*
 * Checks how mapped values become range edits, on a first fill and on a rerun. Parsed or
 * hand-built fields go into planFlowFieldEdits with the mappings and the macro session, and the
 * tests compare the resulting edits, counts and mappings.
 */
#include "app/dictation/flow/flow_field_mapping.h"

#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

PlaceholderSession macro(const std::vector<std::pair<Text, std::optional<Text>>>& specs) {
  std::vector<Shared<Placeholder>> placeholders;
  // The list position becomes the index, so it must agree with placeholderIndex in fields built by
  // hand.
  for (std::size_t i = 0; i < specs.size(); ++i) {
    placeholders.push_back(Shared<Placeholder>::make(PlaceholderFields{
        .index = static_cast<std::int64_t>(i), .label = specs[i].first, .default_ = specs[i].second}));
  }
  return PlaceholderSession({.placeholders = List<Shared<Placeholder>>(std::move(placeholders))});
}

FlowFieldMapping mapped(Text label, std::optional<Text> value) {
  return FlowFieldMapping({.fieldId = std::move(label), .content = std::move(value)});
}

std::vector<RangeEdit> editsOf(const FlowFieldPlan& plan) {
  std::vector<RangeEdit> out;
  for (const auto& edit : plan.edits) out.push_back(edit.edit);
  return out;
}

TEST(FlowFieldMappingTest, FirstFillMapsOrDefaultsEveryField) {
  // "BP: {{BP}} Side: {{Side}} {{Note}}" read at document offset 50.
  const FocusedTextInfo info(
      {.text = U"BP: {{BP}} Side: {{Side}} {{Note}}", .windowed = true, .textSliceStartOffset = 50});
  const auto session = macro({{U"BP", std::nullopt}, {U"Side", U"left"}});
  // The base of 50 shifts the parsed offsets: {{BP}} is at 4 to 10 in the text, so its edit covers
  // 54 to 60.
  const auto fields = assignFieldsToPlaceholders(parseTemplateFields(info->text, 50), session, {U"BP", U"Side"});
  // BP is mapped twice and the later 120/80 wins; Side has no value and takes the macro's default
  // "left"; Note is outside the macro and keeps its own text.
  const auto plan = planFlowFieldEdits(
      fields, List<FlowFieldMapping>({mapped(U"BP", U"110/70"), mapped(U"BP", U"120/80"), mapped(U"Side", std::nullopt)}),
      info, session, false);
  EXPECT_EQ(editsOf(plan), (std::vector<RangeEdit>{{54, 60, U"120/80", U"{{BP}}"},
                                                   {67, 75, U"left", U"{{Side}}"},
                                                   {76, 84, U"{{Note}}", U"{{Note}}"}}));
  EXPECT_TRUE(plan.edits[0].placeholder);
  EXPECT_FALSE(plan.edits[2].placeholder);
  EXPECT_EQ(plan.filled, 1);
  EXPECT_EQ(plan.defaulted, 2);
  ASSERT_EQ(plan.mappings.size(), 3u);
  EXPECT_EQ(plan.mappings[0]->content, Text(U"120/80"));
  // The default used for Side is not reported as a mapping: the content stays empty although the
  // edit writes "left".
  EXPECT_EQ(plan.mappings[1]->content, std::nullopt);
}

TEST(FlowFieldMappingTest, RerunRewritesOnlyChangedValues) {
  const FocusedTextInfo info({.text = U"BP: 120/80 HR: 72"});
  const auto session = macro({{U"BP", std::nullopt}, {U"HR", std::nullopt}});
  const std::vector<FlowTemplateField> fields{
      {.label = U"BP", .assignedLabel = U"BP", .placeholderIndex = 0, .start = 4, .end = 10, .currentText = U"120/80"},
      {.label = U"HR", .assignedLabel = U"HR", .placeholderIndex = 1, .start = 15, .end = 17, .currentText = U"72"}};
  const auto same = planFlowFieldEdits(fields, List<FlowFieldMapping>({mapped(U"BP", U"120/80"), mapped(U"HR", U"72")}),
                                       info, session, true);
  EXPECT_TRUE(same.edits.empty());
  EXPECT_EQ(same.filled, 0);
  EXPECT_EQ(same.mappings.size(), 2u);
  // BP has no mapping this time, and on a rerun that leaves it as it is, neither edited nor
  // counted as defaulted.
  const auto changed = planFlowFieldEdits(fields, List<FlowFieldMapping>({mapped(U"HR", U"80")}), info, session, true);
  EXPECT_EQ(editsOf(changed), (std::vector<RangeEdit>{{15, 17, U"80", U"72"}}));
  EXPECT_EQ(changed.filled, 1);
  EXPECT_EQ(changed.defaulted, 0);
}

}  // namespace
}  // namespace app
