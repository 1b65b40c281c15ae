#pragma once
// A scripted editor restore: remember answers what the test set (and keeps
// the window it was given), the current test answers its flag, and each
// restore either answers the scripted outcome at once or is held until the
// test finishes it, on the test's thread.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/scratchpad/editor_restore.h"

namespace runner::text_automation::testing {

class FakeEditorRestore final : public scratchpad::ScratchpadEditorRestore {
 public:
  // Scripted answers.
  bool remember_answer = true;
  bool current = true;
  std::optional<bool> restore_answer = true;  // nullopt: held until finishRestore

  bool RememberScratchpadEditorWindow(std::optional<WindowId> foreground) override {
    std::lock_guard lock(mutex_);
    remembered_windows.push_back(foreground);
    ++saved_.generation;
    saved_.window = remember_answer && foreground ? *foreground : 0;
    return saved_.window != 0;
  }
  scratchpad::RememberedEditor rememberedEditor() const override {
    std::lock_guard lock(mutex_);
    return saved_;
  }
  void setRemembered(scratchpad::RememberedEditor editor) {
    std::lock_guard lock(mutex_);
    saved_ = std::move(editor);
  }
  bool IsRememberedEditorCurrent() override { return current; }
  void RestoreEditor(std::string source, std::function<void(bool)> completion) override {
    std::unique_lock lock(mutex_);
    sources.push_back(source);
    if (!restore_answer) {
      held_.push_back(std::move(completion));
      return;
    }
    const bool answer = *restore_answer;
    lock.unlock();
    completion(answer);
  }
  // Answers the oldest held restore; false when none is held.
  bool finishRestore(bool outcome) {
    std::unique_lock lock(mutex_);
    if (held_.empty()) return false;
    auto completion = std::move(held_.front());
    held_.erase(held_.begin());
    lock.unlock();
    completion(outcome);
    return true;
  }

  std::vector<std::optional<WindowId>> remembered_windows;
  std::vector<std::string> sources;

 private:
  mutable std::mutex mutex_;
  scratchpad::RememberedEditor saved_;
  std::vector<std::function<void(bool)>> held_;
};

}  // namespace runner::text_automation::testing
