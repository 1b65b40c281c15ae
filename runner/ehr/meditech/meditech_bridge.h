#pragma once
// The desktop side of "com.ovelin/meditech": the app's MEDITECH target
// reaches fields in the browser through it. The bridge owns the extension
// server (MeditechWs) and answers each channel call through it. Calls that
// wait for the browser run on the bridge's one worker thread, in the order
// they arrived (two writes never land reversed), from a bounded queue; their
// answers are given on the UI thread. The server's events become calls of
// the app's methods on the same channel ("onMeditechFocusChanged",
// "onMeditechConnectionChanged", "onMeditechSpeechApiUnavailable",
// "onMeditechFieldNavigation", "onMeditechExtensionDiag").
//
// Channel methods: meditechIsConnected (answered at once), meditechInitialize,
// meditechFindFocusedControl, meditechGetCurrentControl, then, with a map
// argument, meditechSetFieldNavigationIntercept, meditechRead,
// meditechGetRange, meditechSetRange, meditechWrite. Failures of the browser
// side answer "meditech_error" with the server's error text; a full queue
// answers "meditech_error" "busy". The native log gets method names and
// lengths, never note text.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
// that nothing connects until the installation names its extension).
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
  // Calls waiting in the queue beyond this are refused with "busy".
  static constexpr std::size_t kMaxQueuedCalls = 64;

  // GUI thread. Makes the channel on the host side of `messenger` and
  // starts the server.
  MeditechBridge(uiruntime::Messenger& messenger, MeditechWsSettings settings, Links links,
                 MeditechTimeouts timeouts = {});
  // Shutdown.
  ~MeditechBridge();
  MeditechBridge(const MeditechBridge&) = delete;
  MeditechBridge& operator=(const MeditechBridge&) = delete;

  // Stops the server (waiting calls end with "stopped"), ends the worker
  // and releases the channel; calls not answered yet get no answer. Once.
  void Shutdown();

 private:
  struct Job {
    std::uint64_t reply;
    std::function<uiruntime::MethodResult(MeditechWs&)> work;
  };

  void HandleCall(uiruntime::MethodCall call, uiruntime::MethodReply reply);
  void Queue(uiruntime::MethodReply reply, std::function<uiruntime::MethodResult(MeditechWs&)> work);
  void RunWorker();
  void RunJob(Job job);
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
  // UI thread only: the replies of the calls handed to the worker.
  std::map<std::uint64_t, uiruntime::MethodReply> replies_;
  std::uint64_t next_reply_ = 1;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

namespace meditech_bridge {

// The main window's bridge: made (replacing an earlier one) with the host
// settings, released by Shutdown.
void Register(uiruntime::Messenger& messenger, const QJsonObject& host_settings, NativeLog& log,
              uiruntime::UiTaskQueue& tasks);
void Shutdown();

}  // namespace meditech_bridge

}  // namespace runner::ehr::meditech
