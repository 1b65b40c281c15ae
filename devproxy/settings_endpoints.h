#pragma once
// The account settings endpoints of the signed-in test account, in memory:
//   POST /v1/tarvik/preferences/update_tarvik_account_preferences
//        {"updates": [{"preference_name", "value"}]}: each value kept, 200;
//        422 for a body of another shape; a scripted refusal answers its
//        status once and keeps nothing
//   GET /v1/tarvik/specialties      the offered specialties, a JSON list of texts
//   GET /v1/tarvik/get_specialty    the current one as plain text: quoted
//                                   ("\"FAMILY_MEDICINE\""), "null" or empty
//   POST /v1/tarvik/set_specialty   {"new_specialty"}: kept, 200; 422 without it
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

enum class SpecialtyForm { quoted, null_text, empty };

class SettingsEndpoints {
 public:
  SettingsEndpoints();

  // The paths answer() serves.
  static bool serves(std::string_view path);

  // None for a path that is not one of these; the caller has checked the
  // bearer.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view body);

  // The next preference update answers `status` and keeps nothing.
  void refuse_next_preference_update(int status);
  // The value a preference holds now; none when none was sent.
  std::optional<base::Json> preference(const std::string& name) const;
  std::vector<std::string> preference_updates() const;
  void set_specialty_form(SpecialtyForm form);
  std::string current_specialty() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, base::Json> preferences_;
  std::vector<std::string> updates_;
  std::optional<int> refusal_;
  std::vector<std::string> specialties_;
  std::string current_ = "family_medicine";
  SpecialtyForm form_ = SpecialtyForm::quoted;
};

}  // namespace corvane::tools
