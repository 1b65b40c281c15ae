#pragma once
// The site's EHR systems as the signed-in user's profile names them
// (`siteEhrTypes`), and what the tours and the onboarding derive from them:
// whether EHR tours may open, which native EHR programs to look for, and,
// for a site that runs athena alone, the web sign-in page to open.
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <QString>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/account_records.h"

namespace app {

// A type name of the profile, trimmed and upper-cased, compared exactly;
// any name outside the known ones is `unsupported`.
SiteEhr siteEhrFromTypeName(std::u32string_view name);

// The native EHR programs, in their order, with the EHR each runs. No
// Linux program exists for any of them; each is looked for under the name
// a stand-in runs as ("eclinicalworks").
struct EhrProgram {
  std::string_view exe;
  SiteEhr ehr;
};
std::span<const EhrProgram> ehrByProcessName();
// The viewers of a remote session, Windows names first, then the Linux
// client's.
std::span<const std::string_view> remoteViewerProcessNames();
// The web browsers whose windows can hold a web EHR, Windows names first,
// then the Linux executables.
std::span<const std::string_view> browserProcessNames();
// The native EHR programs followed by the remote-session viewers.
std::vector<std::string> ehrAndViewerProcessNames();

class SiteEhrProfile {
 public:
  // No user profile yet (loading, failed, signed out).
  static SiteEhrProfile notLoaded() { return SiteEhrProfile({}, false, {}); }
  // A profile that names no site EHR type.
  static SiteEhrProfile empty() { return SiteEhrProfile({}, true, {}); }
  // The user's profile, or none while there is none. `signInAddress` is the
  // athena web sign-in address of this installation (an https address).
  static SiteEhrProfile fromUserProfile(const std::optional<UserProfile>& profile, QString signInAddress = {});
  static SiteEhrProfile fromTypeNames(std::span<const Text> names, QString signInAddress = {});

  const std::set<SiteEhr>& ehrs() const { return ehrs_; }
  bool known() const { return known_; }

  std::set<SiteEhr> supportedEhrs() const;
  EhrTourSupport tourSupport() const;
  // Every EHR other than `unsupported` has dictation support.
  bool hasDareduzivEhr() const { return !supportedEhrs().empty(); }
  // Tours that dictate into the EHR may open: supported or unknown.
  bool allowsEhrTours() const;
  // The sign-in page, only for a site whose one supported EHR is athena.
  std::optional<QString> ehrSignInAddress() const;
  // The native programs of the site's EHRs in table order; all of them
  // when the site names none.
  std::vector<std::string> ehrProgramNames() const;

  bool operator==(const SiteEhrProfile& other) const { return known_ == other.known_ && ehrs_ == other.ehrs_; }

 private:
  SiteEhrProfile(std::set<SiteEhr> ehrs, bool known, QString signInAddress)
      : ehrs_(std::move(ehrs)), known_(known), sign_in_address_(std::move(signInAddress)) {}

  std::set<SiteEhr> ehrs_;
  bool known_ = false;
  QString sign_in_address_;
};

}  // namespace app
