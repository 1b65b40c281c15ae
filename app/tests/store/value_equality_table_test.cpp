// The value equality of the EHR, tour, overlay and passive-learning
// records, row by row: equal records hash alike, and every field of a row
// takes part.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/store/records/learning_records.h"
#include "app/store/records/overlay_records.h"
#include "app/store/records/tour_records.h"

namespace app {
namespace {

// `base` equals a copy built from the same fields, with the same hash; each
// change of one field makes it unequal.
template <class R>
void expectEveryFieldCompared(const char* row, const typename R::Fields& base,
                              const std::vector<std::function<void(typename R::Fields&)>>& changes) {
  // Two separate objects are built from the same fields, so the comparison cannot pass merely
  // because both sides are one object.
  const R a(base);
  const R b(base);
  EXPECT_EQ(a, b) << row;
  // Hashed containers need equal records to hash alike. Unequal records may collide, so the loop
  // below makes no demand on their hashes.
  EXPECT_EQ(std::hash<R>{}(a), std::hash<R>{}(b)) << row;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each change starts from a fresh copy of the base. If changes piled up, an earlier difference
    // would hide a later field that the comparison ignores.
    typename R::Fields changed = base;
    changes[i](changed);
    // The index in the message is the position in the changes list, counted from 0, and leads
    // straight to the field at fault.
    EXPECT_NE(R(changed), a) << row << ": change " << i << " went unnoticed";
  }
}

TEST(ValueEqualityTableTest, EhrAndTourRecords) {
  // A change has to set a value other than the one in the base or the default, or the row fails.
  // Nothing here detects a field without a change, so a field added to a record needs its own
  // entry in the row.
  expectEveryFieldCompared<EhrTarget>(
      "EhrTarget", {.readiness = EhrReadiness::ready, .name = U"Expanse"},
      {[](auto& f) { f.readiness = EhrReadiness::citrixReconnect; }, [](auto& f) { f.name = U"Athena"; },
       [](auto& f) { f.suggestsMeditechExtension = true; }, [](auto& f) { f.nothingOpen = true; },
       [](auto& f) { f.opensSignInPage = true; }, [](auto& f) { f.opensDefaultBrowser = true; }});
  // The first change only swaps the two apps and must still be noticed: the order of the list is
  // part of the value. The second drops one app, which checks the length.
  expectEveryFieldCompared<EhrWindowStepBringAppForward>(
      "EhrWindowStep.bringAppForward", {.apps = List<Text>{U"chrome.exe", U"msedge.exe"}},
      {[](auto& f) { f.apps = List<Text>{U"msedge.exe", U"chrome.exe"}; },
       [](auto& f) { f.apps = List<Text>{U"chrome.exe"}; }, [](auto& f) { f.lastUsedOnly = true; }});
  expectEveryFieldCompared<EhrWindowStepOpenInBrowser>("EhrWindowStep.openInBrowser",
                                                       {.address = U"https://ehr.example/"},
                                                       {[](auto& f) { f.address = U"https://ehr.example/x"; }});
  // A record without fields has nothing to change; the row still checks that two instances are
  // equal and hash alike.
  expectEveryFieldCompared<EhrWindowStepOpenDefaultBrowser>("EhrWindowStep.openDefaultBrowser", {}, {});
  // Two kinds of step differ even when neither carries any content, so the kind itself has to take
  // part in the comparison.
  EXPECT_FALSE(sameValue(EhrWindowStep(EhrWindowStepOpenDefaultBrowser()),
                         EhrWindowStep(EhrWindowStepOpenInBrowser({.address = U""}))));
  expectEveryFieldCompared<MacroSegmentText>("MacroSegment.text", {.text = U"BP "},
                                             {[](auto& f) { f.text = U"HR "; }});
  expectEveryFieldCompared<MacroSegmentField>(
      "MacroSegment.field", {.label = U"BP", .value = U"120/80"},
      {[](auto& f) { f.label = U"HR"; }, [](auto& f) { f.value = U"80"; }, [](auto& f) { f.active = true; }});
  // Both segments hold the same text "x", one as text and one as a label; only their kind tells
  // them apart.
  EXPECT_FALSE(sameValue(MacroSegment(MacroSegmentText({.text = U"x"})),
                         MacroSegment(MacroSegmentField({.label = U"x"}))));
  expectEveryFieldCompared<OnboardingMacroExample>("OnboardingMacroExample", {}, {});

  // Names just the text fields and the anchor. The others keep their defaults, and the changes
  // below move each away from its default in turn. The tour row reuses this base.
  const WalkthroughStepFields step{.id = U"s1", .title = U"Start", .body = U"Press play", .anchorId = U"play_button"};
  expectEveryFieldCompared<WalkthroughStep>(
      "WalkthroughStep", step,
      {[](auto& f) { f.id = U"s2"; }, [](auto& f) { f.kind = WalkthroughStepKind::modal; },
       [](auto& f) { f.title = U"Go"; }, [](auto& f) { f.body = U"Press"; }, [](auto& f) { f.imageAsset = U"a.png"; },
       [](auto& f) { f.imageHeight = 120.0; }, [](auto& f) { f.ctaLabel = Text(U"Next"); },
       [](auto& f) { f.secondaryLabel = Text(U"Skip"); },
       [](auto& f) { f.secondaryAction = SecondaryAction::useDefaultMic; }, [](auto& f) { f.subtext = U"hint"; },
       [](auto& f) { f.partIndex = 1; }, [](auto& f) { f.anchorId = U"mic_selector"; },
       [](auto& f) { f.caret = CaretCorner::bottomRight; }, [](auto& f) { f.placeBeside = true; },
       [](auto& f) { f.alignBesideBottom = true; }, [](auto& f) { f.advanceOn = AdvanceSignal::micSelected; },
       [](auto& f) { f.spotlight = true; }, [](auto& f) { f.spotlightHighlight = SpotlightHighlight::breathe; },
       [](auto& f) { f.scrollIntoView = true; },
       [](auto& f) { f.targetTapAction = WalkthroughTargetAction::startDareduziv; },
       [](auto& f) { f.opensScratchpad = true; }, [](auto& f) { f.insertMacro = true; },
       [](auto& f) { f.flowPractice = true; }, [](auto& f) { f.advancePattern = Text(U"^next$"); },
       [](auto& f) { f.advancePatternIgnoresCase = true; }, [](auto& f) { f.macroCopy = TourMacroCopy::fill; }});

  const WalkthroughStep first(step);
  // Differs from the first step in its id and in having no text, which is enough to make the
  // swapped list below a different value.
  const WalkthroughStep second(WalkthroughStepFields{.id = U"s2"});
  // The steps are changed in two ways: by swapping them, and by altering one flag deep inside the
  // first. The lambdas capture the local steps by reference, which holds because they run before
  // this statement ends.
  expectEveryFieldCompared<WalkthroughTour>(
      "WalkthroughTour", {.id = U"basics", .version = 2, .steps = List<WalkthroughStep>{first, second}},
      {[](auto& f) { f.id = U"ehr"; }, [](auto& f) { f.version = 3; },
       [&](auto& f) { f.steps = List<WalkthroughStep>{second, first}; },
       [&](auto& f) {
         // Only spotlight differs, while id, texts and list length stay the same. A tour that
         // compared its steps by id or by count would miss this change.
         WalkthroughStepFields changed = step;
         changed.spotlight = true;
         f.steps = List<WalkthroughStep>{WalkthroughStep(changed), second};
       }});
  // Equal but distinct step lists.
  EXPECT_EQ(WalkthroughTour({.steps = List<WalkthroughStep>{WalkthroughStep(step)}}),
            WalkthroughTour({.steps = List<WalkthroughStep>{WalkthroughStep(step)}}));
}

TEST(ValueEqualityTableTest, OverlayRecords) {
  expectEveryFieldCompared<OverlayOutageNotice>(
      "OverlayOutageNotice", {.message = U"Degraded"},
      {[](auto& f) { f.message = U"Down"; }, [](auto& f) { f.isSevere = true; },
       [](auto& f) { f.hasStatusPage = true; }});
  // By IEEE rules NaN is unequal to itself, so a plain == on the doubles would make the base row
  // fail. Using it for one inset requires the record to treat NaN as equal to NaN, and to hash it
  // consistently, while 0.0 in its place still counts as a change.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expectEveryFieldCompared<OverlayContentInsets>(
      "OverlayContentInsets", {.left = nan, .top = 1.0, .right = 2.0, .bottom = 3.0},
      {[](auto& f) { f.left = 0.0; }, [](auto& f) { f.top = 1.5; }, [](auto& f) { f.right = 2.5; },
       [](auto& f) { f.bottom = 3.5; }});
  // The base names no monitor, so the last change goes from no value to a value and checks that
  // presence counts.
  expectEveryFieldCompared<OverlayPlacement>(
      "OverlayPlacement", {.anchor = OverlayAnchor::bottom, .dx = 0.0, .dy = 8.0, .width = 320.0, .height = 56.0},
      {[](auto& f) { f.anchor = OverlayAnchor::top; }, [](auto& f) { f.dx = 1.0; }, [](auto& f) { f.dy = 9.0; },
       [](auto& f) { f.width = 300.0; }, [](auto& f) { f.height = 50.0; },
       [](auto& f) { f.monitorId = Text(U"DISPLAY2"); }});
  // Zero and negative zero have different bits but are equal as numbers, and the record follows
  // the number. Together with the NaN row this rules out both a purely bitwise comparison and a
  // plain ==.
  EXPECT_EQ(OverlayPlacement({.dx = 0.0}), OverlayPlacement({.dx = -0.0}));
  // The flags and the optional-looking texts are left at their defaults in the base, so each
  // change here is a step from default to set. Title and body change only in letter case, which
  // must count.
  expectEveryFieldCompared<RecordingBarTourCard>(
      "RecordingBarTourCard", {.title = U"t", .body = U"b", .partCount = 3},
      {[](auto& f) { f.title = U"T"; }, [](auto& f) { f.body = U"B"; }, [](auto& f) { f.subtext = U"s"; },
       [](auto& f) { f.partIndex = 1; }, [](auto& f) { f.partCount = 4; }, [](auto& f) { f.ctaLabel = U"Go"; },
       [](auto& f) { f.ctaEnabled = true; }, [](auto& f) { f.showsPrevious = true; },
       [](auto& f) { f.secondaryLabel = U"Skip"; }, [](auto& f) { f.showMacroMark = true; },
       [](auto& f) { f.warning = U"w"; }, [](auto& f) { f.footnote = U"f"; }, [](auto& f) { f.banner = true; }});
}

