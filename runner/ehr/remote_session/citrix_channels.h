#pragma once
// The app's way to the remote-session bridge: the channels
// "com.ovelin/citrix" (focus reads, text, selection, keys, field navigation,
// the link's state) and "com.ovelin/meditech_citrix" (the MEDITECH calls the
// bridge makes inside the session), both on the host side of the main
// engine.
//
// Arguments are read and requests built on the GUI thread as a call
// arrives; the exchange runs on the bridge's one worker, whose bounded queue
// keeps the calls in the order they arrived, and the answer comes back
// through the UI task queue. A call that finds the queue full is answered at
// once (COMM_FAILED on the text channel, false or null on the MEDITECH one).
// The link's events reach the app as onConnectionInfo, onConnectionLost,
// onBridgeDiagnostic (text channel), onMeditechFocusChanged and
// onMeditechConnectionChanged (MEDITECH channel).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runner/ehr/remote_session/citrix_bridge_client.h"
#include "runner/ehr/remote_session/serial_worker.h"
#include "uiruntime/channel/method_channel.h"

namespace uiruntime {
class UiTaskQueue;
}

namespace runner::ehr {

inline constexpr const char* kCitrixChannel = "com.ovelin/citrix";
inline constexpr const char* kCitrixMeditechChannel = "com.ovelin/meditech_citrix";

struct CitrixChannelLinks {
  NativeLog& log;
  uiruntime::UiTaskQueue& ui_tasks;
  std::filesystem::path socket_path = CitrixBridgeClient::DefaultSocketPath();
  CitrixTiming timing = {};
  // The user the bridge must run as; ours when not given.
  std::optional<uid_t> peer_uid = std::nullopt;
};

class CitrixChannels final : public CitrixEvents {
 public:
  CitrixChannels(uiruntime::Messenger& messenger, CitrixChannelLinks links);
  // The queued calls are dropped (unanswered); the running one is woken
  // and ends first.
  ~CitrixChannels() override;
  CitrixChannels(const CitrixChannels&) = delete;
  CitrixChannels& operator=(const CitrixChannels&) = delete;

  CitrixBridgeClient& client() { return client_; }

  void onConnectionInfo(const CitrixLinkInfo& info) override;
  void onConnectionLost() override;
  void onBridgeDiagnostic(const BridgeDiagnostic& diagnostic) override;
  void onMeditechFocus(const MeditechFocusEvent& event) override;
  void onMeditechConnection(const MeditechConnectionEvent& event) override;

 private:
  void handleCitrixCall(uiruntime::MethodCall call, uiruntime::MethodReply reply);
  void handleMeditechCall(uiruntime::MethodCall call, uiruntime::MethodReply reply);
  // Runs `job` on the worker and answers with its result on the GUI thread.
  void runOnWorker(uiruntime::MethodReply reply, std::function<uiruntime::MethodResult()> job);
  // A request answered by RESULT: its ok test, COMM_FAILED without a reply.
  void runResultRequest(uiruntime::MethodReply reply, std::string request);

  NativeLog& log_;
  uiruntime::UiTaskQueue& ui_tasks_;
  CitrixBridgeClient client_;
  std::unique_ptr<uiruntime::MethodChannel> citrix_;
  std::unique_ptr<uiruntime::MethodChannel> meditech_;
  // Last: it goes first, so no job outlives the client.
  SerialWorker worker_;
};

// Creates both channels on the host side of `messenger` (the main window
// keeps them; a new registration replaces the earlier).
std::unique_ptr<CitrixChannels> RegisterCitrixChannels(uiruntime::Messenger& messenger, CitrixChannelLinks links);
// Ends the heartbeat at its next pass; the channels stay.
void RequestCitrixShutdown(CitrixChannels* channels);

}  // namespace runner::ehr
