/*
 * Checks how a location becomes a page and how the router moves between pages. The first tests
 * call parseLocation and matchRoute directly, with no router or login involved. The fixture tests
 * drive an AppRouter through go, push and pop, then read its path, branch and stack depths. The
 * guard consults the login while a navigation runs, so these tests set signedIn before they call
 * go.
 */
#include "app/shell/routing/app_router.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/routing/route_guards.h"
#include "app/shell/routing/route_states.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

using app::RoutePage;

class SettableLogin : public app::StoredLogin {
 public:
  // With alternate set, each read returns the current value and then flips it, so successive reads
  // from false give false, true, false. The value is saved first so that the caller gets the state
  // from before the flip.
  bool hasStoredLogin() override {
    const bool now = signedIn;
    if (alternate) signedIn = !signedIn;
    return now;
  }
  bool signedIn = false;
  bool alternate = false;
};

app::DareduzivSession session(const char* id) {
  return app::DareduzivSession({.sessionId = app::toText(id), .durationMs = 1000});
}

TEST(RouteTreeTest, PagesAndTheirArguments) {
  // page is what gets shown, while screenKey belongs to the route that matched. The two part when
  // a needed argument is missing: "/otp-verify" without an e-mail shows the login page but keeps
  // the key "otp-verify".
  struct Case {
    const char* location;
    std::any extra;
    const char* page;
    const char* screenKey;
    std::optional<std::string> email;
    app::AccountSettingsTab tab;
  };
  const auto profile = app::AccountSettingsTab::profile;
  // This hit carries session s2, but the rows and checks below pass it with paths ending in s9 and
  // x. The session shown is therefore the one handed over in extra, not one looked up by the id in
  // the path.
  const app::HistorySearchHit hit({.session = session("s2"), .query = U" knee ", .matchIndex = 3});
  // The size must match the number of rows. A larger one would compile and leave trailing rows
  // with a null location, which the loop would then parse. The e-mail rows show that arguments are
  // decoded but not trimmed: two spaces count as an address, while an empty value counts as none.
  const std::array<Case, 17> cases{{
      {"/otp-verify?email=a%40b.org&signup=true", {}, "otp-verify", "otp-verify", "a@b.org", profile},
      {"/otp-verify?email=%20%20a%40b.org%09", {}, "otp-verify", "otp-verify", "  a@b.org\t", profile},
      {"/otp-verify?email=%20%20", {}, "otp-verify", "otp-verify", "  ", profile},
      {"/forgot-password?email=%20x%40c.d%20", {}, "forgot-password", "forgot-password", " x@c.d ", profile},
      {"/otp-verify", {}, "login", "otp-verify", std::nullopt, profile},
      {"/otp-verify?email=", {}, "login", "otp-verify", std::nullopt, profile},
      {"/forgot-password", {}, "forgot-password", "forgot-password", std::nullopt, profile},
      {"/forgot-password?email=x%2By@c.d", {}, "forgot-password", "forgot-password", "x+y@c.d", profile},
      {"/account?tab=advanced", {}, "account", "account", std::nullopt, app::AccountSettingsTab::advanced},
      {"/account?tab=setup", {}, "account", "account", std::nullopt, app::AccountSettingsTab::setup},
      {"/account?tab=bogus", {}, "account", "account", std::nullopt, profile},
      {"/account", {}, "account", "account", std::nullopt, profile},
      {"/settings/macros/m-1", {}, "macro-editor", "macro-editor-m-1", std::nullopt, profile},
      {"/dareduziv-history/sessions/s1", session("s1"), "session-detail", "session-detail", std::nullopt, profile},
      {"/dareduziv-history/sessions/s9", hit, "session-detail", "session-detail", std::nullopt, profile},
      {"/dareduziv-history/sessions/s1", {}, "session-not-found", "session-detail", std::nullopt, profile},
      {"/dareduziv-history/sessions/s1", std::string("wrong kind"), "session-not-found", "session-detail",
       std::nullopt, profile},
  }};
  for (const Case& c : cases) {
    const auto match = app::matchRoute(app::parseLocation(c.location), c.extra);
    // The assertion has to stop the test here, because the checks after it dereference match.
    ASSERT_TRUE(match.has_value()) << c.location;
    EXPECT_EQ(app::routePageName(match->page), c.page) << c.location;
    EXPECT_EQ(match->screenKey, c.screenKey) << c.location;
    EXPECT_EQ(match->email, c.email) << c.location;
    EXPECT_EQ(match->tab, c.tab) << c.location;
  }
  const auto fromHit = app::matchRoute(app::parseLocation("/dareduziv-history/sessions/x"), std::any(hit));
  ASSERT_TRUE(fromHit && fromHit->session);
  EXPECT_EQ((*fromHit->session)->sessionId, app::toText("s2"));
  EXPECT_EQ(fromHit->matchIndex, 3);
  EXPECT_EQ(fromHit->highlightQuery, std::optional<app::Text>(U" knee "));
  // A bare session brings no search with it, so there is nothing to highlight. Only a search hit
  // supplies the query, and it keeps its surrounding spaces.
  EXPECT_EQ(app::matchRoute(app::parseLocation("/dareduziv-history/sessions/s1"), std::any(session("s1")))->highlightQuery,
            std::nullopt);
  EXPECT_EQ(app::matchRoute(app::parseLocation("/settings/macros"))->page, RoutePage::macroLibrary);
}

