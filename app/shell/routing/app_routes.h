#pragma once
// The route tree of the main window: four full-window sign-in pages and a
// shell of six branches, each with its pages. Matching takes a normalised
// location (location.h) and the navigation's extra object and gives the
// page to show with its arguments; a location that matches nothing has no
// match (the router shows its error page).
#include <any>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/routing/location.h"
#include "app/store/enums/shell_enums.h"
#include "app/store/records/history_records.h"

namespace app {

// What a route shows. The pages of later features are placeholders with
// their titles until they are built.
enum class RoutePage {
  login,
  forgotPassword,
  signup,
  otpVerify,
  home,
  audioSettings,
  handheldMicrophoneSettings,
  dareduzivPreferences,
  personalDictionary,
  macroLibrary,
  macroEditor,
  textAutomationTest,
  account,
  diagnostics,
  dareduzivHistory,
  sessionDetail,
  sessionNotFound,
  voiceCommands,
};

struct AppRoute {
  // The full path; ":name" is a path parameter of one segment.
  std::string_view path;
  std::string_view name;
  RoutePage page;
  // The shell branch (0-5), or -1 for the full-window pages.
  int branch;
  // The path of the parent route, empty for a top route of its branch.
  std::string_view parent;
  std::string_view title;
};

extern const std::array<AppRoute, 17> appRoutes;

// The branch navigators' labels, in branch order; the router's own is
// "root".
extern const std::array<std::string_view, 6> shellBranchLabels;

struct RouteMatch {
  const AppRoute* route = nullptr;
  // The page shown: the route's, or the page its arguments fall back to.
  RoutePage page = RoutePage::home;
  std::string title;
  // The route's own key, and the shown screen's ("macro-editor-<id>").
  std::string pageKey;
  std::string screenKey;
  std::string macroId;
  std::optional<std::string> email;
  AccountSettingsTab tab = AccountSettingsTab::profile;
  std::optional<DareduzivSession> session;
  std::optional<std::int64_t> matchIndex;
  // The search query a session page marks (from a search hit).
  std::optional<Text> highlightQuery;
};

// A sign-in page's `email` argument as the page takes it: decoded (the
// location did that) and otherwise as given; none when absent or empty.
std::optional<std::string> routeEmailArgument(const std::optional<std::string>& value);

// The location of one history session's page.
std::string historySessionRoute(TextView sessionId);

// A navigation's extra object: a DareduzivSession, a HistorySearchHit (the
// history search's selection) or anything else.
std::optional<RouteMatch> matchRoute(const Location& location, const std::any& extra = {});

// The pages of the route's chain, root first: "/account/diagnostics" gives
// "/account" and itself.
std::vector<std::string> routeChain(const Location& location);

// The name of the page shown: its route's name, "session-not-found" for the
// page of a missing session.
std::string_view routePageName(RoutePage page);

}  // namespace app
