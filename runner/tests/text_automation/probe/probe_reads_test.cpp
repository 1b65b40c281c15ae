// The probe's reads of a field and its range selection, over the scripted
// tree: each read in its map shape, the placeholder scan, the window around
// the caret, the embedded children, and selections clamped to the document.
#include "runner/text_automation/probe/probe_reads.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

struct PlaceholderRow {
  const char32_t* text;
  std::vector<BracketPlaceholder> expected;
};

class ScanPlaceholdersTest : public ::testing::TestWithParam<PlaceholderRow> {};

TEST_P(ScanPlaceholdersTest, FindsBracketedSpans) {
  EXPECT_EQ(ScanPlaceholders(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanPlaceholdersTest,
    ::testing::Values(PlaceholderRow{U"Dear [name], see [date]", {{5, 11, "name"}, {17, 23, "date"}}},
                      PlaceholderRow{U"see [date", {}}, PlaceholderRow{U"[]", {{0, 2, ""}}},
                      // Brackets do not nest.
                      PlaceholderRow{U"[a[b]", {{0, 5, "a[b"}}},
                      // A last "[" with nothing after it ends the scan.
                      PlaceholderRow{U"[x] [", {{0, 3, "x"}}}, PlaceholderRow{U"", {}},
                      PlaceholderRow{U"é [ü] ]", {{2, 5, "ü"}}}));

const ChannelValue& at(const ChannelMap& map, const char* key) {
  static const ChannelValue missing("<missing>");
  const ChannelValue* value = map.find(key);
  return value ? *value : missing;
}

TEST(ProbeReadsTest, AnElementWithoutTextGivesTheEmptyShape) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::PushButton;
  spec.interfaces = {};
  const Element button = fixture.addFocusedField("", spec).element;
  const ChannelMap map = PatternReadToMap(ReadTextPattern(fixture.accessibility, button));
  EXPECT_EQ(at(map, "available"), ChannelValue(false));
  EXPECT_EQ(at(map, "text"), ChannelValue(""));
  EXPECT_EQ(at(map, "textLength"), ChannelValue(0));
  EXPECT_EQ(at(map, "placeholders"), ChannelValue(ChannelList{}));
  EXPECT_EQ(at(map, "codeUnits"), ChannelValue(ChannelList{}));
  EXPECT_EQ(at(map, "codeUnitLimit"), ChannelValue(96));
  EXPECT_EQ(DocumentTextLength(fixture.accessibility, button), -1);
  EXPECT_FALSE(HasReadableText(fixture.accessibility, button));
}

TEST(ProbeReadsTest, TheDocumentItsSelectionAndTheFirstCharacters) {
  AutomationFixture fixture;
  const Element field = fixture.addFocusedField(std::string(200, 'x')).element;
  fixture.accessibility.setSelections(field, {{3, 8}});
  const ChannelMap map = PatternReadToMap(ReadTextPattern(fixture.accessibility, field));
  EXPECT_EQ(at(map, "succeeded"), ChannelValue(true));
  EXPECT_EQ(at(map, "textLength"), ChannelValue(200));
  ASSERT_TRUE(at(map, "codeUnits").list());
  EXPECT_EQ(at(map, "codeUnits").list()->size(), 96u);
  EXPECT_EQ(at(map, "codeUnits").list()->front(), ChannelValue(static_cast<std::int32_t>('x')));
  EXPECT_EQ(at(map, "selectionPresent"), ChannelValue(true));
  EXPECT_EQ(at(map, "selectionStart"), ChannelValue(3));
  EXPECT_EQ(at(map, "selectionEnd"), ChannelValue(8));

  // The value read is the field's own text.
  const PatternRead value = ReadValuePattern(fixture.accessibility, field);
  EXPECT_TRUE(value.available);
  EXPECT_EQ(value.text, std::u32string(200, U'x'));
  EXPECT_FALSE(value.selection_present);
}

TEST(ProbeReadsTest, NoSelectionLeavesTheDocumentReadWithoutOneAndTheCaretWindowSaysSo) {
  AutomationFixture fixture;
  const Element field = fixture.addFocusedField("abc").element;
  fixture.accessibility.failCalls("selections");
  fixture.accessibility.failCalls("caretOffset");
  const PatternRead read = ReadTextPattern(fixture.accessibility, field);
  EXPECT_TRUE(read.succeeded);
  EXPECT_FALSE(read.selection_present);
  EXPECT_EQ(read.selection_error, "");
  const PatternRead window = ReadCaretWindow(fixture.accessibility, field, 512, 512);
  EXPECT_FALSE(window.selection_present);
  EXPECT_EQ(window.selection_error, "no selection (caret) on element");
}

struct CaretWindowRow {
  int caret;
  std::size_t length;
  int caret_in_window;
};

class CaretWindowTest : public ::testing::TestWithParam<CaretWindowRow> {};

TEST_P(CaretWindowTest, AroundTheCaretClippedAtTheEnds) {
  AutomationFixture fixture;
  const Element field = fixture.addFocusedField(std::string(2000, 'a')).element;
  fixture.accessibility.setCaret(field, GetParam().caret);
  const PatternRead window = ReadCaretWindow(fixture.accessibility, field, 512, 512);
  EXPECT_TRUE(window.succeeded);
  EXPECT_EQ(window.text.size(), GetParam().length);
  EXPECT_EQ(window.selection_start, GetParam().caret_in_window);
  EXPECT_EQ(window.selection_end, GetParam().caret_in_window);
}

INSTANTIATE_TEST_SUITE_P(Carets, CaretWindowTest,
                         ::testing::Values(CaretWindowRow{10, 522, 10}, CaretWindowRow{1000, 1024, 512},
                                           CaretWindowRow{2000, 512, 512}, CaretWindowRow{0, 512, 0}));

TEST(ProbeReadsTest, APasswordFieldIsNeverRead) {
  AutomationFixture fixture;
  FakeElementSpec spec;
  spec.role = Role::PasswordText;
  spec.states.is_protected = true;
  const Element field = fixture.addFocusedField("hunter2", spec).element;
  fixture.accessibility.clearCalls();
  std::vector<ChildText> children;
  const PatternRead reads[] = {ReadTextPattern(fixture.accessibility, field),
                               ReadValuePattern(fixture.accessibility, field),
                               ReadCaretWindow(fixture.accessibility, field, 5, 5),
                               ReadTextChildren(fixture.accessibility, field, children)};
  for (const PatternRead& read : reads) {
    EXPECT_TRUE(read.available);
    EXPECT_FALSE(read.succeeded);
    EXPECT_TRUE(read.text.empty());
  }
  for (const std::string& call : fixture.accessibility.callNames()) EXPECT_NE(call, "text");
  EXPECT_EQ(SelectRangeViaUia(fixture.context, field, 0, 2).error, "TextPattern not available");
}

TEST(ProbeReadsTest, TheEmbeddedChildrenInOrder) {
  AutomationFixture fixture;
  FakeElementSpec host_spec;
  host_spec.role = Role::Section;
  host_spec.interfaces.hypertext = true;
  const Element host = fixture.addFocusedField("", host_spec, 5151, 0x4c00003, "Chromium").element;
  FakeElementSpec paragraph;
  paragraph.role = Role::Paragraph;
  paragraph.embedded = true;
  paragraph.attributes = {{"class", "para"}};
  paragraph.text = "one";
  fixture.accessibility.addEmbedded(host, paragraph);
  paragraph.text = "two [x]";
  fixture.accessibility.addEmbedded(host, paragraph);
  std::vector<ChildText> children;
  const PatternRead read = ReadTextChildren(fixture.accessibility, host, children);
  EXPECT_TRUE(read.succeeded);
  EXPECT_EQ(read.text, U"onetwo [x]");
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].text, U"two [x]");
  EXPECT_EQ(children[1].class_name, "para");
  EXPECT_EQ(children[1].control_type, 50020);

  // A field without children: read, and empty.
  std::vector<ChildText> none;
  const Element entry = fixture.accessibility.add(fixture.accessibility.parent(host), FakeElementSpec{});
  const PatternRead plain = ReadTextChildren(fixture.accessibility, entry, none);
  EXPECT_TRUE(plain.succeeded);
  EXPECT_TRUE(plain.text.empty());
  EXPECT_TRUE(none.empty());
}