// However long, an e-mail argument is the page's: the sign-in screens
// judge the address.
TEST(RouteTreeTest, LongEmailArgumentsAreTakenAsGiven) {
  // The address comes to 311 characters, 300 letters and the 11 of "@clinic.org", and must come
  // through uncut.
  const std::string longAddress = std::string(300, 'a') + "@clinic.org";
  EXPECT_EQ(app::matchRoute(app::parseLocation("/otp-verify?email=" + longAddress))->email, longAddress);
  EXPECT_EQ(app::matchRoute(app::parseLocation("/forgot-password?email=" + longAddress))->email, longAddress);
}

TEST(RouteTreeTest, LocationsThatMatchNothing) {
  // A known prefix is not enough: "/settings" has pages below it but none of its own, and
  // "/account/diagnostics/more" goes one segment past a real page.
  for (const char* text : {"/nowhere", "/account/diagnostics/more", "/settings", "/dareduziv-history/sessions"}) {
    EXPECT_FALSE(app::matchRoute(app::parseLocation(text)).has_value()) << text;
  }
}

TEST(LocationTest, EscapesAreDecodedOnce) {
  // "%25" decodes to "%", which leaves "%61" as plain text. A second pass would turn it into "a"
  // and make the path "/account".
  EXPECT_EQ(app::parseLocation("/%2561ccount").path, "/%61ccount");
  // An escape that is not valid hexadecimal stays as written, while the trailing slash is dropped.
  EXPECT_EQ(app::parseLocation("/a%zz/").path, "/a%zz");
  EXPECT_EQ(app::parseLocation("/x?q=%2541").queryValue("q"), "%41");
  // Writing the location out again escapes the "&" inside the value, as it would otherwise split q
  // in two. A bare "r" is written back as "r=".
  EXPECT_EQ(app::parseLocation("/x?q=a%26b&r").text(), "/x?q=a%26b&r=");
}

class RouterFixture : public ::testing::Test {
 protected:
  app::test::RecordedLogging logging;
  SettableLogin login;
  // The router is built from the two members above it, so it must stay declared after them:
  // members are constructed in order and destroyed in reverse.
  app::AppRouter router{login, logging.service};
};

TEST_F(RouterFixture, TheGuardDecidesWhereANavigationEnds) {
  // ends is the path after redirects and normalisation, so "/account//diagnostics" ends without
  // its double slash. A branch of -1 goes with the login page, which lies outside the branches.
  // All rows run on the same router, each starting from where the one before it ended.
  struct Case {
    bool signedIn;
    const char* location;
    const char* ends;
    int branch;
  };
  const std::array cases{
      Case{false, "/", "/login", -1},
      Case{true, "/signup", "/", 0},
      Case{true, "/login", "/", 0},
      Case{false, "/dev/text-automation", "/dev/text-automation", 2},
      Case{true, "/dev/text-automation", "/dev/text-automation", 2},
      Case{false, "/account/", "/login", -1},
      Case{false, "/dareduziv-history/sessions/1", "/login", -1},
      Case{true, "/settings/hotkeys", "/settings/dareduziv", 1},
      Case{false, "/settings/hotkeys", "/login", -1},
      Case{true, "/account//diagnostics", "/account/diagnostics", 3},
      Case{true, "/voice-commands", "/voice-commands", 5},
  };
  for (const Case& c : cases) {
    login.signedIn = c.signedIn;
    router.go(c.location);
    EXPECT_FALSE(router.isError()) << c.location;
    EXPECT_EQ(router.locationPath().toStdString(), c.ends) << c.location;
    EXPECT_EQ(router.branchIndex(), c.branch) << c.location;
  }
}