TEST(ValueEqualityTableTest, PassiveLearningRecords) {
  // The raw text differs by one letter between base and change, so the whole text has to be
  // compared.
  expectEveryFieldCompared<EditCorrectionChain>(
      "EditCorrectionChain", {.rawSttText = U"metaprolol", .layer = CorrectionChainLayer::phonetic},
      {[](auto& f) { f.rawSttText = U"metoprolol"; }, [](auto& f) { f.layer = CorrectionChainLayer::spellcheck; }});
  // utc(5) and local(5) have the same microsecond count, yet the change must be noticed: the zone
  // is part of a time point's value. The last change attaches a correction chain where the base
  // has none.
  expectEveryFieldCompared<LearnedEditCandidate>(
      "LearnedEditCandidate",
      {.candidateId = 1, .originalSpan = U"a", .editedSpan = U"b", .context = U"c", .focusKey = U"k",
       .detectedAt = TimePoint::utc(5)},
      {[](auto& f) { f.candidateId = 2; }, [](auto& f) { f.originalSpan = U"x"; },
       [](auto& f) { f.editedSpan = U"x"; }, [](auto& f) { f.context = U"x"; }, [](auto& f) { f.focusKey = U"x"; },
       [](auto& f) { f.detectedAt = TimePoint::local(5); },
       [](auto& f) { f.correctionChain = EditCorrectionChain({.rawSttText = U"a"}); }});
  // The base sets only the id and the decision, so the remaining changes fill texts that start at
  // their defaults.
  expectEveryFieldCompared<ClassifyEditVerdict>(
      "ClassifyEditVerdict", {.candidateId = 1, .decision = U"accept"},
      {[](auto& f) { f.candidateId = 2; }, [](auto& f) { f.decision = U"reject"; },
       [](auto& f) { f.ruleType = U"r"; }, [](auto& f) { f.reasonCode = U"c"; },
       [](auto& f) { f.confidence = U"high"; }, [](auto& f) { f.misspelledText = U"m"; },
       [](auto& f) { f.correctText = U"c"; }});
  const ClassifyEditVerdict verdict({.candidateId = 1});
  // Three properties are checked: losing the only verdict, replacing it by one with another id in
  // a list of equal length, and the flag. The second needs the verdicts compared by content.
  expectEveryFieldCompared<ClassifyEditResult>(
      "ClassifyEditResult", {.verdicts = List<ClassifyEditVerdict>{verdict}},
      {[](auto& f) { f.verdicts = List<ClassifyEditVerdict>{}; },
       [](auto& f) { f.verdicts = List<ClassifyEditVerdict>{ClassifyEditVerdict({.candidateId = 2})}; },
       [](auto& f) { f.featureDisabled = true; }});
  // Turning "the" into "The" is a change: corrections are compared with regard to case.
  expectEveryFieldCompared<LearnedEntryRecord>(
      "LearnedEntryRecord", {.entryId = 1, .misspelledText = U"teh", .correctText = U"the"},
      {[](auto& f) { f.entryId = 2; }, [](auto& f) { f.misspelledText = U"hte"; },
       [](auto& f) { f.correctText = U"The"; }});
  // The two start offsets are left out of the base because 0 is their default; the ends are set to
  // 1, so that each of the four offsets is moved by one on its own.
  expectEveryFieldCompared<ExtractedEditRegion>(
      "ExtractedEditRegion", {.originalSpan = U"a", .editedSpan = U"b", .baselineEnd = 1, .currentEnd = 1},
      {[](auto& f) { f.originalSpan = U"x"; }, [](auto& f) { f.editedSpan = U"x"; },
       [](auto& f) { f.baselineStart = 1; }, [](auto& f) { f.baselineEnd = 2; }, [](auto& f) { f.currentStart = 1; },
       [](auto& f) { f.currentEnd = 2; }});
  expectEveryFieldCompared<HeuristicVerdictReject>(
      "HeuristicVerdict.reject", {.reason = HeuristicRejectReason::caseOnly},
      {[](auto& f) { f.reason = HeuristicRejectReason::spanTooLong; }});
  expectEveryFieldCompared<HeuristicVerdictAccept>("HeuristicVerdict.accept", {}, {});
  // Accept carries no data and the reject is left at its default, so the two are told apart by
  // kind alone.
  EXPECT_FALSE(sameValue(HeuristicVerdict(HeuristicVerdictAccept()), HeuristicVerdict(HeuristicVerdictReject())));
}

}  // namespace
}  // namespace app
