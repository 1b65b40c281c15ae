#pragma once
// The overlay engine's state: what the pill and the pad show, changed by
// the desktop program's relayed calls (OverlayControlHandler) and read by
// the screens. Every operation notifies the listeners only when it changed
// a field, unless it says otherwise. The learn notice, the rate nudge and
// the requests to the desktop program are not here yet.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/time/scheduler.h"
#include "app/overlay/view/overlay_message_line.h"
#include "app/overlay/view/pill_models.h"
#include "app/store/enums/overlay_enums.h"
#include "app/store/records/overlay_records.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

enum class OverlayRecordingDisplay { sliver, recording };

inline constexpr std::string_view kScratchpadHeader = "Scratchpad";
inline constexpr std::string_view kNoFieldNoticeKey = "ovelin_dareduziv_scratchpad_no_field_notice_v1";
inline constexpr std::string_view kResizeHintKey = "ovelin_dareduziv_scratchpad_resize_hint_v2";

class OverlayStateService {
 public:
  OverlayStateService(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now);
  OverlayStateService(const OverlayStateService&) = delete;
  OverlayStateService& operator=(const OverlayStateService&) = delete;

  void listen(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Wakes the listeners whether or not anything changed.
  void notify();

  void showRecording();
  void showSliver();
  void setProcessing(bool processing);
  void setProcessingLabel(std::optional<std::string> label);
  void setTransferring(bool transferring);
  void showError(const std::optional<std::string>& message);
  void showWarning(const std::optional<std::string>& message, bool plainTextTransferAvailable);
  void setScratchpadTip(const std::optional<std::string>& message);
  void setOutage(std::optional<OverlayOutageNotice> notice);
  // Kept only when it moves by more than 0.01.
  void setAmplitude(double amplitude);
  void applyTranscriptUpdate(const uiruntime::ChannelValue& arguments);
  void applyFlowState(const uiruntime::ChannelValue& arguments);
  void setDefaultWidth(double width);
  void setAppearance(ScratchpadAppearance appearance);
  void setOnFastPillReturn(std::function<void()> hook) { fastPillReturn_ = std::move(hook); }

  OverlayView view() const {
    return headerLabel_ == kScratchpadHeader ? OverlayView::scratchpad : OverlayView::pill;
  }
  OverlayRecordingDisplay recordingDisplay() const { return display_; }
  bool processing() const { return processing_; }
  const std::optional<std::string>& processingLabel() const { return processingLabel_; }
  bool transferring() const { return transferring_; }
  const std::optional<std::string>& error() const { return error_.visible(); }
  const std::optional<std::string>& warning() const { return warning_.visible(); }
  bool plainTextTransferOffered() const { return plainTextOffer_; }
  const std::optional<std::string>& scratchpadTip() const { return tip_; }
  const std::optional<OverlayOutageNotice>& outage() const { return outage_; }
  double amplitude() const { return amplitude_; }
  // Code points, as the module's text counts.
  const std::u32string& transcript() const { return transcript_; }
  const std::vector<std::pair<std::int64_t, std::int64_t>>& macroRanges() const { return macroRanges_; }
  std::optional<std::pair<std::int64_t, std::int64_t>> selection() const { return selection_; }
  std::optional<std::int64_t> bufferRevision() const { return revision_; }
  const std::optional<std::vector<std::int64_t>>& styledText() const { return styles_; }
  FlowOverlayState flowState() const { return flow_; }
  const std::optional<std::string>& headerLabel() const { return headerLabel_; }
  bool ehrScratchpad() const { return ehrScratchpad_; }
  const std::set<std::string, std::less<>>& seenNotices() const { return seen_; }
  bool padFlowActive() const { return padFlowActive_; }
  FlowOverlayState padFlowState() const { return padFlowState_; }
  const std::u32string& padFlowText() const { return padFlowText_; }
  const std::string& padFlowHeader() const { return padFlowHeader_; }
  std::optional<double> defaultWidth() const { return defaultWidth_; }
  ScratchpadAppearance appearance() const { return appearance_; }

 private:
  void changed();
  void setHeaderLabel(std::optional<std::string> label);
  void clearPadFlow();
  void clearTranscript();

  std::vector<std::function<void()>> listeners_;
  std::function<void()> fastPillReturn_;
  OverlayRecordingDisplay display_ = OverlayRecordingDisplay::sliver;
  bool processing_ = false;
  std::optional<std::string> processingLabel_;
  bool transferring_ = false;
  OverlayMessageLine error_;
  OverlayMessageLine warning_;
  bool plainTextOffer_ = false;
  std::optional<std::string> tip_;
  std::optional<OverlayOutageNotice> outage_;
  double amplitude_ = 0.0;
  std::u32string transcript_;
  std::vector<std::pair<std::int64_t, std::int64_t>> macroRanges_;
  std::optional<std::pair<std::int64_t, std::int64_t>> selection_;
  std::optional<std::int64_t> revision_;
  std::optional<std::vector<std::int64_t>> styles_;
  FlowOverlayState flow_ = FlowOverlayState::inactive;
  std::optional<std::string> headerLabel_;
  bool ehrScratchpad_ = false;
  std::set<std::string, std::less<>> seen_;
  bool padFlowActive_ = false;
  FlowOverlayState padFlowState_ = FlowOverlayState::inactive;
  std::u32string padFlowText_;
  std::string padFlowHeader_ = "Flow";
  std::optional<double> defaultWidth_;
  ScratchpadAppearance appearance_ = ScratchpadAppearance::solid;
};

}  // namespace app
