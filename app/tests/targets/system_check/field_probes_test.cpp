#include "app/targets/system_check/field_probes.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/injection/voice/text_deletion.h"
#include "app/targets/system_check/field_probe_kit.h"
#include "app/targets/system_check/system_check_rules.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using S = DiagnosticCheckStatus;

const std::array<const char*, 6> kFieldStep{"surface_classify", "inject_marker", "caret_move",
                                            "delete_chars",     "bpe_replace",   "placeholder_nav"};

// The real kit over the fake desktop host's field, with faults a field may
// have: caret moves, deletes, the placeholder selection or a collapse of
// the selection ignored.
class FaultyKit final : public FieldProbeKit {
 public:
  explicit FaultyKit(FieldProbeKit& real) : real_(real) {}

  bool ignoreCaretMoves = false;
  bool ignoreDeletes = false;
  bool ignorePlaceholders = false;
  bool ignoreCollapses = false;

  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readCaretWindow(std::int64_t b, std::int64_t a) override {
    return real_.readCaretWindow(b, a);
  }
  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> readRange(std::int64_t s, std::int64_t e) override {
    return real_.readRange(s, e);
  }
  QCoro::Task<Outcome<Unit>> insertText(Text text) override { return real_.insertText(std::move(text)); }
  QCoro::Task<Outcome<Unit>> collapseSelectionToEnd() override {
    if (ignoreCollapses) return done();
    return real_.collapseSelectionToEnd();
  }
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t offset) override {
    if (ignoreCaretMoves) return done();
    return real_.moveCaretTo(offset);
  }
  QCoro::Task<Outcome<Unit>> setSelection(std::int64_t s, std::int64_t e, Text expected) override {
    return real_.setSelection(s, e, std::move(expected));
  }
  QCoro::Task<Outcome<Unit>> replaceSelection(Text text) override { return real_.replaceSelection(std::move(text)); }
  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> selectNearestPlaceholder(int b, int a) override {
    if (ignorePlaceholders) return nothing();
    return real_.selectNearestPlaceholder(b, a);
  }
  QCoro::Task<Outcome<Unit>> deleteCharacters(std::int64_t count) override {
    if (ignoreDeletes) return done();
    return real_.deleteCharacters(count);
  }
  QCoro::Task<std::optional<std::string>> foregroundExecutable() override { return real_.foregroundExecutable(); }
  TextAutomationMode targetMode() override { return real_.targetMode(); }

 private:
  static QCoro::Task<Outcome<Unit>> done() { co_return Unit{}; }
  static QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> nothing() { co_return std::optional<FocusedTextInfo>(); }
  FieldProbeKit& real_;
};

struct FieldStepRig : ExecuteRig {
  explicit FieldStepRig(const char* text, std::optional<std::int64_t> caret = std::nullopt)
      : ExecuteRig(toText(text), caret) {}

  DiagnosticCheckResult run(const char* id) {
    auto got = uiruntime::testing::awaitTask(probes.run(id, "run-7"));
    if (!got) throw std::runtime_error(std::string("no result of ") + id);
    return *got;
  }
  std::vector<DiagnosticCheckResult> runStep() {
    std::vector<DiagnosticCheckResult> out;
    for (const char* id : kFieldStep) out.push_back(run(id));
    return out;
  }
  std::optional<DiagnosticCheckResult> cleanUp() {
    auto got = uiruntime::testing::awaitTask(probes.removeWrites());
    if (!got) throw std::runtime_error("the clean-up did not end");
    return *got;
  }

  TextAutomationVoiceField voiceField{automation};
  TextDeletion deletion{voiceField, &logging.service};
  AutomationFieldProbeKit realKit{automation, deletion,
                                  []() -> QCoro::Task<std::optional<std::string>> { co_return "gedit"; },
                                  [] { return TextAutomationMode::local; }};
  FaultyKit kit{realKit};
  FieldProbeWrites writes;
  FieldProbes probes{kit, writes};
};

std::string statusOf(const DiagnosticCheckResult& result) {
  return toUtf8(result->id) + "=" + std::string(memberName(result->status)) +
         (result->detailCode ? ":" + toUtf8(*result->detailCode) : "");
}

