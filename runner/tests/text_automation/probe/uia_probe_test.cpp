// The probe channel over the scripted tree: its arguments and errors, the
// settings, the report's shape, and Tab taken over (placeholders cycled,
// the drifted focus, the rehearsal on Tab, presses while one is handled)
// through a Tab key source of the test's own.
#include "runner/text_automation/probe/uia_probe.h"

#include <gtest/gtest.h>

#include <deque>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/probe/probe_tab.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::FakeElementSpec;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

class FakeTabKeys final : public TabKeySource {
 public:
  bool start(std::function<void(bool)> pressed) override {
    ++starts;
    pressed_ = std::move(pressed);
    return true;
  }
  void stop() override {
    if (pressed_) ++stops;
    pressed_ = nullptr;
  }
  bool running() const override { return static_cast<bool>(pressed_); }
  // A press the source took.
  void press(bool shift) {
    if (pressed_) pressed_(shift);
  }
  int starts = 0;
  int stops = 0;

 private:
  std::function<void(bool)> pressed_;
};

struct Probe {
  Probe() {
    auto keys = std::make_unique<FakeTabKeys>();
    tab_keys = keys.get();
    probe = std::make_unique<UiaProbe>(
        fixture.context, std::move(keys), [this](std::function<void()> job) { queued.push_back(std::move(job)); },
        [this](ChannelMap answer) { answers.push_back(std::move(answer)); });
  }
  MethodResult call(const std::string& method, ChannelValue arguments = {}) {
    return probe->handleCall(MethodCall{method, std::move(arguments)});
  }
  void runQueued() {
    while (!queued.empty()) {
      auto job = std::move(queued.front());
      queued.pop_front();
      job();
    }
  }
  // One Tab and its answer.
  ChannelMap tab(bool shift = false) {
    tab_keys->press(shift);
    runQueued();
    EXPECT_FALSE(answers.empty());
    return answers.empty() ? ChannelMap{} : answers.back();
  }

  AutomationFixture fixture;
  FakeTabKeys* tab_keys = nullptr;
  std::deque<std::function<void()>> queued;
  std::vector<ChannelMap> answers;
  std::unique_ptr<UiaProbe> probe;
};

const ChannelValue& at(const ChannelMap& map, const char* key) {
  static const ChannelValue missing("<missing>");
  const ChannelValue* value = map.find(key);
  return value ? *value : missing;
}

const ChannelMap& mapAt(const ChannelMap& map, const char* key) {
  static const ChannelMap missing;
  const ChannelValue* value = map.find(key);
  return value && value->map() ? *value->map() : missing;
}

struct ArgumentRow {
  const char* name;
  const char* method;
  ChannelValue arguments;
  MethodResult expected;
};

class ProbeArgumentsTest : public ::testing::TestWithParam<ArgumentRow> {};

TEST_P(ProbeArgumentsTest, RefusesWhatItCannotUse) {
  Probe probe;
  probe.fixture.addFocusedField("abc def ghi");
  EXPECT_EQ(probe.call(GetParam().method, GetParam().arguments), GetParam().expected);
  EXPECT_TRUE(probe.fixture.keys.events().empty());
}

const MethodResult kBadRange = MethodResult::error("BAD_ARGS", "start/end required and end >= start");
const MethodResult kNoTarget = MethodResult::error("BAD_ARGS", "target required");

