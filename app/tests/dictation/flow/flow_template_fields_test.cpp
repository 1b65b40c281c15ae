/*
 * Covers the helpers that a fill is built from: parsing tokens, making repeated labels unique,
 * tying located fields to the macro's placeholders, choosing the fallback text, cutting out line
 * context and applying edits to a string. Offsets from the parser and in the edits count from a
 * base, the place of the read text in the field, while placeholder offsets count from the macro's
 * own text. The builders below keep the cases down to the few values each helper looks at.
 */
#include "app/dictation/flow/flow_template_fields.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

struct Shape {
  Text label;
  std::optional<Text> fallback = std::nullopt;
  std::vector<Text> options = {};
  // Only the line context cases depend on this offset; the others leave it at 0.
  std::int64_t start = 0;
};

// Indexes follow the order of the shapes. Nothing ties `inserted` to them, so a case that needs
// matching offsets has to work them out itself.
PlaceholderSession session(const std::vector<Shape>& shapes, Text inserted = U"") {
  std::vector<Shared<Placeholder>> placeholders;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    placeholders.push_back(Shared<Placeholder>::make(PlaceholderFields{.index = static_cast<std::int64_t>(i),
                                                                        .label = shapes[i].label,
                                                                        .start = shapes[i].start,
                                                                        .default_ = shapes[i].fallback,
                                                                        .options = List<Text>(std::vector<Text>(shapes[i].options))}));
  }
  return PlaceholderSession({.sourceText = inserted,
                             .text = inserted,
                             .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                             .activeIndex = 0,
                             .anchorOffset = 0});
}

std::vector<Text> assignedLabels(const std::vector<FlowTemplateField>& fields) {
  std::vector<Text> out;
  for (const auto& field : fields) out.push_back(field.assignedLabel);
  return out;
}

std::vector<std::optional<std::int64_t>> indexes(const std::vector<FlowTemplateField>& fields) {
  std::vector<std::optional<std::int64_t>> out;
  for (const auto& field : fields) out.push_back(field.placeholderIndex);
  return out;
}

TEST(FlowTemplateFieldsTest, ParsesTokensWithTheBase) {
  // {{BP}} begins 4 characters in, hence 104 with the base of 100. The empty {{}} and the unclosed
  // {{x give no field.
  const auto fields = parseTemplateFields(U"BP: {{BP}} HR: {{HR}} {{}} {{x", 100);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], (FlowTemplateField{.label = U"BP", .assignedLabel = U"BP", .start = 104, .end = 110}));
  EXPECT_EQ(fields[1].start, 115);
  EXPECT_EQ(fields[1].end, 121);
}

