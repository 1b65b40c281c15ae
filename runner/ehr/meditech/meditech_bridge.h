#pragma once
// The desktop side of "com.ovelin/meditech": the app's MEDITECH target
// reaches fields in the browser through it. The bridge owns the extension
// server (MeditechWs) and answers each channel call through it. Every call
// that waits for the browser waits on a thread of its own, so a search over
// silent tabs holds up no write; the calls to the driving tab are begun on
// the UI thread as they arrive, so they leave in that order (two writes
// never land reversed), and written from their own threads. Answers are given on the UI thread. The
// server's events become calls of the app's methods on the same channel
// ("onMeditechFocusChanged", "onMeditechConnectionChanged",
// "onMeditechSpeechApiUnavailable", "onMeditechFieldNavigation",
// "onMeditechExtensionDiag").
//
// Channel methods: meditechIsConnected and meditechServerState (answered at
// once), meditechInitialize, meditechFindFocusedControl,
// meditechGetCurrentControl, then, with a map argument,
// meditechSetFieldNavigationIntercept, meditechRead, meditechGetRange,
// meditechSetRange, meditechWrite. Failures of the browser side answer
// "meditech_error" with the server's error text. meditechServerState tells
// the system check what keeps the extension out: {"listening": bool,
// "port": int, "portHeldBy": "" | "another_program" | "another_user",
// "portHolderUid": int (another user's), "extensionOrigins": int (how many
// are configured)}. The native log gets method names and lengths, never note
// text.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "runner/ehr/meditech/meditech_ws.h"
#include "uiruntime/channel/method_channel.h"

class QJsonObject;

namespace uiruntime {
class UiTaskQueue;
}

namespace runner {
class NativeLog;
}

namespace runner::ehr::meditech {

inline constexpr const char* kMeditechChannel = "com.ovelin/meditech";

// The host settings (secrets.json beside the program): "MEDITECH_WS_PORT"
// (a number from 0 to 65535, 0 asking the system for a free port as the
// tests do; 49285 otherwise) and
// "MEDITECH_EXTENSION_ORIGINS" (a string or a list of strings: the
// extension's origins, e.g. "chrome-extension://<id>"; none by default, so
// that nothing connects until the installation names its extension, which
// the bridge logs once at its start).
MeditechWsSettings MeditechSettingsFrom(const QJsonObject& host_settings);

struct MeditechTimeouts {
  std::chrono::milliseconds call{5000};
  std::chrono::milliseconds search_per_tab{3000};
};

class MeditechBridge {
 public:
  struct Links {
    NativeLog& log;
    uiruntime::UiTaskQueue& tasks;
  };
  // GUI thread. Makes the channel on the host side of `messenger` and
  // starts the server.
  MeditechBridge(uiruntime::Messenger& messenger, MeditechWsSettings settings, Links links,
                 MeditechTimeouts timeouts = {});
  // Shutdown.
  ~MeditechBridge();
  MeditechBridge(const MeditechBridge&) = delete;
  MeditechBridge& operator=(const MeditechBridge&) = delete;

  // Stops the server (waiting calls end with "stopped"), waits for the
  // call threads, which end at once then, and releases the channel; calls
  // not answered yet get no answer. Once.
  void Shutdown();

 private:
  struct CallThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void HandleCall(uiruntime::MethodCall call, uiruntime::MethodReply reply);
  // Runs `work` on a thread of its own and answers `reply` with its result
  // on the UI thread (a thrown exception answers "meditech_error").
  void RunAsync(uiruntime::MethodReply reply, std::function<uiruntime::MethodResult()> work);
  // A call to the driving tab: sent now, its result awaited on a thread of
  // its own and turned into the answer by `answer`.
  void CallDrivingTab(uiruntime::MethodReply reply, const std::string& method, const std::string& args_json,
                      std::function<uiruntime::MethodResult(const std::string& result)> answer);
  void JoinFinishedCalls();
  uiruntime::ChannelValue ServerState() const;
  void Relay(const char* method, uiruntime::ChannelMap arguments);

  Links links_;
  MeditechTimeouts timeouts_;
  std::shared_ptr<MeditechWs> server_;
  std::unique_ptr<uiruntime::MethodChannel> channel_;
  // Tasks posted by the worker and the server's threads reach the bridge
  // only while this lives.
  std::shared_ptr<MeditechBridge*> alive_;
  // What the other threads copy: never changed after the constructor.
  const std::weak_ptr<MeditechBridge*> weak_alive_;
  std::size_t extension_origins_ = 0;
  // UI thread only: the replies of the calls handed to threads, and the
  // threads not yet joined.
  std::map<std::uint64_t, uiruntime::MethodReply> replies_;
  std::uint64_t next_reply_ = 1;
  std::vector<CallThread> calls_;
};

namespace meditech_bridge {

// The main window's bridge: made (replacing an earlier one) with the host
// settings, released by Shutdown.
void Register(uiruntime::Messenger& messenger, const QJsonObject& host_settings, NativeLog& log,
              uiruntime::UiTaskQueue& tasks);
void Shutdown();

}  // namespace meditech_bridge

}  // namespace runner::ehr::meditech
