/*
 * Drives the flow filler against a fake text field, a scripted mapper and a fake edit applier,
 * then compares the field's text, the result's counts and errors, and the log. A test puts text in
 * the field, scripts the mapper's values per label and calls the fixture's fill, which runs the
 * filler's task to its result. The field, applier, logger, queue and scheduler come from the rig
 * that the fixture inherits, so a test can make a read or an apply fail between steps. Undo tests
 * feed the fill plan of a successful fill back to the same filler.
 */
#include "app/dictation/flow/flow_filler.h"

#include <array>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/field_edit_rig.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::LogEntry;

struct PlaceholderChoices {
  std::optional<Text> defaultValue;
  std::vector<Text> options;
};

// A macro whose body is `text`, one placeholder per {{label}} token.
PlaceholderSession macro(const Text& text, const std::map<Text, PlaceholderChoices>& choices = {}) {
  // Placeholders are built from the same token parser with base 0, so their starts and ends are
  // offsets into `text` itself. Choices are looked up by label: a repeated label gets the same
  // default and options each time, and a label missing from `choices` keeps neither.
  std::vector<Shared<Placeholder>> placeholders;
  const auto tokens = parseTemplateFields(text, 0);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    PlaceholderFields fields{.index = static_cast<std::int64_t>(i),
                             .label = tokens[i].label,
                             .start = tokens[i].start,
                             .end = tokens[i].end};
    if (const auto chosen = choices.find(tokens[i].label); chosen != choices.end()) {
      fields.default_ = chosen->second.defaultValue;
      fields.options = List<Text>(std::vector<Text>(chosen->second.options));
    }
    placeholders.push_back(Shared<Placeholder>::make(std::move(fields)));
  }
  return PlaceholderSession({.sourceText = text,
                             .text = text,
                             .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                             .activeIndex = 0,
                             .anchorOffset = 0,
                             .revision = 0});
}

// Answers with the values set per label, or throws.
class ScriptedMapper final : public FlowFieldMapper {
 public:
  // A label without an entry is answered with no content, which the filler counts as a defaulted
  // field rather than a filled one.
  std::map<Text, Text> values;
  std::optional<std::string> failWith;
  std::vector<std::vector<FlowFieldRequest>> requests;
  std::vector<Text> templates;

  QCoro::Task<FlowMappingReply> mapFields(Text, std::vector<FlowFieldRequest> fields, Text templateText) override {
    // Recorded before the scripted failure is thrown, so a failing call still counts as a request.
    // The throw happens inside a coroutine and therefore reaches the filler when it awaits the
    // task, not at the call.
    requests.push_back(fields);
    templates.push_back(templateText);
    if (failWith) throw FlowMapperError(*failWith);
    std::vector<FlowFieldMapping> mappings;
    for (const auto& field : fields) {
      const auto found = values.find(field.label);
      mappings.push_back(FlowFieldMapping(
          {.fieldId = field.label, .content = found == values.end() ? std::nullopt : std::optional(found->second)}));
    }
    co_return FlowMappingReply{List<FlowFieldMapping>(std::move(mappings)), U"vestrel/flow_mode"};
  }
};

