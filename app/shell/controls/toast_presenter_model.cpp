#include "app/shell/controls/toast_presenter_model.h"

#include <QVariantMap>

namespace app {

ToastItem ToastPresenterModel::show(ToastAlignment, std::chrono::milliseconds displayTime,
                                    std::function<SnackbarContent(const ToastItem&)> build) {
  const ToastItem item{++next_};
  shown_.push_back({item, build(item)});
  std::weak_ptr<bool> alive = alive_;
  scheduler_.after(displayTime, [this, alive, item] {
    if (alive.lock()) remove(ToastAlignment::topCenter, item);
  });
  emit toastsChanged();
  return item;
}

bool ToastPresenterModel::remove(ToastAlignment, const ToastItem& item) {
  for (auto it = shown_.begin(); it != shown_.end(); ++it) {
    if (it->item.id == item.id) {
      shown_.erase(it);
      emit toastsChanged();
      return true;
    }
  }
  return false;
}

const ToastPresenterModel::Shown* ToastPresenterModel::find(std::uint64_t id) const {
  for (const auto& shown : shown_) {
    if (shown.item.id == id) return &shown;
  }
  return nullptr;
}

QVariantList ToastPresenterModel::toasts() const {
  QVariantList out;
  for (const auto& [item, content] : shown_) {
    QVariantMap map;
    map["id"] = static_cast<int>(item.id);
    map["type"] = QString::fromUtf8(memberName(content.type).data(), static_cast<int>(memberName(content.type).size()));
    map["title"] = QString::fromStdString(content.title);
    map["message"] = QString::fromStdString(content.message.value_or(""));
    map["actionLabel"] =
        content.onAction && content.actionLabel ? QString::fromStdString(*content.actionLabel) : QString();
    out.push_back(map);
  }
  return out;
}

void ToastPresenterModel::close(int id) {
  if (const Shown* shown = find(static_cast<std::uint64_t>(id)); shown != nullptr && shown->content.onClose) {
    auto onClose = shown->content.onClose;
    onClose();
  }
}

void ToastPresenterModel::triggerAction(int id) {
  if (const Shown* shown = find(static_cast<std::uint64_t>(id)); shown != nullptr && shown->content.onAction) {
    auto onAction = shown->content.onAction;
    onAction();
  }
}

}  // namespace app
