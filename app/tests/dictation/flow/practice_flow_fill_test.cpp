// The practice card's fill at the end of its dictation: the mapping
// service's values, the local vitals when it has none, and a card that
// closed meanwhile.
#include "app/dictation/flow/practice_flow_fill.h"

#include <array>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/scripted_model_clients.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// Runs the event loop until the fill ends; false when the deadline passed.
bool ended(QCoro::Task<> task) {
  // Shared with the continuation, which may still run after a missed deadline has ended this
  // function; a plain local would be gone by then.
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

// The card writes every call into one list.
class RecordingPracticePanel final : public FlowPracticePanel {
 public:
  std::string dictation;
  bool onScreen = true;
  // One list for all kinds of call, so that a test can compare their order as well as their
  // content.
  std::vector<std::string> calls;

  void cancelPendingTimer() override { calls.emplace_back("cancel timer"); }
  std::string dictatedText() const override { return dictation; }
  std::vector<PracticeFormPart> form() const override {
    // The flag marks a field name; parts without it are literal text. The mapper's template is
    // built from both, as "Temp: {{temperature}} HR: {{heart_rate}}".
    return {{"Temp: "}, {"temperature", true}, {" HR: "}, {"heart_rate", true}};
  }
  void setPhase(FlowPracticePhase phase) override {
    calls.push_back(std::string("phase ") + (phase == FlowPracticePhase::mapping  ? "mapping"
                                             : phase == FlowPracticePhase::filled ? "filled"
                                             : phase == FlowPracticePhase::failed ? "failed"
                                                                                  : "other"));
  }
  void fillFields(const PracticeValues& values) override {
    std::string line = "fill";
    // The values are listed in the container's own order, and an empty set leaves just "fill".
    for (const auto& [name, value] : values) line += " " + name + "=" + value;
    calls.push_back(line);
  }
  bool mounted() const override { return onScreen; }
  void complete() override { calls.emplace_back("complete"); }
};

class PracticeFlowFillTest : public ::testing::Test {
 protected:
  bool run(std::string dictation) {
    // Set before the fill starts, since the fill reads the dictation from the card.
    panel->dictation = std::move(dictation);
    return ended(practiceFlowFill(panel, mapper, logger));
  }
  std::vector<std::string> lines(test::LogEntry::Level level) const {
    std::vector<std::string> out;
    for (const test::LogEntry& entry : logger.at(level)) out.push_back(entry.message);
    return out;
  }

  test::ScriptedFlowMapper client;
  std::vector<std::string> vitalsAsked;
  // Stands in for the local reader: it notes each text it is given and finds a heart rate whatever
  // the text says, so a value of 72 shows that the fallback ran.
  FlowPracticeMapper::VitalsReader vitals = [this](const std::vector<std::string>&, const std::string& text) {
    vitalsAsked.push_back(text);
    return PracticeValues{{"heart_rate", "72"}};
  };
  test::CapturingLogger logger;
  // Built from the client, the reader and the logger, so it has to be declared after them.
  FlowPracticeMapper mapper{&client, vitals, logger};
  std::shared_ptr<RecordingPracticePanel> panel = std::make_shared<RecordingPracticePanel>();
};

TEST_F(PracticeFlowFillTest, TheServicesValuesFillTheFormWithoutTheActivationPhrase) {
  // One value needs trimming and the other is blank. The blank one counts as no value, so 1 of 2
  // fields is filled.
  client.values = {{U"temperature", U" 98.6 "}, {U"heart_rate", U"  "}};
  ASSERT_TRUE(run("Start flow temperature 98.6   heart rate, flow mode"));
  ASSERT_EQ(client.dictations.size(), 1u);
  // "Start flow" goes from the front and "flow mode" from the end, and the three spaces shrink to
  // one; the comma before the closing phrase stays.
  EXPECT_EQ(client.dictations[0], U"temperature 98.6 heart rate,");
  EXPECT_EQ(client.templates[0], U"Temp: {{temperature}} HR: {{heart_rate}}");
  ASSERT_EQ(client.requests[0].size(), 2u);
  EXPECT_EQ(client.requests[0][1].label, U"heart_rate");
  EXPECT_EQ(client.requests[0][1].order, 1);
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"cancel timer", "phase mapping", "fill temperature=98.6",
                                                    "phase filled", "complete"}));
  EXPECT_EQ(lines(test::LogEntry::Level::info), (std::vector<std::string>{"Practice Flow filled 1 of 2 fields"}));
  // One usable value from the service is enough to keep the local reader out, even though
  // heart_rate stays empty.
  EXPECT_TRUE(vitalsAsked.empty());
}