// The rig is a base class so that its automation, logger and applier exist before the members
// below are built; the filler is handed them in its own initializer.
class FlowFillerTest : public ::testing::Test, protected test::FieldEditRig {
 protected:
  // Passing a macro as `rerun` marks a fill over values that an earlier fill already wrote;
  // without it the filler looks for {{label}} tokens.
  FlowResult fill(const char* dictation, const PlaceholderSession& session,
                  std::optional<PlaceholderSession> rerun = std::nullopt) {
    return test::runTask(filler.execute(toText(dictation), session, mapper, std::move(rerun)));
  }
  bool logged(std::string_view text) const {
    for (const auto& message : logger.messages()) {
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Declared ahead of the filler, whose debug callback writes here through `this`, so the list
  // outlives the callback.
  std::vector<std::string> debugLines;
  ScriptedMapper mapper;
  FlowFiller filler{FlowFillerDeps{.automation = automation,
                                   .edits = edits(),
                                   .logger = logger,
                                   .debug = [this](std::string_view line) { debugLines.emplace_back(line); }}};
};

TEST_F(FlowFillerTest, FillRows) {
  const Text body = U"BP: {{BP}}\nPlan: {{Plan}}\nSide: {{Side}}";
  // Only Side has choices: no default but two options, so its fallback is the first option,
  // "left". BP and Plan have neither and fall back to their own labels, which is why an empty
  // dictation gives "BP: BP".
  const auto session = macro(body, {{U"Side", {std::nullopt, {U"left", U"right"}}}});
  struct Case {
    const char* name;
    Text before;
    const char* dictation;
    std::map<Text, Text> values;
    std::optional<std::pair<std::int64_t, std::int64_t>> selection;
    const char* error;
    const char* after;
    int filled;
    int defaulted;
  };
  // In the third row the selection 0 to 10 covers exactly "BP: {{BP}}". One token is not enough to
  // narrow the fill, so Plan and Side beyond the selection are still written.
  const std::array cases{
      Case{"two fields mapped, one defaulted", U"Note\n" + body, "bp 120/80 plan rest",
           {{U"BP", U"120/80"}, {U"Plan", U"rest"}}, std::nullopt, nullptr,
           "Note\nBP: 120/80\nPlan: rest\nSide: left", 2, 1},
      Case{"empty dictation takes every default", body, "   ", {}, std::nullopt, nullptr,
           "BP: BP\nPlan: Plan\nSide: left", 0, 3},
      Case{"a selection holding one token does not scope", body, "x", {{U"BP", U"1"}, {U"Plan", U"2"}},
           std::pair<std::int64_t, std::int64_t>{0, 10}, nullptr, "BP: 1\nPlan: 2\nSide: left", 2, 1},
      Case{"no token in the field", U"BP: 120/80", "x", {}, std::nullopt,
           "Could not find macro placeholders in document", "BP: 120/80", 0, 0},
      Case{"no focused text", U"", "x", {}, std::nullopt, "No focused text", "", 0, 0},
  };
  for (const auto& c : cases) {
    field.reset(c.before, 0);
    // Selected after the reset, which sets the field's text and caret anew for each row.
    if (c.selection) field.select(c.selection->first, c.selection->second);
    mapper.values = c.values;
    const FlowResult result = fill(c.dictation, session);
    EXPECT_EQ(field.utf8(), c.after) << c.name;
    EXPECT_EQ(result->filledFields, c.filled) << c.name;
    EXPECT_EQ(result->defaultedFields, c.defaulted) << c.name;
    if (c.error) {
      EXPECT_FALSE(result->success) << c.name;
      EXPECT_EQ(result->error, toText(c.error)) << c.name;
    } else {
      EXPECT_TRUE(result->success) << c.name << " " << toUtf8(result->error.value_or(U""));
      // Filled and defaulted fields add up to this total: 2 + 1 in the first row, 0 + 3 for the
      // blank dictation.
      EXPECT_EQ(result->totalFields, 3) << c.name;
      EXPECT_TRUE(result->fillPlan) << c.name;
    }
  }
}

TEST_F(FlowFillerTest, TwoTokensInASelectionScopeTheFill) {
  const Text body = U"A {{x}} B {{y}}";
  field.reset(body + U" | " + body, 0);
  // Each copy of the body is 15 characters long and the separator is 3, so the second copy spans
  // 18 to 33. The first copy holds the same labels and must keep its tokens.
  field.select(18, 33);
  mapper.values = {{U"x", U"1"}, {U"y", U"2"}};
  const FlowResult result = fill("one two", macro(body));
  ASSERT_TRUE(result->success);
  EXPECT_EQ(field.utf8(), "A {{x}} B {{y}} | A 1 B 2");
  EXPECT_EQ(mapper.templates.back(), body);
  EXPECT_TRUE(logged("Flow: scoped to selection (15 chars at 18)"));
}

TEST_F(FlowFillerTest, RequestCarriesDefaultsOptionsAndLineContext) {
  const Text body = U"Exam: side {{Side}} today\nPlan: {{Plan}}";
  field.reset(body);
  // The dictation has to be non-blank for the mapper to be asked at all. No values are scripted,
  // since only the request matters here.
  fill("left", macro(body, {{U"Side", {U"left", {U"left", U"right"}}}}));
  ASSERT_EQ(mapper.requests.size(), 1u);
  const auto& sent = mapper.requests[0];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].label, U"Side");
  EXPECT_EQ(sent[0].defaultValue, Text(U"left"));
  EXPECT_EQ(sent[0].options, (std::vector<Text>{U"left", U"right"}));
  // The context is the whole line around the token, token included, and stops at the line break
  // before Plan.
  EXPECT_EQ(sent[0].context, Text(U"Exam: side {{Side}} today"));
  EXPECT_EQ(sent[1].order, 1);
  // A current value is sent only when the field already holds one, as in a rerun; a first fill
  // still has the bare token there.
  EXPECT_FALSE(sent[1].currentValue);
}