TEST(FlowTemplateFieldsTest, DisambiguatesLabels) {
  struct Case {
    std::vector<Text> names, labels;
  };
  const std::array cases{
      Case{{U"BP", U"HR"}, {U"BP", U"HR"}},
      Case{{U"Note", U"Note", U"HR", U"Note"}, {U"Note (1)", U"Note (2)", U"HR", U"Note (3)"}},
      Case{{U"A (1)", U"A", U"A"}, {U"A (1)", U"A (2)", U"A (3)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(disambiguateFieldLabels(c.names), c.labels);
}

TEST(FlowTemplateFieldsTest, AssignsPlaceholders) {
  const auto macro = session({{U"Note"}, {U"HR"}, {U"Note"}});
  const auto labels = disambiguateFieldLabels({U"Note", U"HR", U"Note"});
  struct Case {
    const char* name;
    std::vector<Text> located;
    std::vector<Text> assigned;
    std::vector<std::optional<std::int64_t>> indexes;
  };
  // When the whole sequence of placeholder labels appears in order, it is matched as one run,
  // whatever comes before it. Otherwise each field takes the first free placeholder of its name:
  // in the second case the Notes take 0 and 2, and the third Note finds none left and has no
  // index.
  const std::array cases{
      Case{"one run in order after another token", {U"X", U"Note", U"HR", U"Note"},
           {U"X", U"Note (1)", U"HR", U"Note (2)"}, {std::nullopt, 0, 1, 2}},
      Case{"by name, first free", {U"HR", U"Note", U"Note", U"Note"}, {U"HR", U"Note (1)", U"Note (2)", U"Note"},
           {1, 0, 2, std::nullopt}},
      Case{"unmatched label made unique", {U"HR", U"HR"}, {U"HR", U"HR (1)"}, {1, std::nullopt}},
  };
  for (const auto& c : cases) {
    std::vector<FlowTemplateField> fields;
    for (const Text& label : c.located) fields.push_back({.label = label, .assignedLabel = label});
    const auto assigned = assignFieldsToPlaceholders(fields, macro, labels);
    EXPECT_EQ(assignedLabels(assigned), c.assigned) << c.name;
    EXPECT_EQ(indexes(assigned), c.indexes) << c.name;
  }
}

TEST(FlowTemplateFieldsTest, DisplayText) {
  const auto macro = session({{U"Side", U"left"}, {U"Route", std::nullopt, {U"oral", U"iv"}}, {U"Plan"}, {U"Field 2"},
                              {U"blank", U""}});
  struct Case {
    Text label;
    std::optional<std::int64_t> index;
    Text shown;
  };
  // The default comes first, then the first option, then the label itself. A label like "Field 2"
  // is shown as its token instead, and so is one that the macro does not know.
  const std::array cases{
      Case{U"Side", 0, U"left"},     Case{U"Route", std::nullopt, U"oral"}, Case{U"Plan", 2, U"Plan"},
      Case{U"Field 2", 3, U"{{Field 2}}"}, Case{U"blank", 4, U"{{blank}}"}, Case{U"Other", std::nullopt, U"{{Other}}"},
      Case{U"Side", 99, U"left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldDisplayText({.label = c.label, .assignedLabel = c.label, .placeholderIndex = c.index}, macro),
              c.shown)
        << toUtf8(c.label);
  }
}

TEST(FlowTemplateFieldsTest, LineContext) {
  // The offsets below follow from this text: {{BP}} starts at 13, after "Vitals\n" and "  BP: ";
  // 27 is the empty line; the 250 x's run from 28, so {{Long}} starts at 278.
  const Text inserted = U"Vitals\n  BP: {{BP}} mmHg  \n\n" + Text(250, U'x') + U"{{Long}}";
  const auto macro = session({{U"BP", std::nullopt, {}, 13}, {U"Empty", std::nullopt, {}, 27}, {U"Long", std::nullopt, {}, 278},
                              {U"First", std::nullopt, {}, 0}});
  EXPECT_EQ(placeholderLineContext(inserted, *macro->placeholders[0]), Text(U"BP: {{BP}} mmHg"));
  // An empty line yields no context rather than an empty one.
  EXPECT_EQ(placeholderLineContext(inserted, *macro->placeholders[1]), std::nullopt);
  // A long line is cut to its first 200 characters plus dots, even when that cuts off the token
  // itself, which stands 250 characters into this line.
  EXPECT_EQ(placeholderLineContext(inserted, *macro->placeholders[2]), Text(200, U'x') + U"...");
  EXPECT_EQ(inserted.substr(278, 8), U"{{Long}}");
  EXPECT_EQ(placeholderLineContext(inserted, *macro->placeholders[3]), Text(U"Vitals"));
}

TEST(FlowTemplateFieldsTest, AppliesEditsFromTheLast) {
  // The text covers 100 to 121. The edits at 90 to 95 and 118 to 140 reach outside it and are
  // dropped whole, not clipped.
  const std::vector<RangeEdit> edits{{.start = 104, .end = 110, .replacement = U"120/80", .expectedText = U"{{BP}}"},
                                     {.start = 115, .end = 121, .replacement = U"72", .expectedText = U"{{HR}}"},
                                     {.start = 90, .end = 95, .replacement = U"out", .expectedText = U""},
                                     {.start = 118, .end = 140, .replacement = U"past", .expectedText = U""}};
  // Offsets refer to the text before any edit. Going from the last to the first keeps them valid,
  // because a replacement of another length, such as 72 for {{HR}}, moves only what comes after
  // it.
  EXPECT_EQ(applyFieldEdits(U"BP: {{BP}} HR: {{HR}}", 100, edits), U"BP: 120/80 HR: 72");
}

}  // namespace
}  // namespace app
