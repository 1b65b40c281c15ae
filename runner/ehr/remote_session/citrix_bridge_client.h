#pragma once
// The desktop program's one client of the bridge program that works inside
// a remote session. The bridge listens on a Unix-domain stream socket in the
// user's runtime folder; the client connects on demand (it never makes the
// socket), holds one connection, and refuses a peer that runs as another
// user. One request and its reply at a time (the exchange lock); the
// unsolicited messages the bridge sends in between (READY, DIAG, MEDITECH
// events) are read while a reply is awaited and handed to the app on the GUI
// thread. A heartbeat thread pings the connected bridge and marks the link
// lost when it stays silent.
//
// A failed exchange (no reply in time, the attempts used up) leaves its late
// reply on the connection, where it would answer the next request of that
// type; the next exchange therefore first opens a fresh connection, and the
// count of consecutive time-outs carries over, so two in a row still end the
// link (and tell the app) once.
//
// Log lines start with "[Citrix]" and never carry dictated or field text:
// lengths, message types and text shapes only.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/json_fwd.h"
#include "runner/ehr/remote_session/remote_bridge_protocol.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner {
class NativeLog;
}

namespace runner::ehr {

struct CitrixLinkInfo {
  bool connected = false;
  bool readyReceived = false;
  std::string serverVersion;
  std::string windowTitle;
  std::string windowClass;
  std::string windowHwnd;
};

// What the client tells the app; called on the GUI thread only.
class CitrixEvents {
 public:
  virtual ~CitrixEvents() = default;
  virtual void onConnectionInfo(const CitrixLinkInfo& info) = 0;
  virtual void onConnectionLost() = 0;
  virtual void onBridgeDiagnostic(const BridgeDiagnostic& diagnostic) = 0;
  virtual void onMeditechFocus(const MeditechFocusEvent& event) = 0;
  virtual void onMeditechConnection(const MeditechConnectionEvent& event) = 0;
};

struct CitrixTiming {
  // Each read of an exchange's reply.
  std::chrono::milliseconds exchange_timeout{5000};
  // Each read of a PING's PONG and of the connection probe's FOCUS_INFO.
  std::chrono::milliseconds probe_timeout{1000};
  // Between two heartbeat pings, and between two looks while closed.
  std::chrono::milliseconds heartbeat_interval{2000};
  std::chrono::milliseconds idle_interval{500};
};

enum class FocusInfoOutcome { NoReply, Unparsable, Read };
struct FocusInfoResult {
  FocusInfoOutcome outcome = FocusInfoOutcome::NoReply;
  CitrixFocusInfo info;
};

class CitrixBridgeClient {
 public:
  struct Options {
    std::filesystem::path socket_path;
    NativeLog* log = nullptr;
    // Hands a task to the GUI thread (PostUiTask).
    std::function<void(uiruntime::UiTask)> post_ui;
    CitrixTiming timing;
    // The user a bridge must run as; ours unless a test says otherwise.
    std::optional<uid_t> peer_uid;
  };

  // $XDG_RUNTIME_DIR/OvelinDareduziv (the temporary folder when the runtime
  // folder is not set).
  static std::filesystem::path DefaultSocketPath();

  explicit CitrixBridgeClient(Options options);
  // Ends the heartbeat, wakes any I/O in flight and waits for it.
  ~CitrixBridgeClient();
  CitrixBridgeClient(const CitrixBridgeClient&) = delete;
  CitrixBridgeClient& operator=(const CitrixBridgeClient&) = delete;

  // GUI thread. Where the notifications go; null drops them.
  void setEvents(CitrixEvents* events);

  // True when the link is connected afterwards. Opens the socket when it is
  // closed, and reopens it after a failed exchange.
  bool EnsureConnected();
  // Any thread but one inside an exchange. Wakes an exchange in flight and
  // closes once it is over, so no I/O runs on a closed descriptor. With
  // `notify`, a connected link's loss is told to the app.
  void Disconnect(bool notify);
  bool IsConnected() const { return connected_.load(); }
  // GUI thread: a connected link that is not broken, else whether a bridge
  // listens (a connect probe: one with a full backlog counts).
  bool IsAvailable();

  // One request and its reply of type `wanted`; up to `attempts` replies of
  // other types are set aside. The reply's text in `reply`. A request over
  // the frame limit is refused before anything is written. Each read waits
  // up to `timeout`, and the whole exchange up to `attempts` times that,
  // however many unsolicited messages come in between; of the bridge's
  // diagnostics among them the first 32 reach the app, the rest are
  // dropped.
  bool SendAndReceive(std::string_view request, std::string& reply, std::string_view wanted, int attempts,
                      std::chrono::milliseconds timeout);
  // A RESULT exchange: its textual ok test, nullopt without a reply.
  std::optional<bool> ResultRequest(std::string_view request);

  bool Ping(std::chrono::milliseconds timeout);
  bool CommitText(std::string_view text);
  bool TabNavigate(bool next);
  FocusInfoResult GetFocusInfo(std::int32_t before, std::int32_t after);
  // The parsed MEDITECH_RESULT; nullopt without a reply or when it does not
  // parse as an object.
  std::optional<base::Json> MeditechRequest(std::string_view request);
  // The link's state; while connected the remote window is asked for.
  CitrixLinkInfo GetConnectionInfo();

  // Ends the heartbeat at its next pass; closes nothing.
  void RequestShutdown();

  const CitrixTiming& timing() const { return options_.timing; }
  bool heartbeatStarted() const { return heartbeat_started_.load(); }

 private:
  struct EventsSlot {
    CitrixEvents* events = nullptr;
  };

  bool connectSocket();
  void closeLocked();
  bool readMessage(std::string& body, std::chrono::milliseconds timeout);
  bool readExactly(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline, int& error);
  void brokenLocked(bool notify);
  void markFailed();
  void learnFromResponse(const std::string& reply);
  bool setServerVersion(const std::string& version);
  bool setWindowInfo(const std::string& title, const std::string& window_class, const std::string& hwnd);
  void clearStrings();
  CitrixLinkInfo snapshot();
  void notifyConnectionInfo();
  void notifyConnectionLost();
  void relayDiagnostic(const std::string& body);
  void relayMeditechEvent(const std::string& body);
  void post(std::function<void(CitrixEvents&)> call);
  void heartbeat();
  void sleepFor(std::chrono::milliseconds duration);

  Options options_;
  NativeLog& log_;
  uid_t peer_uid_;
  std::shared_ptr<EventsSlot> events_ = std::make_shared<EventsSlot>();

  std::atomic<bool> connected_{false};
  std::atomic<bool> ready_received_{false};
  std::atomic<bool> heartbeat_started_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> reopen_needed_{false};
  std::atomic<int> read_timeouts_{0};

  // Lock order: connect, then exchange, then descriptor, then state.
  std::mutex connect_mutex_;
  std::mutex exchange_mutex_;
  std::mutex fd_mutex_;
  int fd_ = -1;
  std::mutex state_mutex_;
  std::string server_version_;
  std::string window_title_;
  std::string window_class_;
  std::string window_hwnd_;

  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  std::thread heartbeat_;
};

}  // namespace runner::ehr
