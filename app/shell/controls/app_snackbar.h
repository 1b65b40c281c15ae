#pragma once
// The app's snackbars: short notifications at the top centre of the main
// window, each an alert banner, held by a toast presenter (one queue per
// alignment; every snackbar uses the top centre). Presenting never throws
// to the caller: a failure is a warning with the tag "AppSnackbar".
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/store/enums/shell_enums.h"

namespace app {

class LoggingService;

enum class ToastAlignment { topCenter };

// What a snackbar's alert banner shows and does.
struct SnackbarContent {
  AlertType type = AlertType::info;
  std::string title;
  std::optional<std::string> message;
  std::optional<std::string> actionLabel;
  // Set only when the caller gave an action; it dismisses first.
  std::function<void()> onAction;
  std::function<void()> onClose;
  // The action sits under the texts.
  bool actionBelow = false;
};

// One notification handed to the presenter.
struct ToastItem {
  std::uint64_t id = 0;
};

class ToastPresenter {
 public:
  virtual ~ToastPresenter() = default;
  // Shows a notification for `displayTime`, its content built by `build`
  // from the new item.
  virtual ToastItem show(ToastAlignment alignment, std::chrono::milliseconds displayTime,
                         std::function<SnackbarContent(const ToastItem&)> build) = 0;
  // Removes the item from the alignment's queue; false when that queue does
  // not exist or the item is gone.
  virtual bool remove(ToastAlignment alignment, const ToastItem& item) = 0;
};

class AppSnackbar {
 public:
  static constexpr std::chrono::milliseconds kDefaultDisplayTime{3000};

  AppSnackbar(ToastPresenter& presenter, LoggingService& log) : presenter_(presenter), log_(log) {}

  void show(const std::string& title, std::optional<std::string> message, AlertType type,
            std::chrono::milliseconds displayTime = kDefaultDisplayTime,
            std::optional<std::string> actionLabel = std::nullopt, std::function<void()> onAction = {});
  void showError(const std::string& title, std::optional<std::string> message = std::nullopt,
                 std::chrono::milliseconds displayTime = kDefaultDisplayTime);
  void showSuccess(const std::string& title, std::optional<std::string> message = std::nullopt);

  // The banner of one item.
  SnackbarContent contentBuilder(const ToastItem& item, AlertType type, const std::string& title,
                                 const std::optional<std::string>& message,
                                 const std::optional<std::string>& actionLabel, std::function<void()> onAction);
  void dismissToast(const ToastItem& item);

 private:
  ToastPresenter& presenter_;
  LoggingService& log_;
};

}  // namespace app
