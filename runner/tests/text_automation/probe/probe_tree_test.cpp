// The probe's tree walks over the scripted tree: the text container by
// each of its routes, the bounded subtree walk (elements that vanish
// mid-walk included) and the search for the element holding a text.
#include "runner/text_automation/probe/probe_tree.h"

#include <gtest/gtest.h>

#include <utility>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

FakeElementSpec spec(Role role, std::string text, bool embedded = false) {
  FakeElementSpec made;
  made.role = role;
  made.text = std::move(text);
  made.embedded = embedded;
  return made;
}

FakeElementSpec textless(Role role) {
  FakeElementSpec made;
  made.role = role;
  made.interfaces = {};
  return made;
}

TEST(ProbeTreeTest, AnEmbeddedParagraphBelongsToItsHost) {
  AutomationFixture fixture;
  FakeElementSpec host_spec = spec(Role::Section, "");
  host_spec.interfaces.hypertext = true;
  host_spec.attributes = {{"class", "editor"}};
  const Element host = fixture.addFocusedField("", host_spec, 5151, 0x4c00003, "Chromium").element;
  fixture.accessibility.addEmbedded(host, spec(Role::Paragraph, "first line", true));
  const Element second = fixture.accessibility.addEmbedded(host, spec(Role::Paragraph, "second", true));
  TextContainerResolution resolution;
  const Element container = ResolveTextContainer(fixture.accessibility, second, resolution);
  EXPECT_TRUE(SameElement(container, host));
  EXPECT_TRUE(resolution.resolved);
  EXPECT_EQ(resolution.method, "textChild");
  EXPECT_FALSE(resolution.same_as_focused);
  EXPECT_EQ(resolution.class_name, "editor");
  // "first line\nsecond": the paragraph at [11, 17).
  EXPECT_EQ(resolution.child_range_start, 11);
  EXPECT_EQ(resolution.child_range_end, 17);
  const ChannelMap map = TextChildToMap(resolution, ReadTextPattern(fixture.accessibility, container));
  EXPECT_EQ(*map.find("method"), ChannelValue("textChild"));
  EXPECT_EQ(*map.find("containerRead")->map()->find("textLength"), ChannelValue(17));
}

TEST(ProbeTreeTest, ATextlessElementClimbsToTheNearestAncestorWithText) {
  AutomationFixture fixture;
  const Element document = fixture.addFocusedField("the page text", spec(Role::DocumentWeb, "")).element;
  const Element group = fixture.accessibility.add(document, textless(Role::Panel));
  const Element button = fixture.accessibility.add(group, textless(Role::PushButton));
  TextContainerResolution resolution;
  const Element container = ResolveTextContainer(fixture.accessibility, button, resolution);
  EXPECT_TRUE(SameElement(container, document));
  EXPECT_EQ(resolution.method, "treeWalk");
  EXPECT_TRUE(resolution.resolved);
  EXPECT_FALSE(resolution.same_as_focused);
  EXPECT_EQ(resolution.control_type, 50030);
}

TEST(ProbeTreeTest, AFieldWithItsOwnTextIsItsOwnContainer) {
  AutomationFixture fixture;
  const Element entry = fixture.addFocusedField("abc").element;
  TextContainerResolution resolution;
  EXPECT_TRUE(SameElement(ResolveTextContainer(fixture.accessibility, entry, resolution), entry));
  EXPECT_EQ(resolution.method, "self");
  EXPECT_FALSE(resolution.resolved);
  EXPECT_TRUE(resolution.same_as_focused);
  EXPECT_FALSE(ResolveTextContainer(fixture.accessibility, {}, resolution));
  EXPECT_EQ(resolution.error, "no focused element");
  EXPECT_EQ(resolution.method, "none");
}

TEST(ProbeTreeTest, TheWalkVisitsAtMostFiftyOneChildrenOfOneElement) {
  AutomationFixture fixture;
  const Element list = fixture.addFocusedField("", textless(Role::Panel)).element;
  for (int i = 0; i < 70; ++i) fixture.accessibility.add(list, spec(Role::Entry, "item " + std::to_string(i)));
  const std::vector<DescendantInfo> walked = WalkDescendants(fixture.accessibility, list, 160, 10);
  ASSERT_EQ(walked.size(), 52u);
  EXPECT_EQ(walked[0].depth, 0);
  EXPECT_EQ(walked[1].snippet, "item 0");
  EXPECT_EQ(walked[51].snippet, "item 50");
  EXPECT_EQ(walked[51].depth, 1);
}

TEST(ProbeTreeTest, TheWalkStopsAtItsDepthAndCount) {
  AutomationFixture fixture;
  const Element top = fixture.addFocusedField("", textless(Role::Panel)).element;
  Element deepest = top;
  for (int depth = 1; depth <= 12; ++depth) deepest = fixture.accessibility.add(deepest, textless(Role::Panel));
  const std::vector<DescendantInfo> walked = WalkDescendants(fixture.accessibility, top, 160, 10);
  ASSERT_EQ(walked.size(), 11u);  // depths 0 to 10; the element at 10 not opened
  EXPECT_EQ(walked.back().depth, 10);
  EXPECT_EQ(WalkDescendants(fixture.accessibility, top, 4, 10).size(), 4u);
}

