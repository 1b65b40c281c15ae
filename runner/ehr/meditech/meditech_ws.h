#pragma once
// The loopback WebSocket server that the MEDITECH browser extension talks to,
// and the link protocol over it. Every browser tab running the extension
// opens its own connection (a "tab", numbered from 1). The extension says
// hello, reports focus, field-navigation keys, speech-interface problems and
// diagnostics as events, and answers the desktop's calls ("mspeech.*"), which
// name the focused control, read a field, read or set its selection and
// write text.
//
// The transport is the server's own, on plain sockets: an accept thread
// listens on 127.0.0.1 and gives every accepted connection a thread of its
// own, which reads the HTTP request one byte at a time up to its blank line
// (8192 bytes at most), answers the private-network preflight or upgrades,
// then reads frames (each data frame its own message, no pong for a ping, a
// close frame not answered) until the tab goes. Every frame written to a tab
// goes in one send loop under the tab's send lock. A loopback connection
// carries no credentials and any local program can send the extension's
// Origin, so a connection whose socket another user owns (as the kernel's
// socket diagnostics tell) is closed before it counts as a tab, and only
// pages of the configured origins, addressed to this port by a loopback
// Host, get a preflight answer or an upgrade; every other request gets 403
// and is closed, since the calls carry note text. Calls begun one after the
// other leave in that order: the order is fixed when a call is begun, the
// frame is written by the thread that waits for its result.
//
// Log lines go to the sink given to the constructor, each beginning with
// "[MeditechWs] "; they carry lengths, never message or note text.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QJsonArray>

namespace runner::ehr::meditech {

inline constexpr std::uint16_t kDefaultMeditechPort = 49285;

// Raised on a tab thread, never under a lock of the server.
struct MeditechWsCallbacks {
  std::function<void(bool focused, std::string control_id, std::string reason)> onFocusChanged;
  std::function<void(bool connected, std::int32_t extension_version, std::string extension_identity)>
      onConnectionChanged;
  std::function<void(std::string reason, bool permanent)> onSpeechApiUnavailable;
  std::function<void(std::string direction)> onFieldNavigation;
  // The diag event's JSON text with "fromDrivingTab" added last.
  std::function<void(std::string json)> onDiag;
};

struct MeditechWsSettings {
  // 0 asks the system for a free port (the tests'); the "Listening on" line
  // names the port taken.
  std::uint16_t port = kDefaultMeditechPort;
  // Exact Origin values that may connect (the extension's origins).
  std::vector<std::string> allowed_origins;
  // An incoming frame announcing a larger payload ends its tab as a socket
  // error.
  std::size_t max_message_bytes = std::size_t{1} << 20;
};

// Who holds the port when the server could not listen on it because it was
// taken: another program (of this user, or whose owner is unknown), or a
// program of another user. The extension then talks to that program, not to
// this one.
enum class MeditechPortHolder { none, anotherProgram, anotherUser };

struct MeditechListenState {
  bool listening = false;
  // The bound port while listening, else the one asked for.
  int port = 0;
  MeditechPortHolder holder = MeditechPortHolder::none;
  // The holder's user, when another user's.
  std::optional<uid_t> holder_uid;
};

// The failure of a call, as its text: "not_connected", "send_failed",
// "rpc_timeout:<method>", "disconnected", "stopped" or the extension's own
// error text.
class MeditechCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call's result read as a list: an array's elements, an object's member
// values; anything else (text that does not parse included) has none.
QJsonArray MeditechResultElements(const std::string& result_json);

// The checks of a request's head (the request up to and including its blank
// line), on their own for their tests.
// The value of the first header `name` (its name in any case), without the
// blanks after the colon; empty when absent.
std::string MeditechHeaderValue(const std::string& head, const std::string& name);
// Host is 127.0.0.1 or localhost (any case) with `port`, and Origin is one
// of `allowed_origins` exactly.
bool MeditechRequestAllowed(const std::string& head, int port, const std::vector<std::string>& allowed_origins);

class MeditechWs {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  explicit MeditechWs(LogSink log);
  // Stop first.
  ~MeditechWs();
  MeditechWs(const MeditechWs&) = delete;
  MeditechWs& operator=(const MeditechWs&) = delete;

  // Starts the accept thread, which listens (its "Listening on" line names
  // the port) or logs why it cannot. Once per instance.
  void Start(MeditechWsSettings settings, MeditechWsCallbacks callbacks);
  // Closes the listener and every tab, fails waiting calls with "stopped"
  // and waits for the server's threads; no callback is raised. A second
  // call does nothing.
  void Stop();

  // Some tab has completed its upgrade and not gone away.
  bool IsConnected() const { return connected_.load(); }
  // The bound port while listening; 0 otherwise.
  int port() const { return port_.load(); }
  // Whether the server listens, and who holds its port when it could not.
  MeditechListenState ListenState() const;

  // A call handed to its tab and not yet awaited.
  struct PendingRpc;

  // Any thread but a tab thread. The call to the driving tab; its result as
  // compact JSON text. Throws MeditechCallError.
  std::string CallDrivingTab(const std::string& method, const std::string& args_json,
                             std::chrono::milliseconds timeout);
  // The same in two steps, so that the caller fixes the order in which calls
  // leave and waits elsewhere. Begin registers the call to the driving tab
  // and its place in that tab's order, never waiting (throws
  // MeditechCallError "not_connected" or "stopped"); Await writes its frame
  // once the calls begun before it on that tab have been written, then waits
  // up to `timeout` for its result (throws MeditechCallError, "send_failed"
  // included). A call dropped without Await gives its place up.
  std::shared_ptr<PendingRpc> BeginDrivingTabCall(const std::string& method, const std::string& args_json);
  std::string AwaitCall(const std::shared_ptr<PendingRpc>& call, std::chrono::milliseconds timeout);
  // Asks every candidate tab (the driving tab first, then the others in
  // number order, none that said the page owns the speech interface) until
  // one names a control; that tab drives from then on. Its result, or empty
  // text when none named one. Throws MeditechCallError("not_connected") only.
  std::string FindFocusedControl(const std::string& method, const std::string& args_json,
                                 std::chrono::milliseconds per_tab_timeout);
  // Stores the intercept configuration (a JSON object with "armed" and no
  // "type") and sends it to every open tab, deferring it to a tab's next
  // incoming frame when that tab's socket is busy; later tabs get it after
  // their hello. A malformed configuration is logged and ignored.
  void SetFieldNavigationIntercept(const std::string& config_json);

 private:
  class Core;
  struct Tab;
  struct RpcState;

  std::shared_ptr<PendingRpc> BeginCall(const std::shared_ptr<Tab>& tab, const std::string& method,
                                        const std::string& args_json);
  std::shared_ptr<Tab> DrivingTab();
  std::string CallTab(const std::shared_ptr<Tab>& tab, const std::string& method, const std::string& args_json,
                      std::chrono::milliseconds timeout);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  LogSink log_;
  std::atomic<bool> running_{false};
  std::atomic<bool> connected_{false};
  std::atomic<int> port_{0};
  std::atomic<std::uint64_t> next_rpc_id_{0};
  // Guards the listening socket's handle and the listen state.
  mutable std::mutex listen_mutex_;
  int listen_socket_ = -1;
  MeditechListenState listen_state_;
  std::unique_ptr<Core> core_;
};

}  // namespace runner::ehr::meditech