TEST_F(FlowFillerTest, FieldOutsideTheReadIsLeftAloneWithAWarning) {
  // The read reaches the macro's length + 512 characters past the caret.
  const Text body = U"A {{x}} B {{y}}";
  // With the caret at 0 and a 15 character macro the read ends at 527. The second token starts at
  // 609 (7 characters, 600 spaces, then "B "), so it is never seen.
  field.reset(U"A {{x}}" + Text(600, U' ') + U"B {{y}}", 0);
  mapper.values = {{U"x", U"1"}, {U"y", U"2"}};
  const FlowResult result = fill("one two", macro(body));
  // One located token is enough for success; the missing one shows only in the log.
  ASSERT_TRUE(result->success);
  EXPECT_EQ(field.text(), U"A 1" + Text(600, U' ') + U"B {{y}}");
  EXPECT_TRUE(logged("Flow: token scan located 1/2 fields"));
}

TEST_F(FlowFillerTest, MapperAndApplierFailuresAreFailedResults) {
  const Text body = U"BP: {{BP}}";
  field.reset(body);
  mapper.failWith = "Response missing \"mappings\" object";
  EXPECT_EQ(fill("120", macro(body))->error, Text(U"Field mapping failed: Response missing \"mappings\" object"));
  EXPECT_EQ(logger.at(LogEntry::Level::error).size(), 1u);

  // From here the mapper answers again but without a value for BP, so the fill goes on with the
  // default and reaches the applier, whose refusal must leave the field's text as it was.
  mapper.failWith.reset();
  applier.failNextWith = VerifiedRangeApplyFailureReason::writeUnverified;
  EXPECT_EQ(fill("120", macro(body))->error, Text(U"Edit not applied (writeUnverified)"));
  EXPECT_EQ(field.text(), body);
  // A macro without tokens fails on its own account, although the field still holds a {{BP}}
  // token.
  EXPECT_EQ(fill("120", macro(U"no tokens"))->error, Text(U"Macro has no placeholders"));
}

TEST_F(FlowFillerTest, HungApplierFailsTheFillAfterTenSecondsAndTheQueueGoesOn) {
  const Text body = U"BP: {{BP}}";
  field.reset(body);
  mapper.values = {{U"BP", U"120/80"}};
  test::ManualGate hung;
  // The applier waits at this gate, so the edit stays pending until the test opens it; time passes
  // only through the fake scheduler.
  applier.gate = &hung;
  std::optional<FlowResult> result;
  // The lambda needs a name: a coroutine reaches its captures through the closure object, which
  // must live until the coroutine ends.
  auto run = [&]() -> QCoro::Task<> { result = co_await filler.execute(U"120", macro(body), mapper, std::nullopt); };
  auto running = run();
  ASSERT_TRUE(hung.waiting());
  // One millisecond short of the bound there must be no result, and the next millisecond must
  // bring the failure. This pins the limit from both sides.
  scheduler.advance(kFieldCallBound - 1ms);
  EXPECT_FALSE(result);
  scheduler.advance(1ms);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)->error, Text(U"Failed to apply field edits"));
  // The queue is free again; when the hung apply lands at last, its result
  // goes nowhere.
  bool later = false;
  auto next = [&]() -> QCoro::Task<> {
    co_await queue.enqueue<bool>([]() -> QCoro::Task<bool> { co_return true; });
    later = true;
  };
  auto queued = next();
  // Checked while the first apply is still stuck at the gate, so it proves that the timeout itself
  // frees the queue, not the end of the apply.
  EXPECT_TRUE(later);
  applier.gate = nullptr;
  hung.open();
  // The late edit still changes the field even though its fill was reported as failed: the bound
  // ends the waiting, not the write.
  EXPECT_EQ(field.utf8(), "BP: 120/80");
}

TEST_F(FlowFillerTest, CaretIsParkedAfterTheMacrosTail) {
  const Text body = U"BP: {{BP}} mmHg.";
  field.reset(U"Vitals " + body + U"\nNext", 0);
  mapper.values = {{U"BP", U"120/80"}};
  ASSERT_TRUE(fill("120 over 80", macro(body))->success);
  EXPECT_EQ(field.utf8(), "Vitals BP: 120/80 mmHg.\nNext");
  // "Vitals " takes 7 characters and the filled macro 16, so the caret lands at 23, after the
  // literal tail " mmHg." and before the line break, not right after the inserted value.
  EXPECT_EQ(field.caret(), 23);
  EXPECT_TRUE(logged("Flow: caret parked at macro end 23"));
}

