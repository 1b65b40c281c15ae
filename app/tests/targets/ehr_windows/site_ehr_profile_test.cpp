#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/targets/ehr_windows/site_ehr_profile.h"

namespace app::test {
namespace {

const QString kSignIn = QStringLiteral("https://athena.example.org/login");

SiteEhrProfile profileOf(std::vector<Text> names) {
  UserProfileFields fields;
  fields.siteEhrTypes = List<Text>(std::move(names));
  return SiteEhrProfile::fromUserProfile(UserProfile(std::move(fields)), kSignIn);
}

std::vector<std::string> stepTexts(const std::vector<EhrWindowStep>& steps) {
  std::vector<std::string> out;
  for (const EhrWindowStep& step : steps) {
    out.push_back(std::visit([](const auto& s) { return s.toString(); }, step));
  }
  return out;
}

TEST(SiteEhrProfile, TypeNamesGiveTheSitesEhrsAndWhatFollowsFromThem) {
  struct Case {
    const char* label;
    std::optional<std::vector<Text>> names;  // none: no user profile
    std::set<SiteEhr> ehrs;
    EhrTourSupport support;
    bool dictates;
    bool signIn;
    std::vector<std::string> programs;
  };
  const std::vector<Case> cases = {
      {"no profile", std::nullopt, {}, EhrTourSupport::notLoaded, false, false, {"eclinicalworks"}},
      {"no type names", std::vector<Text>{}, {}, EhrTourSupport::unknown, false, false, {"eclinicalworks"}},
      {"athena one written in lower case with blanks", std::vector<Text>{U"  athena_one "}, {SiteEhr::athena},
       EhrTourSupport::supported, true, true, {}},
      {"athena and meditech", std::vector<Text>{U"ATHENA", U"MEDITECH"}, {SiteEhr::athena, SiteEhr::meditechExpanse},
       EhrTourSupport::supported, true, false, {}},
      {"athena twice", std::vector<Text>{U"ATHENA", U"ATHENA_ONE"}, {SiteEhr::athena}, EhrTourSupport::supported,
       true, true, {}},
      {"only an unknown name", std::vector<Text>{U"EPIC_HYPERSPACE"}, {SiteEhr::unsupported},
       EhrTourSupport::unsupported, false, false, {}},
      {"athena with an unknown name", std::vector<Text>{U"ATHENA", U"OTHER"}, {SiteEhr::athena, SiteEhr::unsupported},
       EhrTourSupport::supported, true, true, {}},
      {"eclinicalworks", std::vector<Text>{U"E_CLINICAL_WORKS"}, {SiteEhr::eClinicalWorks},
       EhrTourSupport::supported, true, false, {"eclinicalworks"}},
      {"a name compared whole", std::vector<Text>{U"MEDITECH EXPANSE"}, {SiteEhr::unsupported},
       EhrTourSupport::unsupported, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SiteEhrProfile profile =
        c.names ? profileOf(*c.names) : SiteEhrProfile::fromUserProfile(std::nullopt, kSignIn);
    EXPECT_EQ(profile.ehrs(), c.ehrs);
    EXPECT_EQ(profile.tourSupport(), c.support);
    EXPECT_EQ(profile.allowsEhrTours(),
              c.support == EhrTourSupport::supported || c.support == EhrTourSupport::unknown);
    EXPECT_EQ(profile.hasDareduzivEhr(), c.dictates);
    EXPECT_EQ(profile.ehrSignInAddress(), c.signIn ? std::optional<QString>(kSignIn) : std::nullopt);
    EXPECT_EQ(profile.ehrProgramNames(), c.programs);
  }
  EXPECT_EQ(SiteEhrProfile::fromUserProfile(std::nullopt), SiteEhrProfile::notLoaded());
  EXPECT_EQ(profileOf({}), SiteEhrProfile::empty());
  EXPECT_EQ(profileOf({U"ATHENA"}).supportedEhrs(), std::set<SiteEhr>{SiteEhr::athena});
  EXPECT_FALSE(SiteEhrProfile::fromTypeNames(std::vector<Text>{U"ATHENA"}).ehrSignInAddress())
      << "without an installed sign-in address there is none to open";
}

TEST(EhrWindowPlan, StepsInOrderForWhatRuns) {
  const SiteEhrProfile athena = profileOf({U"athena_one"});
  const SiteEhrProfile twoEhrs = profileOf({U"ATHENA", U"MEDITECH"});
  const SiteEhrProfile outside = profileOf({U"EPIC"});
  const SiteEhrProfile none = profileOf({});
  const SiteEhrProfile ecw = profileOf({U"E_CLINICAL_WORKS"});
  struct Case {
    const char* label;
    bool fallback;
    std::optional<std::string> defaultBrowser;
    std::set<std::string> running;
    const SiteEhrProfile* profile;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"a viewer and the default browser", true, "chrome.exe", {"wfica64.exe", "chrome.exe"}, &twoEhrs,
       {"EhrWindowStep.bringAppForward(apps: [wfica64.exe], lastUsedOnly: false)",
        "EhrWindowStep.bringAppForward(apps: [chrome.exe], lastUsedOnly: true)",
        "EhrWindowStep.bringAppForward(apps: [chrome.exe], lastUsedOnly: false)",
        "EhrWindowStep.bringAppForward(apps: [chrome.exe], lastUsedOnly: false)"}},
      {"the Linux viewer and browser alike", true, "chromium", {"wfica", "chromium"}, &twoEhrs,
       {"EhrWindowStep.bringAppForward(apps: [wfica], lastUsedOnly: false)",
        "EhrWindowStep.bringAppForward(apps: [chromium], lastUsedOnly: true)",
        "EhrWindowStep.bringAppForward(apps: [chromium], lastUsedOnly: false)",
        "EhrWindowStep.bringAppForward(apps: [chromium], lastUsedOnly: false)"}},
      {"a default browser that does not run adds nothing", true, "firefox.exe", {"msedge.exe", "chrome.exe"},
       &athena,
       {"EhrWindowStep.bringAppForward(apps: [chrome.exe, msedge.exe], lastUsedOnly: true)",
        "EhrWindowStep.bringAppForward(apps: [chrome.exe, msedge.exe], lastUsedOnly: false)"}},
      {"nothing runs, athena alone: its sign-in page", true, std::nullopt, {}, &athena,
       {"EhrWindowStep.openInBrowser(address: https://athena.example.org/login)"}},
      {"nothing runs, two EHRs: the default browser", true, std::nullopt, {}, &twoEhrs,
       {"EhrWindowStep.openDefaultBrowser()"}},
      {"nothing runs, without the fallback", false, std::nullopt, {}, &twoEhrs, {}},
      {"nothing runs, only unsupported EHRs", true, std::nullopt, {}, &outside, {}},
      {"nothing runs, no site EHR named", true, std::nullopt, {}, &none, {}},
      {"an unsupported site looks for no native program", true, std::nullopt, {"eclinicalworks"}, &outside, {}},
      {"the native program of the site, viewers first", true, std::nullopt,
       {"eclinicalworks", "cdviewer.exe", "wfica32.exe"}, &ecw,
       {"EhrWindowStep.bringAppForward(apps: [wfica32.exe, cdviewer.exe], lastUsedOnly: false)",
        "EhrWindowStep.bringAppForward(apps: [eclinicalworks], lastUsedOnly: false)"}},
      {"a site that names no EHR looks for every native program", true, std::nullopt, {"eclinicalworks"}, &none,
       {"EhrWindowStep.bringAppForward(apps: [eclinicalworks], lastUsedOnly: false)"}},
      {"names that are neither viewer, EHR nor browser", true, std::nullopt, {"gedit", "wfica64"}, &twoEhrs,
       {"EhrWindowStep.openDefaultBrowser()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(stepTexts(planEhrWindowSteps(c.fallback, c.defaultBrowser, c.running, *c.profile)), c.steps);
  }
}

}  // namespace
}  // namespace app::test
