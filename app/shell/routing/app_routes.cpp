/*
 * Turns a normalised location into the page to show by searching one constant table of routes.
 * matchRoute takes the first row whose segments fit, copies its page, title and keys into a
 * RouteMatch, and then lets resolveArguments fill in what that page reads from the query, the path
 * or the extra object, which may swap the page for a fallback. routeChain uses the same lookup to
 * climb from a row to its parents. The table is the only state the functions share, so they can be
 * called in any order.
 */
#include "app/shell/routing/app_routes.h"

#include <algorithm>

namespace app {

// The two rows with a parameter are the only ones of three segments and differ in their first, so
// no path fits two rows and the order decides nothing yet. A new row that overlaps a parameter row
// has to stand before it, because findRoute stops at the first match. A parent must be spelled as
// the path of a row, or routeChain stops climbing there.
const std::array<AppRoute, 17> appRoutes = {{
    {"/login", "login", RoutePage::login, -1, "", "Sign in"},
    {"/forgot-password", "forgot-password", RoutePage::forgotPassword, -1, "", "Forgot password"},
    {"/signup", "signup", RoutePage::signup, -1, "", "Sign up"},
    {"/otp-verify", "otp-verify", RoutePage::otpVerify, -1, "", "Verify your email"},
    {"/", "home", RoutePage::home, 0, "", "Home"},
    {"/audio", "audio-settings", RoutePage::audioSettings, 0, "/", "Audio Settings"},
    {"/handheld-microphone", "handheld-microphone-settings", RoutePage::handheldMicrophoneSettings, 0, "/",
     "Handheld Microphone"},
    {"/settings/dareduziv", "dareduziv-preferences", RoutePage::dareduzivPreferences, 1, "", "Hotkeys"},
    {"/settings/dictionary", "personal-dictionary", RoutePage::personalDictionary, 1, "", "Personal Dictionary"},
    {"/settings/macros", "macro-library", RoutePage::macroLibrary, 1, "", "Macro Library"},
    {"/settings/macros/:macroId", "macro-editor", RoutePage::macroEditor, 1, "", "Macro Editor"},
    {"/dev/text-automation", "text-automation-test", RoutePage::textAutomationTest, 2, "", "Text Automation Test"},
    {"/account", "account", RoutePage::account, 3, "", "Account"},
    {"/account/diagnostics", "diagnostics", RoutePage::diagnostics, 3, "/account", "Diagnostics"},
    {"/dareduziv-history", "dareduziv-history", RoutePage::dareduzivHistory, 4, "", "Dareduziv History"},
    {"/dareduziv-history/sessions/:sessionId", "session-detail", RoutePage::sessionDetail, 4, "/dareduziv-history",
     "Session"},
    {"/voice-commands", "voice-commands", RoutePage::voiceCommands, 5, "", "Voice Commands"},
}};

const std::array<std::string_view, 6> shellBranchLabels = {"dictate",          "customize",        "testing",
                                                           "account",          "dareduziv-history", "voice-commands"};

namespace {

// Starts at 1 to skip the leading slash, so "/" gives no segments and "/account/diagnostics" gives
// "account" and "diagnostics". Empty segments are dropped. The results are views into `path`,
// whose text must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) out.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// The route's parameters when it matches the path, else none.
std::optional<std::vector<std::pair<std::string_view, std::string>>> matches(const AppRoute& route,
                                                                              std::string_view path) {
  const auto pattern = segments(route.path);
  const auto actual = segments(path);
  // A parameter stands for exactly one segment, so the counts must agree: "/settings/macros" has
  // two and cannot fit the macro editor's three. The loop below also relies on this when it
  // indexes both lists with one counter.
  if (pattern.size() != actual.size()) return std::nullopt;
  std::vector<std::pair<std::string_view, std::string>> params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i].starts_with(':')) {
      // The name can stay a view because it points into the constant table, while the value is
      // copied because it points into the caller's path. "/settings/macros/42" gives "macroId" and
      // "42".
      params.emplace_back(pattern[i].substr(1), std::string(actual[i]));
    } else if (pattern[i] != actual[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// Writes `params` only on a match; otherwise the caller's list keeps what it held. The pointer
// refers to a row of the constant table, so nobody has to free it.
const AppRoute* findRoute(std::string_view path, std::vector<std::pair<std::string_view, std::string>>& params) {
  for (const AppRoute& route : appRoutes) {
    if (auto found = matches(route, path)) {
      params = std::move(*found);
      return &route;
    }
  }
  return nullptr;
}

// Needs match.route set, since it is dereferenced at once. The switch goes by the route's own
// page, so changing match.page inside a case does not affect which case runs.
void resolveArguments(RouteMatch& match, const Location& location, const std::any& extra,
                      const std::vector<std::pair<std::string_view, std::string>>& params) {
  const AppRoute& route = *match.route;
  switch (route.page) {
    case RoutePage::forgotPassword:
      match.email = routeEmailArgument(location.queryValue("email"));
      break;
    case RoutePage::otpVerify:
      match.email = routeEmailArgument(location.queryValue("email"));
      // The code page cannot work without an address, so "/otp-verify" and "/otp-verify?email="
      // both show the login page. Only page and title change: route, pageKey and screenKey remain
      // those of the matched row.
      if (!match.email) {
        match.page = RoutePage::login;
        match.title = "Sign in";
      }
      break;
    case RoutePage::macroEditor:
      for (const auto& [name, value] : params) {
        if (name == "macroId") match.macroId = value;
      }
      // Gives each macro its own screen key, such as "macro-editor-42", while pageKey stays
      // "macro-editor" for all of them.
      match.screenKey = "macro-editor-" + match.macroId;
      break;
    case RoutePage::account:
      if (const auto tab = location.queryValue("tab")) {
        // An unknown tab name falls back to the profile tab, which is also the default when the
        // query has no tab.
        match.tab = memberByName<AccountSettingsTab>(*tab).value_or(AccountSettingsTab::profile);
      }
      break;
    case RoutePage::sessionDetail:
      // The pointer form of any_cast gives null instead of throwing when the extra is empty or
      // holds another type. The session comes from the extra object alone, so a location opened
      // without one ends at sessionNotFound.
      if (const auto* session = std::any_cast<DareduzivSession>(&extra)) {
        match.session = *session;
      } else if (const auto* hit = std::any_cast<HistorySearchHit>(&extra)) {
        match.session = (*hit)->session;
        match.matchIndex = (*hit)->matchIndex;
        match.highlightQuery = (*hit)->query;
      } else {
        match.page = RoutePage::sessionNotFound;
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<std::string> routeEmailArgument(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<RouteMatch> matchRoute(const Location& location, const std::any& extra) {
  std::vector<std::pair<std::string_view, std::string>> params;
  const AppRoute* route = findRoute(location.path, params);
  if (route == nullptr) return std::nullopt;
  RouteMatch match;
  match.route = route;
  match.page = route->page;
  match.title = std::string(route->title);
  match.pageKey = std::string(route->name);
  match.screenKey = match.pageKey;
  // Comes last because it may override the page, title and screen key set above.
  resolveArguments(match, location, extra, params);
  return match;
}

std::vector<std::string> routeChain(const Location& location) {
  std::vector<std::pair<std::string_view, std::string>> params;
  const AppRoute* route = findRoute(location.path, params);
  std::vector<std::string> chain;
  if (route == nullptr) return chain;
  chain.push_back(location.text());
  // Climbs by parent path and inserts at the front, which puts the root first. The page's own
  // entry keeps its query but parents are bare paths: "/audio?x=1" gives "/" and then
  // "/audio?x=1". The loop ends only because the parents in the table form no cycle.
  for (std::string_view parent = route->parent; !parent.empty();) {
    chain.insert(chain.begin(), std::string(parent));
    const AppRoute* up = findRoute(parent, params);
    parent = up != nullptr ? up->parent : std::string_view{};
  }
  return chain;
}

std::string_view routePageName(RoutePage page) {
  // This page is only a fallback and has no row in the table, so the search below would give an
  // empty name.
  if (page == RoutePage::sessionNotFound) return "session-not-found";
  const auto found =
      std::find_if(appRoutes.begin(), appRoutes.end(), [&](const AppRoute& r) { return r.page == page; });
  return found != appRoutes.end() ? found->name : std::string_view{};
}

// The prefix must stay in step with the session-detail row and with the one tested in guardFor.
std::string historySessionRoute(TextView sessionId) { return "/dareduziv-history/sessions/" + toUtf8(sessionId); }

}  // namespace app
