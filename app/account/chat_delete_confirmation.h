#pragma once
// The confirmation before an assistant chat is deleted: the chat goes only
// when the dialog's result is exactly true; "Cancel" and a dismissal by the
// barrier keep it.
#include <functional>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

namespace app {

inline constexpr std::string_view kDeleteChatTitle = "Delete chat?";
inline constexpr std::string_view kDeleteChatText = "This conversation will be permanently deleted.";
inline constexpr std::string_view kDeleteChatCancel = "Cancel";
inline constexpr std::string_view kDeleteChatConfirm = "Delete";

struct ConfirmDialogTexts {
  std::string_view title;
  std::string_view text;
  std::string_view cancelLabel;
  std::string_view confirmLabel;
};

// Shows a modal dialog; its result, none when it was dismissed.
using ConfirmDialog = std::function<QCoro::Task<std::optional<bool>>(ConfirmDialogTexts)>;

QCoro::Task<> confirmChatDelete(ConfirmDialog dialog, std::function<void()> onDelete);

}  // namespace app
