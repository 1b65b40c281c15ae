/*
 * Replaces the microphone, audio thread, formatter, session settings and post-edit service with
 * in-memory versions whose public fields are both the script and the record. A test sets answers
 * and failure flags first, lets the router call through the base interfaces, then reads the
 * recorded arguments back. Where a method both records and can fail, it records first, so a failed
 * attempt still shows. The boundary detector is different: it is the real class, built over a
 * fixed phrase list.
 */
#pragma once
// Scriptable stand-ins for the services the command router calls. Each one
// records what it was asked and answers what the test set up.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "corvane/audio/audio_thread.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/link/client_command_router.h"
#include "corvane/postedit/post_edit_port_async.h"

namespace corvane::test {

// The arguments of one switch_device call, in parameter order. The defaulted equality compares all
// four fields, so a test can check a whole call at once; an unset optional is not equal to an
// empty string.
struct SwitchCall {
  std::optional<std::string> device_name;
  std::optional<std::string> device_id;
  std::optional<std::string> windows_endpoint_id;
  bool require_exact_open = false;
  bool operator==(const SwitchCall&) const = default;
};

// What the device looks like and what a switch answers are separate fields. A successful
// switch_device leaves current_name, current_id and current_endpoint as they were, so a test that
// needs the new device to show afterwards sets them itself.
class FakeMicCapture : public MicCapture {
 public:
  void set_status_handler(std::function<void(const std::string&)> handler) override { status_handler = std::move(handler); }
  void bind_audio_thread(audio::SerialAudioThread* thread) override { bound_thread = thread; }
  std::vector<audio::DeviceCatalogEntry> list_devices() override {
    // Tells a failed listing apart from one that finds nothing: with the flag off, an empty
    // `devices` comes back as an empty list.
    if (fail_list) throw std::runtime_error("PortAudio not initialised");
    return devices;
  }
  std::int64_t sync_local_devices(const base::Json& list) override {
    synced.push_back(list);
    // Scripted, not counted from the list: syncing three entries with sync_count at 0 still
    // answers 0.
    return sync_count;
  }
  base::Json switch_device(const std::optional<std::string>& device_name,
                           const std::optional<std::string>& device_id,
                           const std::optional<std::string>& windows_endpoint_id,
                           bool require_exact_open) override {
    // Stored before the throw below, so a failed reopen still shows which device was asked for.
    switches.push_back({device_name, device_id, windows_endpoint_id, require_exact_open});
    if (fail_switch) throw std::runtime_error("stream reopen failed");
    return switch_result;
  }
  base::Json selection_context() const override { return context; }
  // Stays an empty object even when the current_ fields are set.
  base::Json current_device_payload() const override { return base::Json::object(); }
  std::optional<std::string> device_name() const override { return current_name; }
  std::optional<std::string> device_id() const override { return current_id; }
  std::optional<std::string> windows_endpoint_id() const override { return current_endpoint; }
  bool is_running() const override { return running; }
  // The session-capture side is not used by the router.
  void start() override { running = true; }
  void stop(bool) override { running = false; }
  bool is_warm_held() const override { return false; }
  void prewarm() override {}
  std::int64_t capture_rate() const override { return 16000; }
  bool krisp_active() const override { return false; }
  void set_krisp_enabled(bool) override {}
  std::vector<std::int16_t> apply_noise_suppression(std::span<const std::int16_t> pcm) override {
    // A copy with the same samples, so the result does not point into the caller's buffer.
    return {pcm.begin(), pcm.end()};
  }

  std::vector<audio::DeviceCatalogEntry> devices;
  bool fail_list = false;
  std::vector<base::Json> synced;
  std::int64_t sync_count = 0;
  std::vector<SwitchCall> switches;
  base::Json switch_result = base::Json::object();
  bool fail_switch = false;
  base::Json context = base::Json::object();
  std::optional<std::string> current_name;
  std::optional<std::string> current_id;
  std::optional<std::string> current_endpoint;
  bool running = false;
  std::function<void(const std::string&)> status_handler;
  audio::SerialAudioThread* bound_thread = nullptr;
};

// Runs each function inline and counts the hand-overs.
class FakeAudioThread : public AudioThread {
 public:
  bool is_alive() const override { return alive; }
  // The body starts when the awaitable is awaited, not when run_async is called, so a dropped
  // awaitable leaves `runs` unchanged. An exception from `fn` comes out of the co_await with the
  // run already counted. `alive` is not looked at here.
  boost::asio::awaitable<void> run_async(std::function<void()> fn) override {
    ++runs;
    fn();
    co_return;
  }
  bool alive = true;
  int runs = 0;
};

// The real boundary detector over a command matcher whose built-in phrases
// ("builtin1 command" to "builtin40 command") give 40 prefixes, so that each
// configured two-word macro phrase adds one.
inline std::vector<std::string> router_builtin_phrases() {
  std::vector<std::string> phrases;
  // The number is part of the first word, so the phrases begin with 40 different words. In the
  // second word it would leave them all sharing one.
  for (int i = 1; i <= 40; ++i) phrases.push_back("builtin" + std::to_string(i) + " command");
  return phrases;
}

// Each instance builds its own default config and matcher, so nothing carries over from one test
// to the next.
class RouterBoundaryDetector : public CommitBoundaryDetector {
 public:
  RouterBoundaryDetector()
      : CommitBoundaryDetector(std::make_shared<BoundaryConfig>(),
                               std::make_shared<commands::CommandPrefixMatcher>(router_builtin_phrases())) {}
};

class FakeFormatter : public RegexFormatter {
 public:
  // Does not call the base method, so the list is only stored. `entries` holds the latest list,
  // while `updates` counts all the calls.
  void update_personal_dictionary(const base::Json& list) override {
    ++updates;
    entries = list;
  }
  int updates = 0;
  // Starts as null, which lets a test tell "not updated yet" from an update with an empty list.
  base::Json entries = nullptr;
};

class FakeSessionClientSettings : public SessionClientSettings {
 public:
  // Returns a reference to the member, so a reference held across a set shows the new value.
  const base::Secret& wav_signed_url() const override { return wav; }
  void set_wav_signed_url(base::Secret url) override { wav = std::move(url); }
  const base::Secret& meta_signed_url() const override { return meta; }
  void set_meta_signed_url(base::Secret url) override { meta = std::move(url); }
  std::optional<double> client_idle_timeout_s() const override { return idle_timeout_s; }
  // Stores the optional as given: passing nullopt clears an earlier limit.
  void set_client_idle_timeout_s(std::optional<double> seconds) override { idle_timeout_s = seconds; }
  std::optional<double> client_max_duration_s() const override { return max_duration_s; }
  void set_client_max_duration_s(std::optional<double> seconds) override { max_duration_s = seconds; }
  bool session_running() const override { return running; }

  base::Secret wav;
  base::Secret meta;
  std::optional<double> idle_timeout_s;
  std::optional<double> max_duration_s;
  bool running = false;
};

class FakePostEditPort : public PostEditPort {
 public:
  // Recording and failing both happen once the awaitable runs, so a scripted failure reaches the
  // caller at its co_await and not at the plain call.
  boost::asio::awaitable<PostEditResult> post_edit(PostEditArguments arguments) override {
    calls.push_back(std::move(arguments));
    if (!failure.empty()) throw std::runtime_error(failure);
    // Copies the member, so repeated calls get the same answer until the test changes it.
    co_return result;
  }
  std::vector<PostEditArguments> calls;
  PostEditResult result;
  std::string failure;  // thrown when not empty
};

}  // namespace corvane::test
