#include "runner/text_automation/reads/selection_read.h"

#include <pthread.h>

#include <map>
#include <vector>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_bus_reader.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

bool ReadSelectionFromText(Accessibility& accessibility, const Element& focused, SelectionInfo& info) {
  info = SelectionInfo{};
  const std::optional<FieldDocument> field = ReadFieldDocument(accessibility, focused);
  if (!field) return false;
  info.document_text = field->document.text();
  if (!field->selection) return false;
  const std::u32string& characters = field->document.characters();
  info.selection_start = field->selection->start;
  info.selection_end = field->selection->end;
  info.selected_text = base::u32_to_utf8(std::u32string_view(characters).substr(
      static_cast<std::size_t>(info.selection_start),
      static_cast<std::size_t>(info.selection_end - info.selection_start)));
  info.valid = true;
  return true;
}

SelectionInfo ReadFocusedSelectionInfo(Accessibility& accessibility, DesktopWindows& windows, NativeLog& log,
                                       std::map<int, std::vector<Element>>& applications) {
  SelectionInfo info;
  const Element focused = FindFocusedElement(FocusSearch{accessibility, windows, log, applications},
                                             windows.activeWindow());
  if (focused) ReadSelectionFromText(accessibility, focused, info);
  return info;
}

namespace {

class BusSelectionReader final : public SelectionReader {
 public:
  BusSelectionReader(DesktopWindows& windows, NativeLog& log)
      : windows_(windows), log_(log), connection_(kAccessibilityCallBound) {}

  void begin() override { connection_.resume(); }
  SelectionInfo read() override {
    if (!connection_.connect()) return {};
    AtspiBusAccessibility accessibility(connection_);
    return ReadFocusedSelectionInfo(accessibility, windows_, log_, applications_);
  }
  void interrupt() override { connection_.cancel(); }

 private:
  DesktopWindows& windows_;
  NativeLog& log_;
  AtspiBusConnection connection_;
  // What the automation thread remembers of them is its own: the worker
  // keeps the applications it found, by process, on its own thread (their
  // bus addresses outlive a connection made again).
  std::map<int, std::vector<Element>> applications_;
};

}  // namespace

std::unique_ptr<SelectionReader> MakeBusSelectionReader(DesktopWindows& windows, NativeLog& log) {
  return std::make_unique<BusSelectionReader>(windows, log);
}

SelectionReadWorker::SelectionReadWorker(std::unique_ptr<SelectionReader> reader, NativeLog& log)
    : reader_(std::move(reader)), log_(log) {}

SelectionReadWorker::~SelectionReadWorker() { stop(); }

SelectionInfo SelectionReadWorker::read(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lifecycle(lifecycle_);
    if (!started_.load()) {
      stop_.store(false);
      thread_ = std::thread([this] { run(); });
      started_.store(true);
    }
  }
  const std::uint64_t request = generation_.fetch_add(1) + 1;
  std::promise<SelectionInfo> promise;
  std::future<SelectionInfo> answer = promise.get_future();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{std::move(promise), request});
  }
  wake_.notify_one();
  if (answer.wait_for(timeout) == std::future_status::ready) {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      // Dropped by a stop.
      return {};
    }
  }
  generation_.fetch_add(1);
  log_.NativeLogPrintf("[UIAutomation] Selection read worker timeout after %lu ms",
                       static_cast<unsigned long>(timeout.count()));
  return {};
}

void SelectionReadWorker::stop() {
  std::lock_guard lifecycle(lifecycle_);
  if (!started_.load()) return;
  stop_.store(true);
  reader_->interrupt();
  {
    std::lock_guard lock(mutex_);
  }
  wake_.notify_all();
  thread_.join();
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
  }
  started_.store(false);
}

std::size_t SelectionReadWorker::queuedRequests() {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void SelectionReadWorker::run() {
  pthread_setname_np(pthread_self(), "selection-read");
  reader_->begin();
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !tasks_.empty() || stop_.load(); });
      if (stop_.load()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A request that a newer one followed, or whose caller gave up, reads
    // nothing.
    task.promise.set_value(generation_.load() == task.request ? reader_->read() : SelectionInfo{});
  }
}

SelectionInfo GetSelectionInfoViaUiaWorker(AutomationContext& context, std::chrono::milliseconds timeout) {
  if (context.selection_reads == nullptr) return {};
  return context.selection_reads->read(timeout);
}

}  // namespace runner::text_automation
