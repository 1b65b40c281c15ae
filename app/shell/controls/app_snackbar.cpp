#include "app/shell/controls/app_snackbar.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {

void AppSnackbar::show(const std::string& title, std::optional<std::string> message, AlertType type,
                       std::chrono::milliseconds displayTime, std::optional<std::string> actionLabel,
                       std::function<void()> onAction) {
  try {
    presenter_.show(ToastAlignment::topCenter, displayTime,
                    [this, type, title, message = std::move(message), actionLabel = std::move(actionLabel),
                     onAction = std::move(onAction)](const ToastItem& item) {
                      return contentBuilder(item, type, title, message, actionLabel, onAction);
                    });
  } catch (...) {
    LogDetails details;
    details.error = std::current_exception();
    log_.warning("Failed to show snackbar (type=" + textForm(type) + ", title=\"" + title + "\")", "AppSnackbar",
                 std::move(details));
  }
}

void AppSnackbar::showError(const std::string& title, std::optional<std::string> message,
                            std::chrono::milliseconds displayTime) {
  show(title, std::move(message), AlertType::danger, displayTime);
}

void AppSnackbar::showSuccess(const std::string& title, std::optional<std::string> message) {
  show(title, std::move(message), AlertType::success);
}

SnackbarContent AppSnackbar::contentBuilder(const ToastItem& item, AlertType type, const std::string& title,
                                            const std::optional<std::string>& message,
                                            const std::optional<std::string>& actionLabel,
                                            std::function<void()> onAction) {
  SnackbarContent content;
  content.type = type;
  content.title = title;
  content.message = message;
  content.actionLabel = actionLabel;
  content.onClose = [this, item] { dismissToast(item); };
  if (onAction) {
    content.onAction = [this, item, onAction = std::move(onAction)] {
      dismissToast(item);
      onAction();
    };
  }
  return content;
}

void AppSnackbar::dismissToast(const ToastItem& item) { presenter_.remove(ToastAlignment::topCenter, item); }

}  // namespace app