TEST(FieldProbesTest, AFullStepPassesAndLeavesTheFieldAsItWas) {
  FieldStepRig rig("Patient seen today. ");
  const std::vector<DiagnosticCheckResult> results = rig.runStep();
  for (const DiagnosticCheckResult& r : results)
    EXPECT_EQ(r->status, S::pass) << statusOf(r) << " " << toUtf8(r->detailMessage);
  // The note with the in-place fix and the filled blank, then removed.
  EXPECT_NE(rig.field.utf8().find("with 2% lidocaine filled .\nFindings: []"), std::string::npos) << rig.field.utf8();
  EXPECT_EQ(rig.cleanUp(), std::nullopt);
  EXPECT_EQ(rig.field.utf8(), "Patient seen today. ");
  EXPECT_EQ(results[0]->metrics.get().at("exe"), "gedit");
  EXPECT_EQ(results[0]->metrics.get().at("environment"), "This computer");
}

TEST(FieldProbesTest, EachFaultOfTheFieldFailsItsOwnCheck) {
  struct Case {
    const char* name;
    std::function<void(FieldStepRig&)> arrange;
    const char* failing;
    const char* code;
  };
  const std::array cases{
      Case{"caret moves ignored", [](FieldStepRig& r) { r.kit.ignoreCaretMoves = true; }, "caret_move", "caret_drift"},
      Case{"deletes ignored", [](FieldStepRig& r) { r.kit.ignoreDeletes = true; }, "delete_chars",
           "delete_verify_failed"},
      Case{"no placeholder selected", [](FieldStepRig& r) { r.kit.ignorePlaceholders = true; }, "placeholder_nav",
           "placeholder_select_miss"},
  };
  for (const Case& c : cases) {
    FieldStepRig rig("Note. ");
    c.arrange(rig);
    for (const DiagnosticCheckResult& r : rig.runStep()) {
      if (toUtf8(r->id) == c.failing) {
        EXPECT_EQ(statusOf(r), std::string(c.failing) + "=fail:" + c.code) << c.name;
      }
    }
  }
}

// The user's note has a selection when the step begins: the writes go
// after it, never over it, and the selected text survives the step; a
// field whose selection cannot be collapsed takes no write while it is
// selected.
TEST(FieldProbesTest, ASelectionInTheNoteIsNeverWrittenOver) {
  constexpr char kNote[] = "Patient seen today. Allergic to penicillin.";
  struct Case {
    const char* name;
    bool collapseIgnored;
    std::vector<std::string> statuses;
  };
  const std::array cases{
      Case{"collapsed to its end",
           false,
           {"surface_classify=pass", "inject_marker=pass", "caret_move=pass", "delete_chars=pass", "bpe_replace=pass",
            "placeholder_nav=pass"}},
      Case{"collapse ignored",
           true,
           // The caret's move ends the selection: the later writes go in
           // at a caret.
           {"surface_classify=pass", "inject_marker=fail:inject_failed", "caret_move=pass", "delete_chars=pass",
            "bpe_replace=fail:bpe_select_miss", "placeholder_nav=pass"}},
  };
  for (const Case& c : cases) {
    FieldStepRig rig(kNote);
    // "Allergic to penicillin" selected.
    rig.field.select(20, 42);
    rig.kit.ignoreCollapses = c.collapseIgnored;
    std::vector<std::string> statuses;
    for (const DiagnosticCheckResult& r : rig.runStep()) statuses.push_back(statusOf(r));
    EXPECT_EQ(statuses, c.statuses) << c.name;
    if (!c.collapseIgnored) {
      EXPECT_NE(rig.field.utf8().find("Allergic to penicillinTESTING ONLY"), std::string::npos)
          << c.name << ": " << rig.field.utf8();
    }
    EXPECT_EQ(rig.cleanUp(), std::nullopt) << c.name;
    EXPECT_EQ(rig.field.utf8(), kNote) << c.name;
  }
}

TEST(FieldProbesTest, AnEarlierRunsNoteNeverPassesAFailedWrite) {
  // The field already holds a finished check's note (fixed fixture, filled
  // blank) before the caret, and a blank of the user's after it.
  const Text old = syntheticNoteText("run-1");
  std::string before = toUtf8(old);
  before.replace(before.find("1% lidocaine"), 12, "2% lidocaine");
  const std::string text = before + "filled. Plan: [] ";
  FieldStepRig rig(text.c_str(), static_cast<std::int64_t>(before.size()));
  std::map<std::string, std::string> got;
  for (const char* id : kFieldStep) {
    // The field takes no replacement from the in-place fix on.
    if (std::string(id) == "bpe_replace") rig.host.replaceSilentlyIgnored = true;
    got[id] = statusOf(rig.run(id));
  }
  EXPECT_EQ(got["inject_marker"], "inject_marker=pass");
  EXPECT_EQ(got["delete_chars"], "delete_chars=pass");
  EXPECT_EQ(got["bpe_replace"], "bpe_replace=fail:bpe_verify_failed");
  EXPECT_EQ(got["placeholder_nav"], "placeholder_nav=fail:placeholder_fill_miss");
  // The user's blank is untouched.
  EXPECT_NE(rig.field.utf8().find("Plan: [] "), std::string::npos);
  // What was written could not be verified: it is left, and said so.
  const auto left = rig.cleanUp();
  ASSERT_TRUE(left);
  EXPECT_EQ(statusOf(*left), "test_text_left=fail:test_text_left");
  EXPECT_TRUE(isAttentionGap(*left));
}

