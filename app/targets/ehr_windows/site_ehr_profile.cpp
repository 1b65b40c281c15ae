#include "app/targets/ehr_windows/site_ehr_profile.h"

#include <array>

#include "base/unicode.h"

namespace app {
namespace {

// The Windows-only EHR program is looked for under its Linux stand-in's
// name: any program run as "eclinicalworks".
constexpr std::array<EhrProgram, 1> kEhrPrograms{{{"eclinicalworks", SiteEhr::eClinicalWorks}}};

constexpr std::array<std::string_view, 5> kViewers{"wfica32.exe", "wfica64.exe", "wfica.exe", "cdviewer.exe", "wfica"};

constexpr std::array<std::string_view, 13> kBrowsers{"chrome.exe", "msedge.exe",  "firefox.exe", "brave.exe",
                                                     "chromium",   "chrome",      "google-chrome", "firefox",
                                                     "firefox-esr", "brave",      "msedge",      "opera",
                                                     "vivaldi-bin"};

}  // namespace

SiteEhr siteEhrFromTypeName(std::u32string_view name) {
  const std::u32string upper = base::unicode::to_upper(base::unicode::strip(name));
  return decodeWire<SiteEhr>(toUtf8(upper)).value_or(SiteEhr::unsupported);
}

std::span<const EhrProgram> ehrByProcessName() { return kEhrPrograms; }
std::span<const std::string_view> remoteViewerProcessNames() { return kViewers; }
std::span<const std::string_view> browserProcessNames() { return kBrowsers; }

std::vector<std::string> ehrAndViewerProcessNames() {
  std::vector<std::string> names;
  for (const EhrProgram& program : kEhrPrograms) names.emplace_back(program.exe);
  for (const std::string_view viewer : kViewers) names.emplace_back(viewer);
  return names;
}

SiteEhrProfile SiteEhrProfile::fromUserProfile(const std::optional<UserProfile>& profile, QString signInAddress) {
  if (!profile) return notLoaded();
  const List<Text>& names = (*profile)->siteEhrTypes;
  return fromTypeNames(names.view(), std::move(signInAddress));
}

SiteEhrProfile SiteEhrProfile::fromTypeNames(std::span<const Text> names, QString signInAddress) {
  std::set<SiteEhr> ehrs;
  for (const Text& name : names) ehrs.insert(siteEhrFromTypeName(name));
  return SiteEhrProfile(std::move(ehrs), true, std::move(signInAddress));
}

std::set<SiteEhr> SiteEhrProfile::supportedEhrs() const {
  std::set<SiteEhr> supported = ehrs_;
  supported.erase(SiteEhr::unsupported);
  return supported;
}

EhrTourSupport SiteEhrProfile::tourSupport() const {
  if (!known_) return EhrTourSupport::notLoaded;
  if (ehrs_.empty()) return EhrTourSupport::unknown;
  if (supportedEhrs().empty()) return EhrTourSupport::unsupported;
  return EhrTourSupport::supported;
}

bool SiteEhrProfile::allowsEhrTours() const {
  const EhrTourSupport support = tourSupport();
  return support == EhrTourSupport::supported || support == EhrTourSupport::unknown;
}

std::optional<QString> SiteEhrProfile::ehrSignInAddress() const {
  const std::set<SiteEhr> supported = supportedEhrs();
  if (supported.size() != 1 || *supported.begin() != SiteEhr::athena || sign_in_address_.isEmpty()) {
    return std::nullopt;
  }
  return sign_in_address_;
}

std::vector<std::string> SiteEhrProfile::ehrProgramNames() const {
  std::vector<std::string> names;
  for (const EhrProgram& program : kEhrPrograms) {
    if (ehrs_.empty() || ehrs_.contains(program.ehr)) names.emplace_back(program.exe);
  }
  return names;
}

}  // namespace app
