// The EHR tour's first dialog for each state of the user's EHR: the name
// in its texts, the status line, the hint that wins, the button's action
// and label, and the extension link.
#include "app/onboarding/ehr_start_texts.h"

#include <gtest/gtest.h>

#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

// Fields not passed here keep their defaults, so each target differs only in readiness and name.
// The empty name stands for an EHR whose name isn't known.
EhrTarget target(EhrReadiness readiness, const char32_t* name = U"") {
  return EhrTarget({.readiness = readiness, .name = name});
}

TEST(EhrStartTextsTest, TheEhrsNameReplacesYourEhrWhereItIsKnown) {
  // The step comes from the tour table itself, so rewording the first dialog of ehr_try means
  // changing the expected texts below too.
  const WalkthroughStep start = (*findTourById(U"ehr_try"))->steps[0];
  const WalkthroughStep named = ehrStepTexts(start, target(EhrReadiness::ready, U"Athena"));
  EXPECT_EQ(named->title, U"Ready to dictate in Athena?");
  EXPECT_EQ(named->ctaLabel, Text(U"Try in Athena"));
  EXPECT_EQ(named->subtext, start->subtext);
  // Without a name the step must come back equal in every field, which keeps the general "your
  // EHR" wording.
  EXPECT_EQ(ehrStepTexts(start, target(EhrReadiness::ready)), start);
}

TEST(EhrStartTextsTest, EachReadinessHasItsLineActionAndLabel) {
  // No action means pressing the button does not move the tour on, and no label leaves the step's
  // own label in place. Only the two reconnect states bring a label of their own.
  const struct {
    EhrReadiness readiness;
    bool message;
    std::optional<EhrStartAction> action;
    std::optional<Text> label;
  } rows[] = {
      {EhrReadiness::ready, false, EhrStartAction::startInEhr, std::nullopt},
      {EhrReadiness::browserOrUnknown, false, EhrStartAction::startInEhr, std::nullopt},
      {EhrReadiness::citrixAvailable, false, EhrStartAction::startInEhr, std::nullopt},
      {EhrReadiness::citrixConnecting, true, std::nullopt, std::nullopt},
      {EhrReadiness::citrixReconnect, true, EhrStartAction::reconnectCitrix, Text(U"Reconnect to Citrix")},
      {EhrReadiness::citrixBridgeUnreachable, true, EhrStartAction::reconnectCitrix, Text(U"Try connecting again")},
      {EhrReadiness::citrixPluginMissing, true, std::nullopt, std::nullopt},
      {EhrReadiness::meditechExtensionMissing, true, std::nullopt, std::nullopt},
      {EhrReadiness::meditechExtensionNotConnected, true, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(textForm(row.readiness));
    const EhrTarget t = target(row.readiness);
    EXPECT_EQ(ehrStatusMessage(t).has_value(), row.message);
    EXPECT_EQ(ehrStartAction(t), row.action);
    EXPECT_EQ(ehrStartLabel(t), row.label);
    // Readiness alone decides here because suggestsMeditechExtension stays false; the next test
    // covers the link shown through that flag.
    EXPECT_EQ(ehrExtensionLinkShown(t), row.readiness == EhrReadiness::meditechExtensionMissing);
  }
}

TEST(EhrStartTextsTest, TheExtensionHintWinsOverTheSignInAndBrowserHints) {
  // The sign-in and default browser hints both apply, and the sign-in text must win.
  EhrTargetFields fields{.name = U"MEDITECH Expanse", .nothingOpen = true, .opensSignInPage = true,
                         .opensDefaultBrowser = true};
  EXPECT_EQ(ehrTryHint(EhrTarget(fields)), Text(U"Try opens MEDITECH Expanse in your browser. Sign in and open a "
                                                U"patient's note."));
  // Nothing else changes between the two checks, so the new hint can only come from this flag.
  fields.suggestsMeditechExtension = true;
  EXPECT_EQ(ehrTryHint(EhrTarget(fields)),
            Text(U"Using MEDITECH Expanse? Install the Ovelin Orbisk browser extension first, or dictation will not "
                 U"reach it."));
  EXPECT_TRUE(ehrExtensionLinkShown(EhrTarget(fields)));
  EXPECT_EQ(ehrTryHint(EhrTarget({.opensDefaultBrowser = true})),
            Text(U"Try opens your browser. Go to your EHR there and open a patient's note."));
  EXPECT_EQ(ehrTryHint(EhrTarget({.nothingOpen = true})),
            Text(U"Open your EHR and click into a patient's note, then press Try."));
  // With no flag set there is nothing to explain, so the dialog gets no hint at all.
  EXPECT_FALSE(ehrTryHint(EhrTarget(EhrTargetFields{})));
}

}  // namespace
}  // namespace app