TEST(FieldProbesTest, ABpeReplaceAloneFindsNoFixture) {
  const std::string text = toUtf8(syntheticNoteText("run-1"));
  FieldStepRig rig(text.c_str());
  EXPECT_EQ(statusOf(rig.run("bpe_replace")), "bpe_replace=fail:bpe_select_miss");
  EXPECT_EQ(rig.field.utf8(), text);
  EXPECT_EQ(rig.cleanUp(), std::nullopt);
}

TEST(FieldProbesTest, TheTestTextStaysWhenTheFieldChangedUnderIt) {
  FieldStepRig rig("Note. ");
  EXPECT_EQ(rig.run("inject_marker")->status, S::pass);
  rig.field.replace(8, 9, U"#");
  const auto left = rig.cleanUp();
  ASSERT_TRUE(left);
  EXPECT_EQ(toUtf8(*(*left)->detailCode), "test_text_left");
  EXPECT_NE(rig.field.utf8().find("TE#TING ONLY"), std::string::npos);
}

TEST(FieldProbesTest, TheCaretMovesBackThreeFromFiveOn) {
  struct Case {
    std::int64_t caret;
    std::int64_t expected;
  };
  const std::string text(120, 'a');
  for (const Case& c : {Case{3, 3}, Case{100, 97}, Case{0, 0}}) {
    FieldStepRig rig(text.c_str(), c.caret);
    const DiagnosticCheckResult r = rig.run("caret_move");
    EXPECT_EQ(r->status, S::pass) << c.caret;
    EXPECT_EQ(r->metrics.get().at("caret"), c.expected) << c.caret;
  }
}

TEST(FieldProbesTest, FocusKeysAndControlTypes) {
  struct Case {
    const char* key;
    const char* type;
    const char* className;
    bool meditech;
    const char* control;
  };
  const std::array cases{
      Case{"", "", "", false, ""},
      Case{"meditech:", "", "", true, ""},
      Case{"meditech:ctl-4", "", "", true, "ctl-4"},
      Case{"root:1|native:2|type:50004|class:Edit|name:x", "50004", "Edit", false, ""},
      Case{"atspi:app/7|type:entry|type:text", "text", "", false, ""},
      Case{"type|:x|class:A:B", "", "A:B", false, ""},
  };
  for (const Case& c : cases) {
    const DiagnosticFocusKeyParts parts = parseFocusKey(toText(c.key));
    EXPECT_EQ(toUtf8(parts->controlTypeId), c.type) << c.key;
    EXPECT_EQ(toUtf8(parts->className), c.className) << c.key;
    EXPECT_EQ(parts->isMeditech, c.meditech) << c.key;
    EXPECT_EQ(toUtf8(parts->meditechControlId.value_or(U"")), c.control) << c.key;
  }
  EXPECT_EQ(controlTypeLabel(Text(U"50004")), Text(U"Edit"));
  EXPECT_EQ(controlTypeLabel(Text(U"document-web")), Text(U"Document"));
  EXPECT_EQ(controlTypeLabel(Text(U"50033")), Text(U"Control 50033"));
  EXPECT_EQ(controlTypeLabel(std::nullopt), std::nullopt);
  EXPECT_TRUE(containsSyntheticMarker(U"A line\r\nB", U"x A line\nB y"));
  EXPECT_TRUE(containsSyntheticMarker(U"\n  first  \nsecond", U"..first.."));
  EXPECT_FALSE(containsSyntheticMarker(syntheticNoteText("run-2"), syntheticNoteText("run-1")));
  EXPECT_FALSE(containsSyntheticMarker(U"", U"anything"));
}

TEST(FieldProbesTest, AnEmptyTextFieldIsANoteField) {
  FieldStepRig rig("");
  const DiagnosticCheckResult found = rig.run("surface_classify");
  EXPECT_EQ(found->status, S::pass) << toUtf8(found->detailMessage);
  EXPECT_EQ(found->metrics.get().at("text_length"), 0);
  EXPECT_EQ(found->metrics.get().at("class_name"), "edit");
  EXPECT_EQ(found->metrics.get().at("control_type"), "Control 1");
}

}  // namespace
}  // namespace app::test
