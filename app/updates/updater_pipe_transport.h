#pragma once
// The module's side of the update service's socket: one request line out,
// one JSON reply line back, per connection. The exchange blocks, so it runs
// on a thread of its own; the caller waits for it on the event loop for at
// most the budget plus a grace (7 s). Before a byte is written the socket's
// folder must be a real folder of this user with mode 0700 and the server
// (SO_PEERCRED) a process of this user or of root running the installed
// update service; anything else is no answer.
#include <sys/types.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/records/update_records.h"

namespace app {

class WorldEnd;

struct UpdaterPeer {
  pid_t pid = 0;
  uid_t uid = 0;
};

struct UpdaterSocketSettings {
  // $XDG_RUNTIME_DIR/ovelin_dareduziv/updater.sock.
  std::string socketPath;
  int budgetMs = 5000;
  int graceMs = 2000;
  // Whether the server may be sent the request; the installed service's
  // check unless a test replaces it.
  std::function<bool(const UpdaterPeer&)> trustedPeer;
};

// The socket of this user's session; empty without XDG_RUNTIME_DIR.
std::string updaterSocketPath();

// A server of this user or root whose program is the update service of an
// install root: `installRoot` when given, any otherwise.
bool isInstalledUpdaterPeer(const UpdaterPeer& peer, const std::optional<std::string>& installRoot);

// The stage of a state name of the service ("needs_user_download", ...).
std::optional<UpdaterStage> updaterStageFromWire(std::string_view text);

// This session's socket, trusting only the update service installed under
// `installRoot`.
UpdaterSocketSettings installedUpdaterSocket(const std::string& installRoot);

// The reply line's record; none unless it is a JSON object with a boolean
// "ok", "protocol" 1, a known "state", a version "service_version", a
// version "target_version" when one is given and a whole "updated_at" of 0
// or more when one is given.
std::optional<UpdaterServiceReply> parseUpdaterServiceReply(std::string_view line);

// The blocking exchange: the reply line without its line feed (what follows
// the first line feed is ignored), or none: no socket, a folder or server
// that fails the checks, a short write, no line feed within the budget or
// within 4096 bytes, or a line that is no UTF-8.
std::optional<std::string> exchangeUpdaterLine(const UpdaterSocketSettings& settings, std::string_view request);

class UpdaterPipeTransport {
 public:
  // `end`: the world whose end ends a wait in flight (with WorldEnded).
  UpdaterPipeTransport(UpdaterSocketSettings settings, WorldEnd* end) : settings_(std::move(settings)), end_(end) {}
  virtual ~UpdaterPipeTransport() = default;

  // Never fails; every problem is no reply.
  virtual QCoro::Task<std::optional<UpdaterServiceReply>> request(std::string line);

 private:
  UpdaterSocketSettings settings_;
  WorldEnd* end_;
};

}  // namespace app
