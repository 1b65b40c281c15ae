#include "corvane/diagnostics/session_recording.h"

#include <mutex>
#include <type_traits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/json.h"
#include "corvane/link/event_bus.h"

namespace corvane {
namespace {

template <class T>
void read_field(const base::Json& json, const char* key, T& out) {
  const auto it = json.find(key);
  if (it == json.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (it->is_number()) out = it->template get<double>();
  } else {
    if (it->is_number_integer()) out = it->template get<T>();
  }
}

}  // namespace

void to_json(base::Json& json, const RecordingMetadata& value) {
  json = base::Json::object();
  json["session_id"] = value.session_id;
  json["file_name"] = value.file_name;
  json["created_at"] = value.created_at;
  json["duration_s"] = value.duration_s;
  json["sample_rate"] = value.sample_rate;
  json["channels"] = value.channels;
  json["file_size_bytes"] = value.file_size_bytes;
  json["total_samples"] = value.total_samples;
}

void from_json(const base::Json& json, RecordingMetadata& value) {
  value = RecordingMetadata{};
  if (!json.is_object()) return;
  read_field(json, "session_id", value.session_id);
  read_field(json, "file_name", value.file_name);
  read_field(json, "created_at", value.created_at);
  read_field(json, "duration_s", value.duration_s);
  read_field(json, "sample_rate", value.sample_rate);
  read_field(json, "channels", value.channels);
  read_field(json, "file_size_bytes", value.file_size_bytes);
  read_field(json, "total_samples", value.total_samples);
}

RecordingSavedEvent recording_saved_event(const RecordingMetadata& metadata) {
  RecordingSavedEvent event;
  event.session_id = metadata.session_id;
  event.file_name = metadata.file_name;
  event.duration_s = metadata.duration_s;
  event.file_size_bytes = metadata.file_size_bytes;
  event.sample_rate = metadata.sample_rate;
  return event;
}

namespace {

// The writer's word reaches the loop only while the wait for it lives: a
// wait that ended (its loop gone with it) is never posted to.
struct CloseListener {
  std::mutex mutex;
  std::optional<boost::asio::any_io_executor> executor;
  std::optional<RecordingMetadata> metadata;
  base::AsyncEvent closed;
};

class ListenerRelease {
 public:
  explicit ListenerRelease(std::shared_ptr<CloseListener> listener) : listener_(std::move(listener)) {}
  ~ListenerRelease() {
    std::lock_guard lock(listener_->mutex);
    listener_->executor.reset();
  }
  ListenerRelease(const ListenerRelease&) = delete;
  ListenerRelease& operator=(const ListenerRelease&) = delete;

 private:
  std::shared_ptr<CloseListener> listener_;
};

}  // namespace

boost::asio::awaitable<RecordingMetadata> recording_closed(std::shared_ptr<RecordingClosing> closing,
                                                           base::CancelToken token) {
  auto listener = std::make_shared<CloseListener>();
  listener->executor = co_await boost::asio::this_coro::executor;
  const ListenerRelease release(listener);
  closing->on_closed([listener](const RecordingMetadata& metadata) {
    std::lock_guard lock(listener->mutex);
    listener->metadata = metadata;
    if (!listener->executor) return;
    boost::asio::post(*listener->executor, [listener] { listener->closed.set(); });
  });
  co_await listener->closed.wait(std::nullopt, token);
  std::lock_guard lock(listener->mutex);
  co_return *listener->metadata;
}

std::filesystem::path sidecar_path_for(const std::filesystem::path& wav_path) {
  std::filesystem::path sidecar = wav_path;
  sidecar.replace_extension(".json");
  return sidecar;
}

}  // namespace corvane