TEST(ProbeTreeTest, ObjectReplacementCharactersAreNotCountedInTheRealLength) {
  AutomationFixture fixture;
  const Element field = fixture.addFocusedField("\uFFFC\uFFFCab").element;
  const std::vector<DescendantInfo> walked = WalkDescendants(fixture.accessibility, field, 160, 10);
  ASSERT_EQ(walked.size(), 1u);
  EXPECT_EQ(walked[0].text_len, 4);
  EXPECT_EQ(walked[0].real_len, 2);
  EXPECT_EQ(walked[0].snippet, "ab");
  EXPECT_TRUE(walked[0].has_text_pattern);
}

TEST(ProbeTreeTest, AnElementVanishingMidWalkIsAFailedReadAndTheWalkGoesOn) {
  AutomationFixture fixture;
  const Element panel = fixture.addFocusedField("", textless(Role::Panel)).element;
  fixture.accessibility.add(panel, spec(Role::Entry, "a text"));
  const Element second = fixture.accessibility.add(panel, spec(Role::Entry, "b text"));
  fixture.accessibility.add(panel, spec(Role::Entry, "c text"));
  // The second child goes while the walk reads the first, holding all three.
  bool removed = false;
  fixture.accessibility.afterCall("text", [&] {
    if (!std::exchange(removed, true)) fixture.accessibility.remove(second);
  });
  const std::vector<DescendantInfo> walked = WalkDescendants(fixture.accessibility, panel, 160, 10);
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_EQ(walked[1].snippet, "a text");
  EXPECT_EQ(walked[2].control_type, 0);
  EXPECT_FALSE(walked[2].has_text_pattern);
  EXPECT_EQ(walked[3].snippet, "c text");

  // The search passes over a vanished element the same way.
  const Element fourth = fixture.accessibility.add(panel, spec(Role::Entry, "d text"));
  const Element fifth = fixture.accessibility.add(panel, spec(Role::Entry, "e text"));
  removed = false;
  fixture.accessibility.clearScript();
  fixture.accessibility.afterCall("text", [&] {
    if (!std::exchange(removed, true)) fixture.accessibility.remove(fourth);
  });
  const TargetSearch search = FindTargetInTree(fixture.accessibility, panel, U"e text");
  EXPECT_TRUE(search.found);
  EXPECT_TRUE(SameElement(search.element, fifth));
}

TEST(ProbeTreeTest, TheSearchStopsAtTheFirstElementHoldingTheText) {
  AutomationFixture fixture;
  const Element panel = fixture.addFocusedField("", textless(Role::Panel)).element;
  fixture.accessibility.add(panel, spec(Role::Entry, "alpha"));
  fixture.accessibility.add(panel, spec(Role::Entry, "beta"));
  const Element third = fixture.accessibility.add(panel, spec(Role::Entry, "has the needle here"));
  fixture.accessibility.add(panel, spec(Role::Entry, "needle again"));
  const TargetSearch search = FindTargetInTree(fixture.accessibility, panel, U"needle");
  ASSERT_TRUE(search.found);
  EXPECT_TRUE(SameElement(search.element, third));
  EXPECT_EQ(search.depth, 1);
  EXPECT_EQ(search.start, 8);
  EXPECT_EQ(search.end, 14);
  EXPECT_EQ(search.doc_len, 19);
  ASSERT_EQ(search.searched.size(), 4u);
  EXPECT_EQ(*search.searched[0].map()->find("found"), ChannelValue(false));
  EXPECT_EQ(*search.searched[0].map()->find("depth"), ChannelValue(0));
  EXPECT_EQ(*search.searched[0].map()->find("docLen"), ChannelValue(-1));
  EXPECT_EQ(*search.searched[3].map()->find("found"), ChannelValue(true));
}

TEST(ProbeTreeTest, ASearchThatFindsNothingVisitsAtMostItsBound) {
  AutomationFixture fixture;
  const Element top = fixture.addFocusedField("", textless(Role::Panel)).element;
  for (int i = 0; i < 40; ++i) {
    const Element group = fixture.accessibility.add(top, textless(Role::Panel));
    for (int j = 0; j < 10; ++j) fixture.accessibility.add(group, spec(Role::Entry, "nothing here"));
  }
  const TargetSearch search = FindTargetInTree(fixture.accessibility, top, U"needle");
  EXPECT_FALSE(search.found);
  EXPECT_EQ(search.searched.size(), 160u);
  EXPECT_FALSE(search.element);
  EXPECT_FALSE(FindTextInElement(fixture.accessibility, top, U"").found);
}

}  // namespace
}  // namespace runner::text_automation
