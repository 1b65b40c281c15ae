/*
 * Runs the builder as soon as a snackbar is shown, so its text can be read at once; removing a
 * snackbar leaves its text kept.
 */
#pragma once
// A snackbar presenter that keeps "title | message" of every snackbar shown.
#include <string>
#include <vector>

#include "app/shell/controls/app_snackbar.h"

namespace app::test {

class KeptToasts final : public ToastPresenter {
 public:
  ToastItem show(ToastAlignment, std::chrono::milliseconds,
                 std::function<SnackbarContent(const ToastItem&)> build) override {
    const ToastItem item{++next_};
    const SnackbarContent content = build(item);
    // Without a message the title stands alone, with no separator.
    shown.push_back(content.title + (content.message ? " | " + *content.message : std::string()));
    return item;
  }
  bool remove(ToastAlignment, const ToastItem&) override { return true; }
  std::vector<std::string> shown;

 private:
  std::uint64_t next_ = 0;
};

}  // namespace app::test
