#pragma once
// The button rows of the handheld-microphone customisation screen
// (HandheldMicSettings, log tag "HandheldMicSettings"): the shown model's
// working list of actions, its rows in diagram order with the locked click
// buttons, the actions each row offers, and the row of the button last
// pressed on the microphone, highlighted for 3 s. Edits stay here until
// the screen saves; every change of the working list is reported to the
// screen as its pending list.
//
// UI thread only. The highlight's timer runs on the injected scheduler.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/hotkeys/handheld/handheld_mic_catalog.h"
#include "app/store/records/hotkey_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class HandheldMicButtonConfig;
class HIDService;
class LoggingService;
class Scheduler;

// The stored list of the label's family when it fits the label's defaults,
// else a copy of those defaults.
HandheldActionList workingListFor(std::string_view label, const HandheldMicButtonConfig& config);
// Storage indexes in the order the rows are shown.
std::vector<std::size_t> handheldMicRowOrder(std::string_view label, std::size_t rowCount);
std::vector<std::size_t> lockedRowsFor(std::string_view label);
// The actions row `index` offers: every option except those other unlocked
// rows hold ("Record" and "Not Assigned" never count as held); the row's
// own action is always among them.
std::vector<std::string> offeredActions(const HandheldActionList& working, const std::vector<std::size_t>& locked,
                                        std::size_t index);
std::string diagramFor(std::string_view label);

struct HandheldMicRow {
  std::size_t storageIndex = 0;
  // Storage index + 1, as the diagram prints it.
  int number = 0;
  std::string button;
  std::string action;
  // The picker's value: the action when it is offered, else "Not Assigned".
  std::string pickerValue;
  std::string description;
  bool hasHelpLink = false;
  bool locked = false;
  bool assigned = false;
  bool highlighted = false;
  std::vector<std::string> offers;
};

class HandheldMicSettings {
 public:
  static constexpr std::chrono::milliseconds kHighlightFor{3000};

  struct Deps {
    const HandheldMicButtonConfig& config;
    HIDService& hid;
    Scheduler& scheduler;
    LoggingService& logging;
    // The working list after every change.
    std::function<void(const HandheldActionList&)> onPending;
    // Anything shown changed.
    std::function<void()> onChanged;
  };

  HandheldMicSettings(Deps deps, std::string label);
  ~HandheldMicSettings();
  HandheldMicSettings(const HandheldMicSettings&) = delete;
  HandheldMicSettings& operator=(const HandheldMicSettings&) = delete;

  const std::string& label() const { return label_; }
  const HandheldActionList& working() const { return working_; }
  std::optional<std::size_t> highlighted() const { return highlighted_; }
  std::vector<HandheldMicRow> rows() const;

  // Another model: its working list, reported, with the snapshot.
  void showLabel(std::string label);
  // The stored configuration changed for the same model: no snapshot.
  void configChanged();
  void setAction(std::size_t storageIndex, std::string action);
  void resetToDefaults();
  // Back to the stored list (or the defaults).
  void cancel();
  void onHidEvent(const HIDButtonEvent& event);

 private:
  void report();
  void logSnapshot(std::string_view reason);

  Deps deps_;
  std::string label_;
  HandheldActionList working_;
  std::optional<std::size_t> highlighted_;
  std::uint64_t highlightTimer_ = 0;
  std::optional<uiruntime::ListenerId> hidListener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