TEST_F(PracticeFlowFillTest, WithoutUsableValuesTheVitalsAreReadLocally) {
  struct Case {
    const char* name;
    bool withClient;
    std::optional<std::string> failure;
    std::vector<std::string> warnings;
  };
  // Only a service that failed leaves a warning; a missing service or blank values go to the local
  // reader silently. The warning names the exception's type, not its message.
  const std::array cases{
      Case{"only empty values", true, std::nullopt, {}},
      Case{"no mapping service", false, std::nullopt, {}},
      Case{"the service failed", true, "no mappings",
           {"Practice mapping failed, using the local fallback: app::FlowMapperError"}},
  };
  for (const Case& c : cases) {
    client.values = {{U"temperature", U" "}};
    client.failWith = c.failure;
    vitalsAsked.clear();
    logger.clear();
    // Built for each case because a null client, meaning no mapping service, is fixed when the
    // mapper is constructed.
    FlowPracticeMapper local(c.withClient ? &client : nullptr, vitals, logger);
    auto card = std::make_shared<RecordingPracticePanel>();
    card->dictation = "pulse 72";
    ASSERT_TRUE(ended(practiceFlowFill(card, local, logger))) << c.name;
    EXPECT_EQ(vitalsAsked, (std::vector<std::string>{"pulse 72"})) << c.name;
    // The first two calls are "cancel timer" and "phase mapping", so the third is the fill.
    EXPECT_EQ(card->calls[2], "fill heart_rate=72") << c.name;
    EXPECT_EQ(lines(test::LogEntry::Level::warning), c.warnings) << c.name;
  }
}

TEST_F(PracticeFlowFillTest, AnEmptyDictationFillsNothingWithoutAskingTheService) {
  // The hyphenated phrase is stripped like the spoken one, and nothing is left to map. The card
  // still goes through its phases and completes, so it does not hang in the mapping phase.
  ASSERT_TRUE(run("  start-flow  "));
  EXPECT_TRUE(client.dictations.empty());
  EXPECT_TRUE(vitalsAsked.empty());
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"cancel timer", "phase mapping", "fill", "phase filled", "complete"}));
  EXPECT_EQ(lines(test::LogEntry::Level::info), (std::vector<std::string>{"Practice Flow filled 0 of 2 fields"}));
}

TEST_F(PracticeFlowFillTest, ACardClosedWhileMappingHearsNothingMore) {
  test::ManualGate gate;
  // Holds the service's answer back, so the card can close while the fill is suspended.
  client.gate = &gate;
  client.values = {{U"temperature", U"99"}};
  panel->dictation = "temperature 99";
  auto filling = practiceFlowFill(panel, mapper, logger);
  ASSERT_TRUE(gate.waiting());
  panel->onScreen = false;
  gate.open();
  ASSERT_TRUE(ended(std::move(filling)));
  // The value 99 does arrive, but the card is checked after the wait, so there is no fill, no
  // further phase and no completion, and no log line about filled fields.
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"cancel timer", "phase mapping"}));
  EXPECT_TRUE(logger.entries().empty());
}

TEST_F(PracticeFlowFillTest, AFailedFillMarksTheCardFailedUnlessItClosed) {
  for (const bool closed : {false, true}) {
    logger.clear();
    // With no client the mapper goes straight to the reader, and nothing is left to fall back on
    // when that throws. The exception must end in the fill itself.
    FlowPracticeMapper broken(nullptr, [](const std::vector<std::string>&, const std::string&) -> PracticeValues {
      throw std::runtime_error("vitals unreadable");
    }, logger);
    auto card = std::make_shared<RecordingPracticePanel>();
    card->dictation = "temperature high";
    // Closed from the start, yet the first two calls are still made: whether the card is mounted
    // matters only once the mapping has ended.
    card->onScreen = !closed;
    ASSERT_TRUE(ended(practiceFlowFill(card, broken, logger)));
    // The failure is logged whether or not the card is still open, and again only by the
    // exception's type.
    EXPECT_EQ(lines(test::LogEntry::Level::warning),
              (std::vector<std::string>{"Practice Flow mapping failed: std::runtime_error"}));
    const std::vector<std::string> expected =
        closed ? std::vector<std::string>{"cancel timer", "phase mapping"}
               : std::vector<std::string>{"cancel timer", "phase mapping", "phase failed", "complete"};
    EXPECT_EQ(card->calls, expected);
  }
}

}  // namespace
}  // namespace app
