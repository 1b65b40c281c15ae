#pragma once
// The check the write methods make after typing or pasting: the focused
// field's document and selection read again. A busy program can hold a read
// for a long time, so the read is made on a worker thread of its own, over
// a bus connection of its own, and the caller waits for it at most the time
// it gives (80 ms for every caller): a read that overruns answers an empty
// record, its late result is thrown away, and a request whose caller gave
// up before its turn came never reads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/desktop_windows.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

struct AutomationContext;

struct SelectionInfo {
  bool valid = false;
  std::string document_text;  // UTF-8
  std::string selected_text;  // UTF-8
  int selection_start = 0;
  int selection_end = 0;
  bool operator==(const SelectionInfo&) const = default;
};

inline constexpr std::chrono::milliseconds kSelectionReadBound{80};
// The bound of every other call.
inline constexpr std::chrono::milliseconds kAccessibilityCallBound{1000};

// The document and selection of `focused`; valid when a selection or caret
// was found.
bool ReadSelectionFromText(Accessibility& accessibility, const Element& focused, SelectionInfo& info);
// Of the element focused in the active window, through `accessibility`
// alone (no state of the automation thread is touched); `applications` are
// the accessible applications known of each process, the reader's own
// (looked up and kept there when missing, looked up again when the focus is
// not among them).
SelectionInfo ReadFocusedSelectionInfo(Accessibility& accessibility, DesktopWindows& windows, NativeLog& log,
                                       std::map<int, std::vector<Element>>& applications);

// Where the write checks' reads are made.
class SelectionReads {
 public:
  virtual ~SelectionReads() = default;
  // The focused field's selection, waited for at most `timeout`.
  virtual SelectionInfo read(std::chrono::milliseconds timeout) = 0;
};

// What the worker reads with; its calls run on the worker thread except
// interrupt().
class SelectionReader {
 public:
  virtual ~SelectionReader() = default;
  // A new worker thread starts.
  virtual void begin() {}
  virtual SelectionInfo read() = 0;
  // Any thread: the worker stops, a read under way ends at once.
  virtual void interrupt() {}
};

// The focused field read over a connection to the accessibility bus of the
// worker's own (made at its first read, again after it closed), the active
// window from `windows` (whose reads any thread may make).
std::unique_ptr<SelectionReader> MakeBusSelectionReader(DesktopWindows& windows, NativeLog& log);

// One worker thread, started by the first request, that runs the requests'
// reads one after another. Only the newest request reads: one whose caller
// has timed out, or that a newer one followed, answers empty without
// reading.
class SelectionReadWorker final : public SelectionReads {
 public:
  SelectionReadWorker(std::unique_ptr<SelectionReader> reader, NativeLog& log);
  // stop().
  ~SelectionReadWorker() override;
  SelectionReadWorker(const SelectionReadWorker&) = delete;
  SelectionReadWorker& operator=(const SelectionReadWorker&) = delete;

  // GetSelectionInfoViaUiaWorker: queues the request and waits at most
  // `timeout`; the caller blocks no longer (plus the queueing).
  SelectionInfo read(std::chrono::milliseconds timeout) override;
  // Ends the worker: a read under way is interrupted, the thread is woken
  // and joined, queued requests are dropped. The next request starts a new
  // worker.
  void stop();
  // Requests waiting for their turn (observed by tests).
  std::size_t queuedRequests();

 private:
  struct Task {
    std::promise<SelectionInfo> promise;
    std::uint64_t request = 0;
  };
  void run();

  std::unique_ptr<SelectionReader> reader_;
  NativeLog& log_;
  // Start and stop, from any thread.
  std::mutex lifecycle_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
};

// The write checks' read: through the context's selection reads, waited for
// at most `timeout`.
SelectionInfo GetSelectionInfoViaUiaWorker(AutomationContext& context,
                                           std::chrono::milliseconds timeout = kSelectionReadBound);

}  // namespace runner::text_automation