INSTANTIATE_TEST_SUITE_P(
    Rows, ProbeArgumentsTest,
    ::testing::Values(ArgumentRow{"NegativeStart", "selectRange", ChannelMap{{"start", -1}, {"end", 3}}, kBadRange},
                      ArgumentRow{"EndBeforeStart", "selectRange", ChannelMap{{"start", 4}, {"end", 2}}, kBadRange},
                      ArgumentRow{"NoEnd", "selectRange", ChannelMap{{"start", 4}}, kBadRange},
                      ArgumentRow{"StartNotANumber", "selectRange", ChannelMap{{"start", "4"}, {"end", 5}}, kBadRange},
                      ArgumentRow{"NotAMap", "selectRange", ChannelValue(5), kBadRange},
                      ArgumentRow{"NoTarget", "simulateBackgroundEdit", ChannelMap{{"replacement", "x"}}, kNoTarget},
                      ArgumentRow{"EmptyTarget", "simulateBackgroundEdit", ChannelMap{{"target", ""}}, kNoTarget},
                      ArgumentRow{"TargetNotAString", "simulateBackgroundEdit", ChannelMap{{"target", 7}}, kNoTarget},
                      ArgumentRow{"EnabledNotABool", "setAutoSelectOnTab", ChannelMap{{"enabled", 1}},
                                  MethodResult::success(ChannelMap{{"enabled", false}})},
                      ArgumentRow{"NoEnabled", "setBpeSimOnTab", ChannelValue(),
                                  MethodResult::success(ChannelMap{{"enabled", false}})},
                      ArgumentRow{"OtherLetterCase", "ProbeFocusedText", ChannelValue(), MethodResult::notImplemented()},
                      ArgumentRow{"NoSuchMethod", "probeEverything", ChannelValue(), MethodResult::notImplemented()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiaProbeTest, WithoutAFocusedElement) {
  Probe probe;
  EXPECT_EQ(probe.call("selectRange", ChannelMap{{"start", 1}, {"end", 2}}),
            MethodResult::error("NO_FOCUS", "GetFocusedElement failed"));
  EXPECT_EQ(probe.call("simulateBackgroundEdit", ChannelMap{{"target", "a"}}),
            MethodResult::error("NO_FOCUS", "GetFocusedElement failed"));
  EXPECT_EQ(probe.call("probeFocusedText"),
            MethodResult::success(ChannelMap{
                {"trigger", "manual"}, {"ok", false}, {"error", "GetFocusedElement failed"}, {"hresult", "0x00000000"}}));
}

// A focused field the bus cannot be asked about is not a missing focus: every
// entry says the session has no accessibility, and nothing is typed.
TEST(UiaProbeTest, WithoutTheAccessibilityBus) {
  Probe probe;
  probe.fixture.addFocusedField("abc [x] def");
  probe.fixture.accessibility.setReachable(false);
  const MethodResult not_ready = MethodResult::error("UIA_NOT_READY", "UIA not initialized");
  EXPECT_EQ(probe.call("selectRange", ChannelMap{{"start", 1}, {"end", 2}}), not_ready);
  EXPECT_EQ(probe.call("simulateBackgroundEdit", ChannelMap{{"target", "def"}}), not_ready);
  EXPECT_EQ(probe.call("probeFocusedText"),
            MethodResult::success(ChannelMap{{"trigger", "manual"}, {"ok", false}, {"error", "UIA not initialized"}}));
  probe.call("setAutoSelectOnTab", ChannelMap{{"enabled", true}});
  probe.call("setTabIntercept", ChannelMap{{"enabled", true}});
  EXPECT_EQ(probe.tab(true),
            (ChannelMap{{"trigger", "tab"}, {"shift", true}, {"ok", false}, {"error", "UIA not initialized"}}));
  probe.call("setBpeSimParams", ChannelMap{{"target", "def"}, {"replacement", "X"}});
  probe.call("setBpeSimOnTab", ChannelMap{{"enabled", true}});
  EXPECT_EQ(probe.tab(), (ChannelMap{{"trigger", "tab"}, {"ok", false}, {"error", "UIA not initialized"}}));
  EXPECT_TRUE(probe.fixture.keys.events().empty());
}

TEST(UiaProbeTest, SelectRangeTakesOffsetsAndTheLow32BitsOfALongOne) {
  Probe probe;
  const Element field = probe.fixture.addFocusedField("abc def ghi").element;
  const MethodResult caret = probe.call("selectRange", ChannelMap{{"start", 5}, {"end", 5}});
  ASSERT_TRUE(caret.isSuccess());
  EXPECT_EQ(at(*caret.value().map(), "actualStart"), ChannelValue(5));
  EXPECT_EQ(probe.fixture.accessibility.caretOf(field), 5);
  const MethodResult wide =
      probe.call("selectRange", ChannelMap{{"start", static_cast<std::int64_t>((1LL << 32) + 4)}, {"end", 7}});
  ASSERT_TRUE(wide.isSuccess());
  EXPECT_EQ(at(*wide.value().map(), "ok"), ChannelValue(true));
  EXPECT_EQ(probe.fixture.accessibility.selectionsOf(field), (std::vector<TextSpan>{{4, 7}}));
}

TEST(UiaProbeTest, TheReportOfAPlainField) {
  Probe probe;
  probe.fixture.addFocusedField("Dear [name]", FakeElementSpec{}, 4242, 0x3a00007);
  const MethodResult result = probe.call("probeFocusedText", ChannelMap{{"anything", true}});
  ASSERT_TRUE(result.isSuccess());
  const ChannelMap& report = *result.value().map();
  EXPECT_EQ(at(report, "trigger"), ChannelValue("manual"));
  EXPECT_EQ(at(report, "ok"), ChannelValue(true));
  // A field owns no window of its own.
  EXPECT_EQ(at(report, "nativeHwnd"), ChannelValue("0x0000000000000000"));
  EXPECT_EQ(at(report, "controlTypeName"), ChannelValue("Edit"));
  EXPECT_EQ(at(report, "supportsTextPattern"), ChannelValue(true));
  EXPECT_EQ(at(report, "supportsValuePattern"), ChannelValue(true));
  EXPECT_EQ(at(mapAt(report, "textPattern"), "text"), ChannelValue("Dear [name]"));
  EXPECT_EQ(at(mapAt(report, "valuePattern"), "text"), ChannelValue("Dear [name]"));
  EXPECT_EQ(at(mapAt(report, "textChild"), "method"), ChannelValue("self"));
  EXPECT_EQ(at(mapAt(report, "textChild"), "sameAsFocused"), ChannelValue(true));
  const ChannelMap& scoped = mapAt(report, "focusedScoped");
  EXPECT_EQ(at(scoped, "childCount"), ChannelValue(0));
  EXPECT_EQ(at(mapAt(scoped, "childrenRead"), "succeeded"), ChannelValue(true));
  EXPECT_EQ(at(scoped, "descendantCount"), ChannelValue(1));
  // Lengths and outcomes in the log, never the text.
  bool logged = false;
  for (const std::string& line : probe.fixture.captured.lines()) {
    EXPECT_EQ(line.find("Dear"), std::string::npos) << line;
    if (line.rfind("[UiaProbe] probe trigger=manual tp(avail=1 ok=1 len=11", 0) == 0) logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST(UiaProbeTest, SimParamsAnswerBytesAndLogCharacters) {
  Probe probe;
  EXPECT_EQ(probe.call("setBpeSimParams", ChannelMap{{"target", "абв"}, {"replacement", 3}}),
            MethodResult::success(ChannelMap{{"targetLength", 6}, {"replacementLength", 0}}));
  const std::vector<std::string> lines = probe.fixture.captured.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[UiaProbe] setBpeSimParams target_len=3 replacement_len=0"),
            lines.end());
}

TEST(UiaProbeTest, TabInterceptTakesTheKeysOnceAndHandsTheHookBackWhenOff) {
  Probe probe;
  EXPECT_EQ(probe.call("setTabIntercept", ChannelMap{{"enabled", true}}),
            MethodResult::success(ChannelMap{{"enabled", true}}));
  EXPECT_EQ(probe.call("setTabIntercept", ChannelMap{{"enabled", true}}),
            MethodResult::success(ChannelMap{{"enabled", true}}));
  EXPECT_EQ(probe.tab_keys->starts, 1);
  EXPECT_TRUE(probe.tab_keys->running());
  // No argument turns it off.
  EXPECT_EQ(probe.call("setTabIntercept"), MethodResult::success(ChannelMap{{"enabled", false}}));
  EXPECT_FALSE(probe.tab_keys->running());
  EXPECT_EQ(probe.fixture.seams.probe_tab_override.calls(), (std::vector<std::string>{"on", "on", "off"}));
  // Tab is the field's again: a press the source still sees is left alone.
  probe.tab_keys->press(false);
  EXPECT_TRUE(probe.queued.empty());
}

struct PickRow {
  const char* name;
  int selection_start;
  int selection_end;
  bool backwards;
  int expected;
};

class PickPlaceholderTest : public ::testing::TestWithParam<PickRow> {};

TEST_P(PickPlaceholderTest, PicksFromTheSelection) {
  const std::vector<BracketPlaceholder> placeholders = ScanPlaceholders(U"Dear [name], see [date]");
  const PickRow& row = GetParam();
  EXPECT_EQ(PickPlaceholder(placeholders, row.selection_start, row.selection_end, row.backwards), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickPlaceholderTest,
    ::testing::Values(PickRow{"CaretAtTheStart", 0, 0, false, 0}, PickRow{"TieForwardsTakesTheLater", 14, 14, false, 1},
                      PickRow{"TieBackwardsTakesTheEarlier", 14, 14, true, 0},
                      PickRow{"ContinuesAfterTheSelectedOne", 5, 11, false, 1},
                      PickRow{"BackwardsWrapsToTheLast", 5, 11, true, 1},
                      PickRow{"ForwardsWrapsToTheFirst", 17, 23, false, 0},
                      PickRow{"InsideOne", 19, 19, true, 1}, PickRow{"NoSelection", -1, -1, false, 0},
                      PickRow{"PastTheEnd", 40, 40, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiaProbeTest, NoPlaceholdersGivesNone) {
  EXPECT_EQ(PickPlaceholder({}, 0, 0, false), -1);
}

// "Dear [name], see [date]" with Tab taken and placeholders selected.
struct PlaceholderTabs : Probe {
  PlaceholderTabs() {
    field = fixture.addFocusedField("Dear [name], see [date]").element;
    call("setTabIntercept", ChannelMap{{"enabled", true}});
    call("setAutoSelectOnTab", ChannelMap{{"enabled", true}});
  }
  std::vector<TextSpan> selection() const { return fixture.accessibility.selectionsOf(field); }
  Element field;
};

TEST(UiaProbeTabTest, TabCyclesThroughThePlaceholders) {
  PlaceholderTabs tabs;
  tabs.fixture.accessibility.setCaret(tabs.field, 0);
  const ChannelMap first = tabs.tab();
  EXPECT_EQ(at(first, "trigger"), ChannelValue("tab.afterSelect"));
  EXPECT_EQ(at(first, "shift"), ChannelValue(false));
  const ChannelMap& auto_select = mapAt(first, "autoSelect");
  EXPECT_EQ(at(auto_select, "placeholderCount"), ChannelValue(2));
  EXPECT_EQ(at(auto_select, "cycleSource"), ChannelValue("selection"));
  EXPECT_EQ(at(auto_select, "pickerMode"), ChannelValue("fresh"));
  EXPECT_EQ(at(auto_select, "targetIndex"), ChannelValue(0));
  EXPECT_EQ(at(mapAt(auto_select, "select"), "ok"), ChannelValue(true));
  EXPECT_EQ(tabs.selection(), (std::vector<TextSpan>{{5, 11}}));

  const ChannelMap second = tabs.tab();
  EXPECT_EQ(at(mapAt(second, "autoSelect"), "cycleSource"), ChannelValue("tracked_index"));
  EXPECT_EQ(at(mapAt(second, "autoSelect"), "prevIndex"), ChannelValue(0));
  EXPECT_EQ(tabs.selection(), (std::vector<TextSpan>{{17, 23}}));
  tabs.tab();
  EXPECT_EQ(tabs.selection(), (std::vector<TextSpan>{{5, 11}}));
  tabs.tab(true);
  EXPECT_EQ(tabs.selection(), (std::vector<TextSpan>{{17, 23}}));
  // Turning the keys over again starts the cycle from the selection.
  tabs.call("setTabIntercept", ChannelMap{{"enabled", true}});
  tabs.fixture.accessibility.setCaret(tabs.field, 14);
  const ChannelMap fresh = tabs.tab(true);
  EXPECT_EQ(at(mapAt(fresh, "autoSelect"), "targetIndex"), ChannelValue(0));
  EXPECT_EQ(at(fresh, "shift"), ChannelValue(true));
}

TEST(UiaProbeTabTest, ASelectedPlaceholderContinues) {
  PlaceholderTabs tabs;
  tabs.fixture.accessibility.setSelections(tabs.field, {{5, 11}});
  const ChannelMap answer = tabs.tab(true);
  EXPECT_EQ(at(mapAt(answer, "autoSelect"), "pickerMode"), ChannelValue("continuation"));
  EXPECT_EQ(at(mapAt(answer, "autoSelect"), "targetIndex"), ChannelValue(1));
  EXPECT_EQ(tabs.selection(), (std::vector<TextSpan>{{17, 23}}));
}

TEST(UiaProbeTabTest, AFieldWithoutPlaceholdersIsReportedAndLeftAlone) {
  Probe probe;
  const Element field = probe.fixture.addFocusedField("plain text").element;
  probe.fixture.accessibility.setCaret(field, 3);
  probe.call("setTabIntercept", ChannelMap{{"enabled", true}});
  probe.call("setAutoSelectOnTab", ChannelMap{{"enabled", true}});
  const ChannelMap answer = probe.tab();
  EXPECT_EQ(at(answer, "trigger"), ChannelValue("tab"));
  EXPECT_EQ(mapAt(answer, "autoSelect"),
            (ChannelMap{{"attempted", true}, {"placeholderCount", 0}, {"error", "no placeholders in text"}}));
  EXPECT_TRUE(probe.fixture.accessibility.selectionsOf(field).empty());
  EXPECT_EQ(probe.fixture.accessibility.caretOf(field), 3);
}

TEST(UiaProbeTabTest, FocusDriftedToATextlessElementReusesTheLastField) {
  Probe probe;
  const AutomationFixture::Field field = probe.fixture.addFocusedField("Dear [name]");
  probe.call("setTabIntercept", ChannelMap{{"enabled", true}});
  EXPECT_EQ(at(probe.tab(), "reusedLastTarget"), ChannelValue(false));
  FakeElementSpec button;
  button.role = Role::PushButton;
  button.interfaces = {};
  const Element toolbar = probe.fixture.accessibility.add(probe.fixture.accessibility.parent(field.element), button);
  probe.fixture.accessibility.setFocused(toolbar, false);
  const ChannelMap answer = probe.tab();
  EXPECT_EQ(at(answer, "reusedLastTarget"), ChannelValue(true));
  EXPECT_EQ(at(mapAt(answer, "textPattern"), "textLength"), ChannelValue(11));
}

TEST(UiaProbeTabTest, APressWhileOneIsHandledIsConsumedWithoutAnAnswer) {
  PlaceholderTabs tabs;
  tabs.tab_keys->press(false);
  tabs.tab_keys->press(false);
  EXPECT_EQ(tabs.queued.size(), 1u);
  tabs.runQueued();
  EXPECT_EQ(tabs.answers.size(), 1u);
  // Once answered, the next press is handled.
  tabs.tab();
  EXPECT_EQ(tabs.answers.size(), 2u);
}

TEST(UiaProbeTabTest, TheRehearsalOnTabUsesTheStoredParameters) {
  Probe probe;
  const Element field = probe.fixture.addFocusedField("abc def ghi").element;
  probe.fixture.keys.typeInto(field);
  probe.fixture.accessibility.setCaret(field, 11);
  probe.call("setBpeSimParams", ChannelMap{{"target", "def"}, {"replacement", "XYZW"}});
  probe.call("setBpeSimOnTab", ChannelMap{{"enabled", true}});
  probe.call("setTabIntercept", ChannelMap{{"enabled", true}});
  const ChannelMap answer = probe.tab(true);
  EXPECT_EQ(at(answer, "trigger"), ChannelValue("tab"));
  EXPECT_EQ(answer.find("shift"), nullptr);
  EXPECT_EQ(at(answer, "ok"), ChannelValue(true));
  EXPECT_EQ(probe.fixture.accessibility.textOf(field), "abc XYZW ghi");
}

TEST(UiaProbeTest, ShutdownGivesEverythingBack) {
  Probe probe;
  probe.call("setTabIntercept", ChannelMap{{"enabled", true}});
  probe.call("setUseTextContainer", ChannelMap{{"enabled", true}});
  probe.call("setBpeSimOnTab", ChannelMap{{"enabled", true}});
  probe.probe->shutdown();
  EXPECT_FALSE(probe.tab_keys->running());
  EXPECT_FALSE(probe.probe->state().tab_intercept.load());
  EXPECT_FALSE(probe.probe->state().use_text_container.load());
  EXPECT_FALSE(probe.probe->state().bpe_sim_on_tab.load());
  EXPECT_EQ(probe.fixture.seams.probe_tab_override.calls().back(), "off");
}

}  // namespace
}  // namespace runner::text_automation
