#pragma once
// The macro endpoints of the test account, in memory:
//   GET /v1/tarvik/macros/macros_by_section         section → macros (one macro filed in two
//                                                    sections, Orbisk macros, a Dareduziv copy, every status)
//   POST /v1/tarvik/macros/create_and_link_macro    {"macro_id", "macro_template_account_id"}
//   PATCH /v1/tarvik/macros/N                       the given keys written, 404 for an unknown id
//   DELETE /v1/tarvik/macros/macro_template_account/N   by link id, 404 for an unknown one
//   POST /v1/tarvik/macros/dareduziv_copies/N       {"dareduziv_macro_id"}, 404 for an unknown id
//   POST /v1/tarvik/macros/create_macro_based_on_text   a deterministic stand-in: numbers become
//                                                    number placeholders, "left or right" a dropdown
// Thread-safe: the proxy answers on its own thread, tests read from theirs.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

// The stand-in's text-to-macro conversion: {"text", "placeholder_details"}.
base::Json convert_text_to_macro(std::string_view text);

class MacroEndpoints {
 public:
  MacroEndpoints();

  // The reply when `path` is a macro endpoint, else none. The caller has
  // checked that the bearer is the test account.
  std::optional<ProxyHttpReply> answer(std::string_view method, std::string_view path, std::string_view body);

  // Off: the replies carry no "dareduziv_status" (a server that sends
  // none).
  void set_send_statuses(bool send);
  // Every macro as the server holds it, in section order.
  base::Json macros() const;
  // The body of the last PATCH, null before one.
  base::Json last_patch() const;

 private:
  struct Filed {
    std::string section;
    base::Json macro;
  };
  base::Json* find_locked(std::int64_t macro_id);

  mutable std::mutex mutex_;
  std::vector<Filed> filed_;
  bool send_statuses_ = true;
  std::int64_t next_id_ = 5000;
  base::Json last_patch_;
};

}  // namespace corvane::tools
