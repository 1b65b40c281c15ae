#include "app/targets/citrix/diag_frame_buffer.h"

#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/system_check/system_check_report.h"

namespace app {

DiagFrameBuffer::~DiagFrameBuffer() {
  if (listener_ != 0) channel_.cancelBridgeDiagnostics(listener_);
}

void DiagFrameBuffer::beginCapture() {
  frames_.clear();
  capturing_ = true;
  if (listener_ != 0) channel_.cancelBridgeDiagnostics(listener_);
  listener_ = channel_.listenBridgeDiagnostics([this](const uiruntime::ChannelMap& frame) { add(frame); });
}

void DiagFrameBuffer::add(const uiruntime::ChannelMap& frame) {
  if (!capturing_) return;
  frames_.push_back(diagFrameOf(&frame));
  while (frames_.size() > kCapacity) frames_.erase(frames_.begin());
}

}  // namespace app
