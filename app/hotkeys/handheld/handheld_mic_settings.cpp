#include "app/hotkeys/handheld/handheld_mic_settings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_service.h"

namespace app {
namespace {

constexpr std::string_view kTag = "HandheldMicSettings";

bool contains(const std::vector<std::size_t>& list, std::size_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string hexId(const std::optional<std::int64_t>& id) {
  if (!id) return "?";
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(*id));
  return text;
}

}  // namespace

HandheldActionList workingListFor(std::string_view label, const HandheldMicButtonConfig& config) {
  HandheldActionList defaults = defaultActionsFor(label);
  if (const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(label)) {
    std::optional<HandheldActionList> stored = config.actionsFor(*family);
    if (stored && stored->size() == defaults.size()) return *stored;
  }
  return defaults;
}

std::vector<std::size_t> handheldMicRowOrder(std::string_view label, std::size_t rowCount) {
  if (classifyHandheldMic(label) == HandheldMicDeviceCategory::speechMike) {
    return {5, 4, 6, 0, 1, 2, 3, 7, 8, 9, 11, 10, 12};
  }
  std::vector<std::size_t> order(rowCount);
  for (std::size_t i = 0; i < rowCount; ++i) order[i] = i;
  return order;
}

std::vector<std::size_t> lockedRowsFor(std::string_view label) {
  const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(label);
  if (!family) return {};
  const std::span<const std::size_t> mouse = mouseButtonIndexes(*family);
  return std::vector<std::size_t>(mouse.begin(), mouse.end());
}

std::vector<std::string> offeredActions(const HandheldActionList& working, const std::vector<std::size_t>& locked,
                                        std::size_t index) {
  const std::string own = index < working.size() ? working[index] : std::string();
  std::vector<std::string> offers;
  for (const HandheldMicActionOption& option : handheldMicActionOptions()) {
    bool heldElsewhere = false;
    if (option.label != own && option.label != kRecordLabel && option.label != kNotAssigned) {
      for (std::size_t other = 0; other < working.size(); ++other) {
        if (other != index && !contains(locked, other) && working[other] == option.label) heldElsewhere = true;
      }
    }
    if (!heldElsewhere) offers.emplace_back(option.label);
  }
  return offers;
}

std::string diagramFor(std::string_view label) {
  if (label == "Nuance PowerMic II" || label == "Nuance PowerMic III") return "assets/powermic3_diagram.png";
  if (label == "Nuance PowerMic IV") return "assets/powermic4_diagram.png";
  return "assets/speechmike_diagram.png";
}

HandheldMicSettings::HandheldMicSettings(Deps deps, std::string label) : deps_(std::move(deps)), label_(std::move(label)) {
  working_ = workingListFor(label_, deps_.config);
  hidListener_ = deps_.hid.listenEvents([this](const HIDButtonEvent& event) { onHidEvent(event); });
  report();
  logSnapshot("initState");
}

HandheldMicSettings::~HandheldMicSettings() {
  *alive_ = false;
  if (hidListener_) deps_.hid.cancelEventsListener(*hidListener_);
}

std::vector<HandheldMicRow> HandheldMicSettings::rows() const {
  const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(label_);
  const std::vector<std::size_t> locked = lockedRowsFor(label_);
  std::vector<HandheldMicRow> out;
  for (const std::size_t index : handheldMicRowOrder(label_, working_.size())) {
    if (index >= working_.size()) continue;
    HandheldMicRow row;
    row.storageIndex = index;
    row.number = static_cast<int>(index) + 1;
    if (family) {
      const std::span<const std::string_view> layout = buttonLayout(*family);
      if (index < layout.size()) row.button = std::string(layout[index]);
    }
    row.action = working_[index];
    row.locked = contains(locked, index);
    row.assigned = row.action != kNotAssigned;
    row.highlighted = highlighted_ == index;
    row.description = std::string(actionDescription(row.action));
    for (const HandheldMicActionOption& option : handheldMicActionOptions()) {
      if (option.label == row.action) row.hasHelpLink = option.hasHelpLink;
    }
    if (!row.locked) row.offers = offeredActions(working_, locked, index);
    const bool offered = std::find(row.offers.begin(), row.offers.end(), row.action) != row.offers.end();
    row.pickerValue = offered ? row.action : std::string(kNotAssigned);
    out.push_back(std::move(row));
  }
  return out;
}

void HandheldMicSettings::report() {
  if (deps_.onPending) deps_.onPending(working_);
  if (deps_.onChanged) deps_.onChanged();
}

void HandheldMicSettings::showLabel(std::string label) {
  label_ = std::move(label);
  highlighted_.reset();
  working_ = workingListFor(label_, deps_.config);
  report();
  logSnapshot("modelChanged");
}

void HandheldMicSettings::configChanged() {
  working_ = workingListFor(label_, deps_.config);
  report();
}

void HandheldMicSettings::setAction(std::size_t storageIndex, std::string action) {
  if (storageIndex >= working_.size()) return;
  working_[storageIndex] = std::move(action);
  report();
}

void HandheldMicSettings::resetToDefaults() {
  working_ = defaultActionsFor(label_);
  report();
}

void HandheldMicSettings::cancel() { configChanged(); }

void HandheldMicSettings::onHidEvent(const HIDButtonEvent& event) {
  if (!event->pressed) return;
  const std::string device = toUtf8(event->device);
  const std::string button = toUtf8(event->button);
  const std::string ids = " vid=0x" + hexId(event->vendorId) + " pid=0x" + hexId(event->productId);
  std::optional<HandheldMicDeviceCategory> family =
      resolveHandheldCategory(device, event->productId, event->vendorId, std::nullopt);
  if (!family) family = buttonStorageMap(device);
  const auto dropped = [&](std::string_view reason) {
    deps_.logging.warning("HID press dropped (" + std::string(reason) + ") button=" + button + " device=" + device + ids,
                          kTag, LogDetails{});
  };
  if (!family) return dropped("no button map");
  const std::optional<std::size_t> index = storageIndexOf(*family, button);
  if (!index) return dropped("buttonName not in map");
  if (*index >= working_.size()) return dropped("storage index out of range");
  const std::string& action = working_[*index];
  if (!hasExecutionMapping(action)) {
    deps_.logging.warning("Assigned action has no execution mapping: action=" + inQuotes(action) + " button=" + button +
                              " device=" + device,
                          kTag, LogDetails{});
  }
  const std::vector<std::size_t> order = handheldMicRowOrder(label_, working_.size());
  const auto position = std::find(order.begin(), order.end(), *index);
  const std::string visualRow =
      position == order.end() ? "n/a" : std::to_string(position - order.begin() + 1);
  deps_.logging.info("HID press \u2192 highlight: button=" + button + " device=" + device + ids +
                         " storageIndex=" + std::to_string(*index) + " diagramLabel=" + std::to_string(*index + 1) +
                         " visualRow=" + visualRow + " action=" + inQuotes(action) +
                         " locked=" + (contains(lockedRowsFor(label_), *index) ? "true" : "false") +
                         " hidEventId=" + toUtf8(event->hidEventId) + " source=" + toUtf8(event->source) +
                         " reportSignature=" + toUtf8(event->reportSignature),
                     kTag);
  highlighted_ = *index;
  const std::uint64_t timer = ++highlightTimer_;
  auto alive = alive_;
  deps_.scheduler.after(kHighlightFor, [this, alive, timer] {
    if (!*alive || timer != highlightTimer_) return;
    highlighted_.reset();
    if (deps_.onChanged) deps_.onChanged();
  });
  if (deps_.onChanged) deps_.onChanged();
}

void HandheldMicSettings::logSnapshot(std::string_view reason) {
  const std::optional<HandheldMicDeviceCategory> family = classifyHandheldMic(label_);
  const std::vector<std::size_t> locked = lockedRowsFor(label_);
  const std::vector<std::size_t> order = handheldMicRowOrder(label_, working_.size());
  std::string line = "Settings layout snapshot (" + std::string(reason) + ") model=" + inQuotes(label_) +
                     " rowCount=" + std::to_string(working_.size());
  int visual = 0;
  for (const std::size_t index : order) {
    ++visual;
    std::string button = "?";
    if (family && index < buttonLayout(*family).size()) button = std::string(buttonLayout(*family)[index]);
    const std::string action = index < working_.size() ? inQuotes(working_[index]) : "?";
    line += "\n  row" + std::to_string(visual) + ": diagramLabel=" + std::to_string(index + 1) +
            " storageIndex=" + std::to_string(index) + " button=" + button + " action=" + action +
            " locked=" + (contains(locked, index) ? "true" : "false");
  }
  deps_.logging.info(line, kTag);
}

}  // namespace app
