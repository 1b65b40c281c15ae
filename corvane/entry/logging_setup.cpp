/*
 * Log records reach the sinks here, which format them and write whole lines to a C stream or a
 * size-rotated file. Before set-up a bare standard-error sink can stand in; setup_logging swaps it
 * for the console sink and then adds the file sink unless the environment turns it off. The
 * installed sinks sit in one mutex-guarded record, which makes both install functions harmless to
 * repeat and lets flush_log_handlers find them before the process ends. A failed write is reported
 * on standard error and never thrown, so logging carries on.
 */
#include "corvane/entry/logging_setup.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "base/log_sinks.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/config.h"
#include "corvane/config/env_defaults.h"
#include "corvane/config/user_paths.h"
#include "corvane/entry/console_encoding.h"
#include "platform/env/environment.h"
#include "platform/files/private_files.h"

namespace corvane {
namespace {

using base::log::Level;

// Uses localtime_r because plain localtime shares one static result between threads, and sinks may
// format on several at once.
std::tm local_tm(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// strftime returns 0 when the text does not fit, which would give an empty string. The longest
// format used here, the log file name, takes 28 characters with a four-digit year, well within the
// 64 bytes.
std::string strftime_text(const char* format, const std::tm& tm) {
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// Whether a record of this logger and level is written at all, given the
// level its library is held to.
bool passes_library_level(std::string_view logger_name, Level level) {
  auto min = library_min_level(logger_name);
  return !min || level >= *min;
}

// Runs while the failing sink still holds its own non-recursive mutex, so it writes to standard
// error directly; a log call from here could come back to the same sink and deadlock.
void report_write_failure(std::string_view target, int err) {
  // The report itself must not fail loudly: standard error is the last resort.
  std::string text = fmt::format("Logging error: cannot write to {}: {}\n", target, std::strerror(err));
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Writes whole lines of one style to a C stream. Standard output and
// standard error go through the console encoding, so that text the stream
// cannot encode is replaced instead of failing the line.
class StreamSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The stream is borrowed: the sink flushes it but never closes it.
  StreamSink(std::FILE* stream, LineStyle style) : stream_(stream), style_(style) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const Level level = base::log::from_spdlog_level(msg.level);
    const std::string_view name(msg.logger_name.data(), msg.logger_name.size());
    if (!passes_library_level(name, level)) return;
    const std::string line =
        format_log_line(style_, msg.time, level, name, std::string_view(msg.payload.data(), msg.payload.size()));
    // Cleared first so that a stale value from earlier code is not blamed for this write; if the
    // failure sets nothing, EIO is reported instead.
    errno = 0;
    bool ok = false;
    if (stream_ == stdout || stream_ == stderr) {
      ok = write_console(stream_ == stdout ? ConsoleStream::out : ConsoleStream::err, line);
    } else {
      ok = std::fwrite(line.data(), 1, line.size(), stream_) == line.size() && std::fflush(stream_) == 0;
    }
    if (!ok) {
      const int err = errno ? errno : EIO;
      // The stream's error flag is sticky, so it is reset before the next record. A failure of
      // standard error itself goes unreported, since the report would go to the same stream.
      std::clearerr(stream_);
      if (stream_ != stderr) report_write_failure(stream_ == stdout ? "standard output" : "the log stream", err);
    }
  }
  void flush_() override { std::fflush(stream_); }

 private:
  std::FILE* stream_;
  LineStyle style_;
};

// A log file that rotates by size, with numbered copies beside it.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(std::filesystem::path path, std::uintmax_t max_bytes, int backups)
      : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    open_or_throw();
  }
  ~RotatingFileSink() override {
    if (file_) std::fclose(file_);
  }

 protected:
  // The size test comes before the write and counts the new line. With a limit of 1000 bytes, a
  // 900-byte file and a 100-byte line rotate first, because 1000 reaches the limit. A single line
  // longer than the limit is still written whole into an empty file.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const Level level = base::log::from_spdlog_level(msg.level);
    const std::string_view name(msg.logger_name.data(), msg.logger_name.size());
    if (!passes_library_level(name, level)) return;
    const std::string line = format_log_line(LineStyle::file, msg.time, level, name,
                                             std::string_view(msg.payload.data(), msg.payload.size()));
    // An empty file is never rotated: that would only push the oldest copy
    // out for nothing.
    if (max_bytes_ > 0 && backups_ > 0 && size_ > 0 && size_ + line.size() >= max_bytes_) rotate();
    // The file is closed here if an earlier open after a rotation failed. Each record tries again,
    // so file logging resumes once the path can be opened; until then records are dropped from the
    // file.
    if (!file_ && !reopen()) return;
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
    if (ok) {
      size_ += line.size();
    } else {
      report_write_failure(path_.string(), errno ? errno : EIO);
      std::clearerr(file_);
      // A failed write may have stored part of the line, so the size is asked from the disk rather
      // than guessed.
      size_ = current_size();
    }
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  std::filesystem::path numbered(int n) const {
    return std::filesystem::path(path_.string() + "." + std::to_string(n));
  }

