// The editing document as the selection strategies' field: ranges over
// the document, selections set on and read back from the elements the
// document maps them to.
#include "runner/text_automation/selection/document_surface.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;

// A host of two paragraphs, 'ab<U+200B>c' and 'def': the document 'abc\ndef'.
struct TwoParagraphs {
  TwoParagraphs() {
    FakeElementSpec host_spec;
    host_spec.role = Role::Section;
    host_spec.interfaces.hypertext = true;
    host = fixture.addFocusedField("", host_spec, 5151, 0x4c00003, "Chromium").element;
    FakeElementSpec paragraph;
    paragraph.role = Role::Paragraph;
    paragraph.embedded = true;
    paragraph.text = "ab\u200Bc";
    first = fixture.accessibility.addEmbedded(host, paragraph);
    paragraph.text = "def";
    second = fixture.accessibility.addEmbedded(host, paragraph);
  }
  DocumentSelectionSurface surface() {
    std::optional<EditingDocument> document = EditingDocument::Read(fixture.accessibility, host);
    EXPECT_TRUE(document);
    return DocumentSelectionSurface(fixture.context, std::move(*document), host,
                                    [this] { return std::optional<Element>(fixture.accessibility.focused()); });
  }
  AutomationFixture fixture;
  Element host;
  Element first;
  Element second;
};

TEST(DocumentSelectionSurfaceTest, RangesAreDocumentOffsets) {
  TwoParagraphs page;
  DocumentSelectionSurface field = page.surface();
  EXPECT_EQ(field.documentLength(), 7);
  EXPECT_EQ(field.textOf({2, 5}), U"c\nd");
  EXPECT_EQ(field.findText({0, 7}, U"de"), (TextRange{4, 6}));
  EXPECT_EQ(field.findText({5, 7}, U"de"), std::nullopt);
  EXPECT_EQ(field.textOf({5, 9}), std::nullopt);
}

TEST(DocumentSelectionSurfaceTest, SelectionsLandOnTheElementHoldingThem) {
  TwoParagraphs page;
  DocumentSelectionSurface field = page.surface();
  ASSERT_TRUE(field.select({4, 6}));
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.second), (std::vector<TextSpan>{{0, 2}}));
  EXPECT_EQ(field.selection(), (TextRange{4, 6}));

  // The zero-width space inside the first paragraph is not counted.
  ASSERT_TRUE(field.select({1, 3}));
  EXPECT_EQ(page.fixture.accessibility.selectionsOf(page.first), (std::vector<TextSpan>{{1, 4}}));

  // A range over the line break between the two cannot be set on one.
  EXPECT_FALSE(field.select({2, 5}));
}

TEST(DocumentSelectionSurfaceTest, CaretIsPlacedAndReadBack) {
  TwoParagraphs page;
  DocumentSelectionSurface field = page.surface();
  ASSERT_TRUE(field.select({4, 4}));
  EXPECT_EQ(page.fixture.accessibility.caretOf(page.second), 0);
  page.fixture.accessibility.setCaret(page.first, -1);
  EXPECT_EQ(field.selection(), (TextRange{4, 4}));
}

TEST(DocumentSelectionSurfaceTest, FocusComparedWithTheElementFocusedAtTheStart) {
  TwoParagraphs page;
  DocumentSelectionSurface field = page.surface();
  EXPECT_EQ(field.focusUnchanged(), true);
  page.fixture.accessibility.setFocused(page.second);
  EXPECT_EQ(field.focusUnchanged(), false);
}

}  // namespace
}  // namespace runner::text_automation
