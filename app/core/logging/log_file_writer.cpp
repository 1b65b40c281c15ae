#include "app/core/logging/log_file_writer.h"

#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QPromise>

#include "app/core/logging/app_log_record.h"
#include "app/core/logging/local_time.h"

namespace app {

struct LogFileWriter::Step {
  enum class Kind { record, initialize, close, snapshot };
  Kind kind = Kind::record;
  std::string text;
  std::optional<QPromise<void>> done;
  std::function<void(const std::deque<std::string>&)> snapshot;
};

namespace {

QFuture<void> finishedFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

}  // namespace

LogFileWriter::LogFileWriter(LogFileOptions options) : options_(std::move(options)) {
  if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
  if (!options_.print) options_.print = [](std::string_view) {};
  thread_ = std::thread([this] { run(); });
}

LogFileWriter::~LogFileWriter() {
  close();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void LogFileWriter::post(Step step) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    steps_.push_back(std::move(step));
    ++posted_;
    // Only a thread waiting with nothing to do needs waking: while it
    // writes, later steps join the batch it takes next, so a burst of
    // records costs its callers one wake-up rather than one each.
    wake = idle_wait_;
    idle_wait_ = false;
  }
  if (wake) wake_.notify_one();
}

void LogFileWriter::append(std::string text) { post(Step{.kind = Step::Kind::record, .text = std::move(text), .done = {}, .snapshot = {}}); }

QFuture<void> LogFileWriter::initialize() {
  QPromise<void> promise;
  promise.start();
  QFuture<void> future = promise.future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return finishedFuture();
  }
  post(Step{.kind = Step::Kind::initialize, .text = {}, .done = std::move(promise), .snapshot = {}});
  return future;
}

QFuture<void> LogFileWriter::close() {
  QPromise<void> promise;
  promise.start();
  QFuture<void> future = promise.future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return finishedFuture();
  }
  post(Step{.kind = Step::Kind::close, .text = {}, .done = std::move(promise), .snapshot = {}});
  return future;
}

bool LogFileWriter::waitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  return idle_.wait_until(lock, deadline, [&] { return done_ >= target; });
}

bool LogFileWriter::fileOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::filesystem::path LogFileWriter::filePath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::vector<std::string> LogFileWriter::pendingLines() {
  auto copy = std::make_shared<std::promise<std::vector<std::string>>>();
  std::future<std::vector<std::string>> result = copy->get_future();
  post(Step{.kind = Step::Kind::snapshot,
            .text = {},
            .done = {},
            .snapshot = [copy](const std::deque<std::string>& lines) {
              copy->set_value(std::vector<std::string>(lines.begin(), lines.end()));
            }});
  return result.get();
}

void LogFileWriter::run() {
  std::vector<Step> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      while (!stopping_ && steps_.empty()) {
        idle_wait_ = true;
        wake_.wait(lock);
      }
      idle_wait_ = false;
      if (steps_.empty()) return;
      batch.swap(steps_);
    }
    for (Step& step : batch) {
      try {
        handle(step);
      } catch (...) {
        // A file step never fails its caller: what went wrong was printed.
      }
      if (step.done) step.done->finish();
    }
    const std::uint64_t ran = batch.size();
    batch.clear();
    {
      std::lock_guard lock(mutex_);
      done_ += ran;
    }
    idle_.notify_all();
  }
}

void LogFileWriter::handle(Step& step) {
  switch (step.kind) {
    case Step::Kind::record: record(std::move(step.text)); return;
    case Step::Kind::initialize:
      if (closed_ || setupDone_) return;
      if (!options_.enabled) {
        setupDone_ = true;
        options_.print("[LoggingService] File logging disabled via ENABLE_FILE_LOGGING");
        return;
      }
      setUp();
      return;
    case Step::Kind::close:
      if (closed_) return;
      if (options_.enabled && !file_ && !pending_.empty()) setUp();
      closed_ = true;
      closeFile();
      return;
    case Step::Kind::snapshot: step.snapshot(pending_); return;
  }
}

void LogFileWriter::record(std::string text) {
  if (file_) {
    // Each record flushed: the log is read after a crash.
    writeLine(text);
    file_->flush();
    if (!*file_) file_->clear();
    return;
  }
  if (closed_) return;
  pending_.push_back(std::move(text));
  if (pending_.size() > kPendingLines) pending_.pop_front();
  if (!setupDone_ && options_.enabled) setUp();
}

void LogFileWriter::writeLine(std::string_view text) {
  // The text ends in its own line break: each record is followed by an
  // empty line, which keeps records apart when the file is read.
  file_->write(text.data(), static_cast<std::streamsize>(text.size()));
  file_->put('\n');
}

void LogFileWriter::setUp() {
  if (setupDone_ || closed_) return;
  try {
    if (options_.folder.empty()) throw std::runtime_error("no log folder");
    if (options_.folderIsFallback) options_.print("[LoggingService] XDG_STATE_HOME not found, using fallback");
    options_.print("[LoggingService] Initializing file logging at: " + options_.folder.string());
    const auto now = options_.now();
    const std::filesystem::path path = options_.folder / timestampedLogName("app_", now);
    std::unique_ptr<std::ofstream> file = openPrivateLog(path);
    *file << "=== Log started at " << plainLocalDateTime(now) << " ===\n" << "Log file: " << path.string() << '\n';
    file->flush();
    if (!*file) throw std::runtime_error("cannot write " + path.string());
    options_.print("[LoggingService] File logging initialized: " + path.string());
    file_ = std::move(file);
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      path_ = path;
    }
    setupDone_ = true;
    for (const std::string& text : pending_) writeLine(text);
    file_->flush();
    if (!*file_) file_->clear();
    pending_.clear();
  } catch (const std::exception& failure) {
    const std::string stack = stackTraceHere();
    options_.print(std::string("[LoggingService] Failed to initialize file logging: ") + failure.what());
    options_.print("[LoggingService] Stack trace: " + stack);
    noteInitError(failure.what(), stack);
  }
}

void LogFileWriter::noteInitError(const std::string& error, const std::string& stack) {
  // Only in the folder XDG_STATE_HOME names, the note's one place; a
  // fallback folder gets none.
  if (options_.folder.empty() || options_.folderIsFallback) return;
  try {
    const std::unique_ptr<std::ofstream> note = openPrivateLog(options_.folder / std::string(kInitErrorFile));
    *note << plainLocalDateTime(options_.now()) << " FAILED: " << error << '\n' << stack << '\n';
  } catch (...) {
    // The note is a help after a failure, never one more.
  }
}

void LogFileWriter::closeFile() {
  if (!file_) return;
  for (const std::string& text : pending_) writeLine(text);
  pending_.clear();
  file_->flush();
  file_->close();
  file_.reset();
  std::lock_guard lock(mutex_);
  open_ = false;
}

}  // namespace app