  // An unreadable size counts as 0, which only puts off the next rotation.
  std::uintmax_t current_size() const {
    std::error_code ec;
    auto n = std::filesystem::file_size(path_, ec);
    return ec ? 0 : n;
  }

  // The log and its copies are the user's alone (the file is made 0600, an
  // older one loses group and other access): other accounts of the machine
  // may look into the user's folders.
  static std::FILE* open_private(const std::filesystem::path& path) {
    // Both ways to fail, setting the permissions and opening, end as a null result with errno set,
    // so callers handle them alike.
    try {
      platform::files::make_private_file(path, platform::files::IfMissing::create);
    } catch (const std::system_error& error) {
      errno = error.code().value();
      return nullptr;
    }
    // Append mode keeps what an existing file holds; "e" closes the descriptor on exec, so started
    // child programs do not inherit the log.
    return std::fopen(path.c_str(), "abe");
  }

  // Used only by the constructor: a sink that cannot open its file is never created. Later on,
  // reopen reports the same failure and lets the engine run on.
  void open_or_throw() {
    file_ = open_private(path_);
    if (!file_) throw std::system_error(errno, std::generic_category(), "cannot open log file " + path_.string());
    size_ = current_size();
  }

  bool reopen() {
    file_ = open_private(path_);
    if (!file_) {
      report_write_failure(path_.string(), errno ? errno : EIO);
      return false;
    }
    size_ = current_size();
    return true;
  }

  // Shifts the copies from the highest number down, so none is overwritten before it has moved.
  // With 3 backups, .2 replaces .3, .1 becomes .2, the live file becomes .1 and a new live file is
  // opened. With 1 backup the loop does not run. The caller makes sure that there is at least one
  // backup.
  void rotate() {
    if (file_) {
      std::fclose(file_);
      file_ = nullptr;
    }
    std::error_code ec;
    for (int i = backups_ - 1; i >= 1; --i) {
      const auto from = numbered(i);
      if (!std::filesystem::exists(from, ec)) continue;
      const auto to = numbered(i + 1);
      std::filesystem::remove(to, ec);
      // This call overwrites the code left by the remove, so a target that did not exist is no
      // error and only a failed move is reported.
      std::filesystem::rename(from, to, ec);
      if (ec) report_write_failure(to.string(), ec.value());
    }
    const auto first = numbered(1);
    std::filesystem::remove(first, ec);
    std::filesystem::rename(path_, first, ec);
    if (ec) report_write_failure(first.string(), ec.value());
    reopen();
  }

  std::filesystem::path path_;
  std::uintmax_t max_bytes_;
  int backups_;
  // Null after a failed reopen; every use has to check it.
  std::FILE* file_ = nullptr;
  // Bytes in the live file, counted in memory so that the file system is not asked for each
  // record.
  std::uintmax_t size_ = 0;
};

// Before the set-up: warnings and worse, bare, on standard error.
class BareStderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line(msg.payload.data(), msg.payload.size());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  void flush_() override { std::fflush(stderr); }
};

// The mutex guards both members. A non-empty handlers list means that setup_logging has installed
// its console sink; bootstrap is null before its installation and again after its replacement.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> bootstrap;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> handlers;

  static Installed& get() {
    static Installed* installed = new Installed();  // never destroyed: the process ends by an immediate exit
    return *installed;
  }
};

// Pads but never cuts: "corvane.main" gets 18 spaces to reach 30, while a longer name pushes the
// message to the right.
std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // Logger and level names are ASCII; count code points all the same.
  const std::size_t length = base::utf8_to_u32(text).size();
  if (length < width) out.append(width - length, ' ');
  return out;
}

}  // namespace

std::string format_log_line(LineStyle style, std::chrono::system_clock::time_point time, Level level,
                            std::string_view logger_name, std::string_view message) {
  using namespace std::chrono;
  const auto since_epoch = time.time_since_epoch();
  auto secs = duration_cast<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
  // duration_cast rounds toward zero, so 250 ms before the epoch gives 0 s and -250 ms, which
  // becomes -1 s and 750 ms.
  if (millis < 0) {  // before 1970: keep the remainder positive
    secs -= seconds(1);
    millis += 1000;
  }
  const std::tm tm = local_tm(static_cast<std::time_t>(secs.count()));
  std::string line;
  if (style == LineStyle::console) {
    line = strftime_text("%H:%M:%S", tm);
  } else {
    line = fmt::format("{}.{:03d}", strftime_text("%Y-%m-%d %H:%M:%S", tm), millis);
  }
  line += " [";
  line += pad_right(base::log::level_name(level), 7);
  line += "] ";
  line += pad_right(logger_name, 30);
  line += " \u2502 ";
  line += message;
  line += '\n';
  return line;
}

// Names are unique only to the second of local time; a second start within it appends to the same
// file.
std::string log_file_name(std::chrono::system_clock::time_point now) {
  const std::tm tm = local_tm(std::chrono::system_clock::to_time_t(now));
  return strftime_text("engine_%Y-%m-%d_%H%M%S.log", tm);
}

