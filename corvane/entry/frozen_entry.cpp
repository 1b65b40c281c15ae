#include "corvane/entry/frozen_entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include <fmt/format.h>

#include "base/failure.h"
#include "base/text_forms.h"
#include "corvane/config/env_defaults.h"
#include "corvane/entry/bundle_self_test.h"
#include "corvane/entry/engine_main.h"
#include "platform/fault_handler/fault_handler.h"
#include "platform/memory/heap_release.h"
#include "platform/process/current_process.h"

namespace corvane {
namespace {

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A failure that ends start-up: its kind and message on standard error (the
// start-up log shows it after the last heartbeat line), status 1.
int report_failure(std::string_view stage) {
  const std::string text = fmt::format("Engine {} failed -- {}\n", stage, base::describe_failure(std::current_exception()));
  write_stderr(text);
  return 1;
}

int run_self_test(int (*self_test)()) {
  try {
    return self_test();
  } catch (...) {
    return report_failure("self-test");
  }
}

// The heartbeat's quoted form of a variable: the log's quoted form, except
// that only a line feed and a tab keep short escapes, so a carriage return
// is written \x0d like the other control characters. Every backslash of the
// log's form starts an escape, so pairs are read as they come.
std::string heartbeat_quoted(const std::optional<std::string>& value) {
  const std::string quoted = base::repr_text(value);
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      out += quoted[i + 1] == 'r' ? std::string_view("\\x0d") : std::string_view(quoted).substr(i, 2);
      ++i;
    } else {
      out += quoted[i];
    }
  }
  return out;
}

long long now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SelfTestOption self_test_option(const std::vector<std::string>& args) {
  if (args.size() != 1) return SelfTestOption::none;
  if (args[0] == "--bundle-self-test") return SelfTestOption::bundle;
  if (args[0] == "--bundle-tls-self-test") return SelfTestOption::bundle_tls;
  return SelfTestOption::none;
}

std::string heartbeat_line(long long unix_time_us, std::string_view msg) {
  long long ms = (unix_time_us + 500) / 1000;
  return fmt::format("BOOT[{}.{:03}] {}\n", ms / 1000, ms % 1000, msg);
}

void hb(std::string_view msg) { write_stderr(heartbeat_line(now_us(), msg)); }

std::string heartbeat_env_message(const platform::env::Environment& env) {
  return fmt::format("entry: env WS_PORT={} PARENT_PID={} {}={}", heartbeat_quoted(env.get("WS_PORT")),
                     heartbeat_quoted(env.get("PARENT_PID")), kUnbufferedOutputVariable,
                     heartbeat_quoted(env.get(kUnbufferedOutputVariable)));
}

int frozen_entry(int argc, char** argv) {
  platform::enable_fault_handler();
  // A burst of big UI-link frames must not leave the heap holding their
  // size for the rest of the run.
  platform::memory::return_large_blocks_promptly();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  switch (self_test_option(args)) {
    case SelfTestOption::bundle: return run_self_test(run_bundle_self_test);
    case SelfTestOption::bundle_tls: return run_self_test(run_bundle_tls_self_test);
    case SelfTestOption::none: break;
  }

  hb("entry: interpreter alive");
  hb(fmt::format("entry: pid={} exe={}", platform::process::process_id(),
                 platform::process::executable_path().string()));
  // The environment exactly as the app passed it: the defaults file comes next.
  hb(heartbeat_env_message(platform::env::process_environment()));
  hb("entry: importing corvane.main");
  try {
    apply_engine_defaults();
  } catch (...) {
    return report_failure("start-up");
  }
  hb("entry: corvane.main imported, calling main()");
  try {
    return run_main(args);
  } catch (...) {
    return report_failure("start-up");
  }
}

}  // namespace corvane