TEST_F(FlowFillerTest, RerunWithUnchangedValuesMakesNoEdit) {
  const Text body = U"BP: {{BP}} Plan: {{Plan}}";
  field.reset(body);
  mapper.values = {{U"BP", U"120/80"}, {U"Plan", U"rest"}};
  ASSERT_TRUE(fill("first", macro(body))->success);
  EXPECT_EQ(field.utf8(), "BP: 120/80 Plan: rest");

  // Each apply leaves one label, so an unchanged count shows that the applier was not even called.
  const std::size_t appliesBefore = applier.labels.size();
  // The tokens are gone after the first fill, so the rerun has to find the values by the macro's
  // literal text. The mapper is still asked, with 120/80 as the current value, and its two
  // mappings are returned although the fill reports failure.
  const FlowResult again = fill("same again", macro(body), macro(body));
  EXPECT_FALSE(again->success);
  EXPECT_EQ(again->error, Text(U"No fields changed"));
  EXPECT_EQ(again->mappings.size(), 2u);
  EXPECT_EQ(applier.labels.size(), appliesBefore);
  ASSERT_FALSE(mapper.requests.back().empty());
  EXPECT_EQ(mapper.requests.back()[0].currentValue, Text(U"120/80"));

  // Only Plan differs now. One changed value is enough to make the rerun succeed, and BP keeps its
  // text.
  mapper.values[U"Plan"] = U"fluids";
  ASSERT_TRUE(fill("plan fluids", macro(body), macro(body))->success);
  EXPECT_EQ(field.utf8(), "BP: 120/80 Plan: fluids");
}

// Stale means that the filled text was changed since, transient that reading or writing failed. In
// both cases the field must stay exactly as the undo found it.
TEST_F(FlowFillerTest, UndoRestoresOrReportsStaleAndTransient) {
  const Text body = U"BP: {{BP}} Plan: {{Plan}}";
  mapper.values = {{U"BP", U"120/80"}, {U"Plan", U"rest"}};
  struct Case {
    const char* name;
    // What happens to the field between the fill and its undo.
    std::function<void(test::FakeField&, test::FakeTextAutomation&, test::FakeRangeEditApplier&)> meanwhile;
    FlowUndoOutcome outcome;
    const char* after;
  };
  const std::array cases{
      Case{"untouched", [](auto&, auto&, auto&) {}, FlowUndoOutcome::success, "BP: {{BP}} Plan: {{Plan}}"},
      Case{"typed inside a value", [](test::FakeField& f, auto&, auto&) { f.replace(6, 6, U"x"); },
           FlowUndoOutcome::stale, "BP: 12x0/80 Plan: rest"},
      Case{"no read", [](auto&, test::FakeTextAutomation& a, auto&) { a.readFails = true; },
           FlowUndoOutcome::transientError, "BP: 120/80 Plan: rest"},
      Case{"applier refuses", [](auto&, auto&, test::FakeRangeEditApplier& p) {
             p.failNextWith = VerifiedRangeApplyFailureReason::writeUnverified;
           }, FlowUndoOutcome::transientError, "BP: 120/80 Plan: rest"},
  };
  for (const auto& c : cases) {
    field.reset(body);
    // A failed read stays switched on until cleared, and the next row's fill has to read the field
    // first.
    automation.readFails = false;
    const FlowResult result = fill("bp 120/80 plan rest", macro(body));
    ASSERT_TRUE(result->success && result->fillPlan) << c.name;
    // Runs after the fill succeeded, so a failure set here hits the undo's own read or apply.
    c.meanwhile(field, automation, applier);
    EXPECT_EQ(test::runTask(filler.undo(*result->fillPlan)), c.outcome) << c.name;
    EXPECT_EQ(field.utf8(), c.after) << c.name;
  }
}

TEST_F(FlowFillerTest, BrowserSurfaceFillIsUndoneRunByRun) {
  // A plain line lies between the two fields, so the filled values are separate runs with text
  // that the fill did not write in between.
  const Text body = U"BP: {{BP}}\nNotes\nPlan: {{Plan}}\nEnd";
  mapper.values = {{U"BP", U"120/80"}, {U"Plan", U"rest and fluids"}};
  for (const bool typedInside : {false, true}) {
    field.reset(body);
    field.browserTextPattern = true;
    const FlowResult result = fill("bp 120/80 plan rest and fluids", macro(body));
    ASSERT_TRUE(result->success && result->fillPlan);
    EXPECT_EQ(field.utf8(), "BP: 120/80\nNotes\nPlan: rest and fluids\nEnd");
    ASSERT_FALSE((*result->fillPlan)->pieces.empty());
    // "rest and fluids" starts at 23, so the x lands inside "rest" and makes it "rexst". The BP
    // run is untouched, yet it must not be restored alone: one changed run makes the whole undo
    // stale.
    if (typedInside) field.replace(25, 25, U"x");
    EXPECT_EQ(test::runTask(filler.undo(*result->fillPlan)),
              typedInside ? FlowUndoOutcome::stale : FlowUndoOutcome::success);
    EXPECT_EQ(field.utf8(), typedInside ? "BP: 120/80\nNotes\nPlan: rexst and fluids\nEnd" : toUtf8(body));
  }
}

}  // namespace
}  // namespace app