TEST_F(RouterFixture, UnknownLocationsAndEndlessRedirectsShowTheErrorPage) {
  login.signedIn = true;
  router.go("/nowhere");
  EXPECT_TRUE(router.isError());
  EXPECT_EQ(router.errorText().toStdString(), "Page not found: /nowhere");
  EXPECT_EQ(router.currentMatch(), nullptr);

  // A login that flips on every read sends "/" and "/login" back and forth.
  login.alternate = true;
  // The first read must be false for the loop to begin: "/" then sends to "/login", the next read
  // is true and sends back to "/", and so on. The error text lists the starting location and the
  // five redirects after it.
  login.signedIn = false;
  router.go("/");
  EXPECT_TRUE(router.isError());
  EXPECT_EQ(router.errorText().toStdString(), "Too many redirects: / /login / /login / /login");
}

// Each branch keeps its stack while another is shown; going back to one
// by its location gives it that location's chain.
TEST_F(RouterFixture, BranchesKeepTheirStacks) {
  login.signedIn = true;
  router.go("/");
  // push lays the page over the branch's current stack, whereas go lays down the whole chain of
  // its route. That is why "/account/diagnostics" gives branch 3 a depth of 2 in a single call.
  router.push("/audio");
  ASSERT_EQ(router.stackDepth(0), 2u);
  router.go("/account/diagnostics");
  EXPECT_EQ(router.branchIndex(), 3);
  EXPECT_EQ(router.stackDepth(3), 2u);
  EXPECT_EQ(router.stackDepth(0), 2u);
  EXPECT_EQ(router.branchPages().at(0).toStdString(), "audio-settings");
  router.pop();
  EXPECT_EQ(router.locationPath().toStdString(), "/account");
  // The account page is now the last one in its branch, so this pop changes nothing.
  router.pop();
  EXPECT_EQ(router.locationPath().toStdString(), "/account");
  // Branch 0 still had the audio page on top. Going to "/" replaces that stack with the one-page
  // chain of "/", while branch 3 keeps its account page.
  router.go("/");
  EXPECT_EQ(router.stackDepth(0), 1u);
  EXPECT_EQ(router.branchPages().at(3).toStdString(), "account");
}

TEST_F(RouterFixture, GoReplacesTheBranchStackWithTheRouteChain) {
  login.signedIn = true;
  router.go("/account/diagnostics");
  EXPECT_EQ(router.stackDepth(3), 2u);
  router.pop();
  EXPECT_EQ(router.locationPath().toStdString(), "/account");
  router.go("/");
  router.go("/handheld-microphone");
  // The chain of this route has the home page beneath it, so there is a page to pop back to.
  EXPECT_EQ(router.stackDepth(0), 2u);
}

TEST_F(RouterFixture, DiagnosticsRouteActiveFollowsTheLocation) {
  app::DiagnosticsRouteActive active(router);
  EXPECT_FALSE(active.value());
  login.signedIn = true;
  int changes = 0;
  QObject::connect(&active, &app::DiagnosticsRouteActive::valueChanged, [&] { ++changes; });
  router.go("/account/diagnostics");
  EXPECT_TRUE(active.value());
  router.go("/account/diagnostics?tab=x");
  EXPECT_TRUE(active.value());
  router.go("/account");
  EXPECT_FALSE(active.value());
  // Three navigations give two signals: one on entering diagnostics and one on leaving. The change
  // of query in between keeps the value true and must stay silent.
  EXPECT_EQ(changes, 2);
}

}  // namespace
