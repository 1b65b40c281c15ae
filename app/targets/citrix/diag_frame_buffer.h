#pragma once
// The system check's buffer of the remote bridge's diagnostic frames: while
// capturing, every frame the remote-session channel streams is kept, the
// latest 20 of them.
#include <cstddef>
#include <vector>

#include "app/store/records/system_check_records.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class CitrixChannel;

class DiagFrameBuffer {
 public:
  static constexpr std::size_t kCapacity = 20;

  explicit DiagFrameBuffer(CitrixChannel& channel) : channel_(channel) {}
  ~DiagFrameBuffer();
  DiagFrameBuffer(const DiagFrameBuffer&) = delete;
  DiagFrameBuffer& operator=(const DiagFrameBuffer&) = delete;

  // Empties the buffer and listens to the frames from now on.
  void beginCapture();
  // The frames stay for the report.
  void stopCapture() { capturing_ = false; }
  bool capturing() const { return capturing_; }
  List<DiagnosticDiagFrame> frames() const { return List<DiagnosticDiagFrame>(std::vector(frames_)); }

  // One frame: kept while capturing, the oldest dropped beyond 20.
  void add(const uiruntime::ChannelMap& frame);

 private:
  CitrixChannel& channel_;
  bool capturing_ = false;
  std::vector<DiagnosticDiagFrame> frames_;
  uiruntime::ListenerId listener_ = 0;
};

}  // namespace app