// Ignores case and surrounding whitespace, so " TRUE " is on; anything else, "on" and empty text
// included, is off.
bool switch_text_on(std::string_view text) {
  const std::u32string lowered = base::unicode::to_lower(base::utf8_to_u32(strip_whitespace(text)));
  return lowered == U"1" || lowered == U"true" || lowered == U"yes";
}

// Only an unset variable takes the default of on; one that is set but empty turns file logging
// off.
bool file_logging_enabled(const std::optional<std::string>& value) { return switch_text_on(value.value_or("1")); }

std::optional<Level> library_min_level(std::string_view logger_name) {
  static constexpr std::pair<std::string_view, Level> kLevels[] = {
      {HTTP_CLIENT_LOGGER, Level::warning},
      {HTTP_CONNECTION_LOGGER, Level::warning},
      {WEBSOCKET_LOGGER, Level::info},
      {ONNXRUNTIME_LOGGER, Level::warning},
  };
  for (const auto& [name, level] : kLevels) {
    // Matches the library's logger or a child below a dot: an entry "abc" covers "abc" and "abc.d"
    // but not "abcd".
    if (logger_name == name ||
        (logger_name.size() > name.size() && logger_name.starts_with(name) && logger_name[name.size()] == '.')) {
      return level;
    }
  }
  return std::nullopt;
}

std::shared_ptr<spdlog::sinks::sink> make_console_sink(std::FILE* stream, Level level) {
  auto sink = std::make_shared<StreamSink>(stream, LineStyle::console);
  sink->set_level(base::log::to_spdlog_level(level));
  return sink;
}

// Throws std::system_error when the file cannot be opened.
std::shared_ptr<spdlog::sinks::sink> make_rotating_file_sink(const std::filesystem::path& path,
                                                             std::uintmax_t max_bytes, int backups, Level level) {
  auto sink = std::make_shared<RotatingFileSink>(path, max_bytes, backups);
  sink->set_level(base::log::to_spdlog_level(level));
  return sink;
}

void install_bootstrap_logging() {
  auto& installed = Installed::get();
  std::lock_guard lock(installed.mutex);
  // Once the real handlers are in place, a late call must not bring the bare sink back, or
  // warnings would be printed twice.
  if (installed.bootstrap || !installed.handlers.empty()) return;
  installed.bootstrap = std::make_shared<BareStderrSink>();
  installed.bootstrap->set_level(spdlog::level::warn);
  base::log::add_sink(installed.bootstrap);
}

void setup_logging(bool verbose) {
  // A log reader that went away must not kill the engine through SIGPIPE: a
  // failing write is reported and logging goes on.
  std::signal(SIGPIPE, SIG_IGN);
  force_utf8_console_streams();

  const Level console_level = verbose ? Level::debug : Level::info;
  auto console = make_console_sink(stdout, console_level);

  auto& installed = Installed::get();
  {
    std::lock_guard lock(installed.mutex);
    if (!installed.handlers.empty()) return;  // configured once per process
    // The global threshold is opened to debug so that the file gets debug records even when the
    // console shows only info; each sink then filters by its own level.
    base::log::set_threshold(Level::debug);
    if (installed.bootstrap) {
      base::log::remove_sink(installed.bootstrap);
      installed.bootstrap.reset();
    }
    base::log::add_sink(console);
    installed.handlers.push_back(console);
  }

  const bool file_on = file_logging_enabled(platform::env::get("ENABLE_FILE_LOGGING"));
  std::filesystem::path log_path;
  if (file_on) {
    // The console sink is already installed here, so if the folder or file fails and the exception
    // leaves this function, console logging still works.
    const std::filesystem::path folder = default_log_dir({}, engine_dirs().engine_dir);
    platform::files::make_private_folder(folder);
    // Made absolute so that later reopening and rotation do not depend on the working directory.
    log_path = std::filesystem::absolute(folder / log_file_name(std::chrono::system_clock::now()));
    auto file = make_rotating_file_sink(log_path, LOG_FILE_MAX_BYTES, LOG_FILE_BACKUP_COUNT, Level::debug);
    std::lock_guard lock(installed.mutex);
    base::log::add_sink(file);
    installed.handlers.push_back(file);
  }

  // Logged after both sinks are installed, so the file's location appears on the console and in
  // the file itself.
  const base::log::Logger log("corvane.main");
  if (file_on) {
    log.info("Log file: {}", log_path.string());
  } else {
    log.info("File logging disabled (ENABLE_FILE_LOGGING=0)");
  }
}

// Copies the list under the lock and flushes without it, so a slow flush does not block the
// install functions. The bootstrap sink is included for a process that ends before set-up.
void flush_log_handlers() {
  std::vector<std::shared_ptr<spdlog::sinks::sink>> handlers;
  {
    auto& installed = Installed::get();
    std::lock_guard lock(installed.mutex);
    handlers = installed.handlers;
    if (installed.bootstrap) handlers.push_back(installed.bootstrap);
  }
  for (auto& handler : handlers) {
    try {
      handler->flush();
    } catch (...) {
      // One handler's failure must not keep the others from flushing.
    }
  }
}

}  // namespace corvane
