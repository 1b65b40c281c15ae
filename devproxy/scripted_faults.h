#pragma once
// Faults a test scripts per path: a status with a detail (a text, or a list
// of messages made into the validation-error list), a delay before the
// reply, a reply held until the test lets it go, a close without any
// reply, or the answer without its token. A scripted path answers so until
// it is cleared; a request that came while it was scripted keeps it.
// Thread-safe.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::tools {

class ReplyGate;

struct ScriptedFault {
  // None: the path's own answer, after the delay.
  std::optional<int> status;
  // A text detail, a list of messages, or no body at all.
  std::variant<std::monostate, std::string, std::vector<std::string>> detail;
  std::chrono::milliseconds delay{0};
  bool close_without_reply = false;
  // The path's own answer with its token left out (without_token in
  // app_endpoints.h): a sign-in reply without one, a redirect without one.
  bool without_token = false;
  // The dictionary routes' own answer with members of the wrong type, and
  // the enrichment's with an empty "content".
  bool wrong_member_types = false;
  bool empty_content = false;
  // After the delay the reply waits until this gate opens (the request's
  // own work, say a chat's creation, is done when it arrives).
  std::shared_ptr<const ReplyGate> hold = {};
};

// The JSON body of a scripted status ("" for no detail).
std::string scripted_body(const ScriptedFault& fault);

class ScriptedFaults {
 public:
  void set(std::string path, ScriptedFault fault);
  void clear(std::string_view path);
  std::optional<ScriptedFault> find(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedFault, std::less<>> faults_;
};

}  // namespace corvane::tools
