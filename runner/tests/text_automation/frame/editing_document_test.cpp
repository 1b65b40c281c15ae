// An editing host's document: embedded children replaced, blocks joined by
// one LF, U+200B left out, and offsets mapped both ways.
#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/fake_accessibility.h"
#include "runner/text_automation/editing_document.h"

namespace runner::text_automation {
namespace {

using testing::FakeAccessibility;
using testing::FakeElementSpec;

FakeElementSpec spec(Role role, std::string text, bool editable = true) {
  FakeElementSpec made;
  made.role = role;
  made.text = std::move(text);
  made.states.editable = editable;
  return made;
}

TEST(EditingDocument, ZeroWidthSpacesAreLeftOutOfTextAndOffsets) {
  FakeAccessibility tree;
  const Element app = tree.addApplication("GTK", 1);
  const Element field = tree.add(app, spec(Role::Entry, "a\u200Bbc\u200B"));
  const auto document = EditingDocument::Read(tree, field);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->text(), "abc");
  const std::pair<int, int> element_to_document[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}};
  for (const auto& [element_offset, doc_offset] : element_to_document) {
    EXPECT_EQ(document->toDocument(field, element_offset), doc_offset) << element_offset;
  }
  EXPECT_EQ(document->toElement(1)->offset, 1);
  EXPECT_EQ(document->toElement(2)->offset, 3);
  EXPECT_EQ(document->toElement(3)->offset, 4);
  EXPECT_FALSE(document->toElement(4));
  EXPECT_FALSE(document->toDocument(app, 0));
}

TEST(EditingDocument, BlocksJoinByOneLineBreakAndInlineChildrenDoNot) {
  FakeAccessibility tree;
  const Element app = tree.addApplication("Chromium", 2);
  const Element host = tree.add(app, spec(Role::Section, ""));
  const Element first = tree.addEmbedded(host, spec(Role::Paragraph, "Dear "));
  const Element link = tree.addEmbedded(first, spec(Role::Link, "Sam"));
  tree.setText(first, tree.textOf(first) + ",");
  tree.addEmbedded(host, spec(Role::Paragraph, "\n"));
  const Element last = tree.addEmbedded(host, spec(Role::Heading, "Hi"));
  const auto document = EditingDocument::Read(tree, host);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->text(), "Dear Sam,\n\nHi");
  EXPECT_EQ(document->toDocument(link, 1), 6);
  EXPECT_EQ(document->toDocument(first, 7), 9);  // past the link's U+FFFC and the comma
  EXPECT_EQ(document->toDocument(last, 0), 11);
  const auto in_link = document->toElement(6);
  ASSERT_TRUE(in_link);
  EXPECT_TRUE(SameElement(in_link->element, link));
  EXPECT_EQ(in_link->offset, 1);
  const auto in_heading = document->toElement(12);
  EXPECT_TRUE(SameElement(in_heading->element, last));
  EXPECT_EQ(in_heading->offset, 1);
  // A read that fails anywhere fails the document.
  tree.failCalls("text", 2);
  EXPECT_FALSE(EditingDocument::Read(tree, host));
}

TEST(EditingDocument, SeparatorsReadAsLineBreaksInPlace) {
  FakeAccessibility tree;
  const Element app = tree.addApplication("Qt", 3);
  const Element area = tree.add(app, spec(Role::Text, "a\u2029b\u2028c"));
  const auto document = EditingDocument::Read(tree, area);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->text(), "a\nb\nc");
  EXPECT_EQ(document->toDocument(area, 4), 4);
}

TEST(EditingDocument, TheHostIsTheOutermostEditableAncestor) {
  FakeAccessibility tree;
  const Element app = tree.addApplication("Chromium", 2);
  const Element page = tree.add(app, spec(Role::DocumentWeb, "", false));
  const Element host = tree.add(page, spec(Role::Section, ""));
  const Element paragraph = tree.add(host, spec(Role::Paragraph, "x"));
  EXPECT_TRUE(SameElement(EditingDocument::EditingHostOf(tree, paragraph), host));
  EXPECT_TRUE(SameElement(EditingDocument::EditingHostOf(tree, host), host));
}

}  // namespace
}  // namespace runner::text_automation
