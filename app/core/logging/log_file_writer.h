#pragma once
// The app log file's writer: one thread of its own does every file step in
// the order it was asked (set-up, record texts, close), so the UI thread
// never waits on the disk and the file holds the records in the order they
// were logged. While the file is not open, the newest record texts wait
// (at most kPendingLines) and each new one tries the set-up again; a
// failure is printed and kept out of every caller.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QFuture>

namespace app {

struct LogFileOptions {
  // Built with file logging (ENABLE_FILE_LOGGING "true").
  bool enabled = false;
  // The user's log folder, and whether it is the fallback of a home
  // without XDG_STATE_HOME.
  std::filesystem::path folder;
  bool folderIsFallback = false;
  std::function<std::chrono::system_clock::time_point()> now;
  // The console; called from the writer's thread.
  std::function<void(std::string_view line)> print;
  // Debug records reach the console too (the file, when there is one,
  // takes every record).
  bool printDebug = true;
};

class LogFileWriter {
 public:
  static constexpr std::size_t kPendingLines = 200;
  static constexpr std::string_view kInitErrorFile = "app_logging_INIT_ERROR.log";

  explicit LogFileWriter(LogFileOptions options);
  // Closes as close() does, then ends the thread.
  ~LogFileWriter();
  LogFileWriter(const LogFileWriter&) = delete;
  LogFileWriter& operator=(const LogFileWriter&) = delete;

  // One record's text; never waits.
  void append(std::string text);
  // The first set-up: done when file logging is off (said once), else the
  // file opened with the waiting texts written, or a failure printed.
  QFuture<void> initialize();
  // The last step: a set-up when texts wait for a file never opened, the
  // waiting texts written, the file flushed and closed. Texts appended
  // later are dropped.
  QFuture<void> close();
  // Waits until every step asked so far ran, or the deadline; false when
  // the deadline came first.
  bool waitIdle(std::chrono::steady_clock::time_point deadline);

  bool fileOpen() const;
  std::filesystem::path filePath() const;
  // The texts waiting for the file, oldest first (after the steps asked so
  // far ran).
  std::vector<std::string> pendingLines();

 private:
  struct Step;

  void post(Step step);
  void run();
  void handle(Step& step);
  void record(std::string text);
  void setUp();
  void closeFile();
  void writeLine(std::string_view text);
  void noteInitError(const std::string& error, const std::string& stack);

  LogFileOptions options_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Step> steps_;
  // The thread waits with no step to take.
  bool idle_wait_ = false;
  bool stopping_ = false;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool open_ = false;
  std::filesystem::path path_;

  // The writer thread's own.
  std::unique_ptr<std::ofstream> file_;
  std::deque<std::string> pending_;
  bool setupDone_ = false;
  bool closed_ = false;

  std::thread thread_;
};

}  // namespace app