struct SelectRow {
  const char* name;
  int start;
  int end;
  bool ok;
  const char* error;
  int moved_start;
  int moved_end;
  int actual_start;
  int actual_end;
};

class SelectRangeTest : public ::testing::TestWithParam<SelectRow> {};

TEST_P(SelectRangeTest, SelectsAndReadsBack) {
  const SelectRow& row = GetParam();
  AutomationFixture fixture;
  const Element field = fixture.addFocusedField("abc def ghi").element;
  const SelectRangeResult result = SelectRangeViaUia(fixture.context, field, row.start, row.end);
  EXPECT_EQ(result.ok, row.ok);
  EXPECT_EQ(result.error, row.error);
  EXPECT_EQ(result.requested_start, row.start);
  EXPECT_EQ(result.requested_end, row.end);
  EXPECT_EQ(result.moved_start, row.moved_start);
  EXPECT_EQ(result.moved_end, row.moved_end);
  EXPECT_EQ(result.actual_start, row.actual_start);
  EXPECT_EQ(result.actual_end, row.actual_end);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SelectRangeTest,
    ::testing::Values(SelectRow{"Range", 4, 7, true, "", 4, 7, 4, 7}, SelectRow{"Caret", 3, 3, true, "", 3, 3, 3, 3},
                      // Past the end: up to the end, as far as the end went.
                      SelectRow{"PastTheEnd", 2, 100, true, "", 2, 11, 2, 11},
                      SelectRow{"BothPastTheEnd", 50, 60, true, "", 11, 11, 11, 11},
                      SelectRow{"NegativeStart", -1, 3, false, "invalid range", 0, 0, -1, -1},
                      SelectRow{"EndBeforeStart", 4, 2, false, "invalid range", 0, 0, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeReadsTest, SelectingWithoutAnElementOrText) {
  AutomationFixture fixture;
  EXPECT_EQ(SelectRangeViaUia(fixture.context, {}, 0, 1).error, "no focused element");
  FakeElementSpec spec;
  spec.role = Role::PushButton;
  spec.interfaces = {};
  const Element button = fixture.addFocusedField("", spec).element;
  const SelectRangeResult result = SelectRangeViaUia(fixture.context, button, 0, 1);
  EXPECT_EQ(result.error, "TextPattern not available");
  const ChannelMap map = SelectResultToMap(result);
  EXPECT_EQ(at(map, "ok"), ChannelValue(false));
  EXPECT_EQ(at(map, "requestedEnd"), ChannelValue(1));
  EXPECT_EQ(at(map, "actualStart"), ChannelValue(-1));
  EXPECT_EQ(at(map, "hresult"), ChannelValue(""));
}

}  // namespace
}  // namespace runner::text_automation
