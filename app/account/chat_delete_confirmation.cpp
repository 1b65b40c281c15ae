#include "app/account/chat_delete_confirmation.h"

#include <utility>

namespace app {

QCoro::Task<> confirmChatDelete(ConfirmDialog dialog, std::function<void()> onDelete) {
  const ConfirmDialogTexts texts{kDeleteChatTitle, kDeleteChatText, kDeleteChatCancel, kDeleteChatConfirm};
  const std::optional<bool> result = co_await dialog(texts);
  if (result == true && onDelete) onDelete();
}

}  // namespace app
