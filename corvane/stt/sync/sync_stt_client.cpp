#include "corvane/stt/sync/sync_stt_client.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/duration.h"
#include "base/failure.h"
#include "corvane/http/http_client.h"
#include "corvane/http/reply_text.h"
#include "corvane/stt/sync/slice_context.h"
#include "corvane/stt/sync/sync_log.h"
#include "platform/env/environment.h"

namespace corvane {

namespace asio = boost::asio;

namespace {

constexpr double kStopFlushMarginS = 5.0;
constexpr double kIntakeDrainLimitS = 1.0;

const platform::env::Environment& environment_of(const SyncSttClientServices& services) {
  return services.environment ? *services.environment : platform::env::process_environment();
}

}  // namespace

AssemblySyncSttClient::AssemblySyncSttClient(SttClientConfig config, SyncSttClientServices services)
    : config_(std::move(config)),
      services_(std::move(services)),
      http_base_(sync_http_origin(environment_of(services_), config_.ws_url)),
      proxy_url_(http_base_ + std::string(kSyncPath)),
      auth_token_(config_.auth_token),
      closer_(closer_settings_from_environment(environment_of(services_)),
              {.now = [this] { return now(); },
               .arm_timer =
                   [this](CloseReason reason, double grace_s, std::uint64_t token) {
                     spawn("sync-stt-vad-flush-" + std::string(wire_value(reason)),
                           [this, grace_s, token](base::CancelToken cancel) {
                             return close_timer(grace_s, token, std::move(cancel));
                           });
                   },
               .close_now =
                   [this](CloseReason reason) {
                     post_to_loop([this, reason] {
                       spawn("sync-stt-close-" + std::string(wire_value(reason)),
                             [this, reason](base::CancelToken) { return close_at_once(reason); });
                     });
                   },
               .launch =
                   [this](SyncSlice slice) {
                     std::string name = "sync-stt-slice-" + std::to_string(slice.seq);
                     ++jobs_in_flight_;
                     spawn(std::move(name), [this, slice = std::move(slice)](base::CancelToken cancel) mutable {
                       return transcribe_and_emit(std::move(slice), std::move(cancel));
                     });
                   },
               .in_flight = [this] { return jobs_in_flight_; }}) {
  const CloserSettings& s = closer_.settings();
  sync_log().info(
      "{} client \u2192 {} vad={} pause={} min_close_ms={} max_slice_ms={} grace_ms={} silence_ms={} "
      "silence_floor_ms={}",
      kSyncLogPrefix, proxy_url_, s.on_vad ? "on" : "off", closer_.scheduler().vad_pause(), s.min_close_ms,
      s.max_slice_ms, static_cast<std::int64_t>(s.vad_grace_s * 1000.0), s.silence_close_ms,
      s.silence_close_floor_ms);
}

AssemblySyncSttClient::~AssemblySyncSttClient() = default;

double AssemblySyncSttClient::now() const {
  if (services_.monotonic_s) return services_.monotonic_s();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

asio::awaitable<void> AssemblySyncSttClient::pause(double seconds, base::CancelToken token) const {
  if (services_.sleep) {
    co_await services_.sleep(seconds, std::move(token));
  } else {
    co_await base::sleep_for(base::seconds(seconds), std::move(token));
  }
}

// Coroutine bodies are members taking their values as parameters: a
// capturing coroutine lambda would read its captures after the lambda that
// started it is gone.
asio::awaitable<void> AssemblySyncSttClient::close_timer(double grace_s, std::uint64_t token,
                                                         base::CancelToken cancel) {
  if (grace_s > 0) co_await pause(grace_s, std::move(cancel));
  closer_.fire_timer(token);
}

asio::awaitable<void> AssemblySyncSttClient::close_at_once(CloseReason reason) {
  closer_.flush(reason);
  co_return;
}

double AssemblySyncSttClient::stop_task_wait_s() const { return closer_.settings().http_timeout_s + kStopFlushMarginS; }

void AssemblySyncSttClient::set_voice_commands(std::span<const std::string> phrases) {
  voice_commands_ = usable_phrases({phrases.begin(), phrases.end()});
}

void AssemblySyncSttClient::set_keyterms(std::span<const std::string> keyterms) {
  keyterms_ = usable_phrases({keyterms.begin(), keyterms.end()});
}

bool AssemblySyncSttClient::has_pending_audio() const {
  return jobs_in_flight_ > 0 || closer_.pcm_duration_ms() >= kMinSliceMs;
}

bool AssemblySyncSttClient::on_loop_thread() const { return loop_thread_.load() == std::this_thread::get_id(); }

void AssemblySyncSttClient::post_to_loop(std::function<void()> work) {
  std::shared_ptr<const asio::any_io_executor> loop = loop_.load();
  if (!loop) return;
  if (on_loop_thread()) {
    work();
  } else {
    asio::post(*loop, std::move(work));
  }
}

void AssemblySyncSttClient::spawn(std::string name,
                                  std::function<asio::awaitable<void>(base::CancelToken)> body) {
  if (tasks_) tasks_->spawn(std::move(name), std::move(body));
}

void AssemblySyncSttClient::on_vad_pause(PauseState state) {
  post_to_loop([this, state] {
    if (tasks_) closer_.on_vad_state(state);
  });
}

void AssemblySyncSttClient::apply_engine_config(const base::Json& cfg) {
  if (!corvane::apply_engine_config(cfg, closer_.settings(), closer_.scheduler())) return;
  if (on_engine_config_) on_engine_config_(cfg);
}

asio::awaitable<void> AssemblySyncSttClient::pull_engine_config() {
  if (!http_) co_return;
  HttpRequest request{.method = "GET", .url = http_base_ + std::string(kSyncConfigPath), .headers = {},
                      .body = {}, .timeout_s = kSyncConfigFetchTimeoutS, .body_limit = 64 * 1024};
  if (!auth_token_.empty()) request.headers.emplace_back("Authorization", "Bearer " + auth_token_.reveal());
  HttpResponse response;
  try {
    response = co_await http_->send(std::move(request));
  } catch (const HttpTimeoutError&) {
    response.status = -1;
  } catch (const HttpTransportError&) {
    response.status = -1;
  }
  if (response.status == -1) {
    sync_log().info("{} engine config fetch failed; using local knobs", kSyncLogPrefix);
    co_return;
  }
  if (response.status != 200) {
    sync_log().info("{} engine config http={}; using local knobs", kSyncLogPrefix, response.status);
    co_return;
  }
  base::Json cfg;
  try {
    cfg = read_reply_json(response.body);
  } catch (const ReplyDecodeError&) {
    sync_log().info("{} engine config was not JSON; using local knobs", kSyncLogPrefix);
    co_return;
  }
  apply_engine_config(cfg);
}

asio::awaitable<void> AssemblySyncSttClient::run(audio::AudioRingBuffer& ring, base::CancelToken token) {
  if (std::optional<std::string> refusal = sync_origin_refusal(http_base_)) {
    sync_log().warning("{} proxy origin refused: {}", kSyncLogPrefix, *refusal);
    throw std::runtime_error("sync recognition origin refused: " + *refusal);
  }
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto& io = static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
  tasks_ = std::make_unique<base::TaskGroup>(executor, "sync slice", std::string("corvane.stt_sync"));
  loop_thread_.store(std::this_thread::get_id());
  loop_.store(std::make_shared<const asio::any_io_executor>(executor));
  stop_event_ = base::AsyncEvent(stop_requested_);
  intake_done_ = base::AsyncEvent();
  order_.reset(closer_.generation());

  std::exception_ptr failure;
  try {
    http_ = std::make_unique<AsyncHttpClient>(io);
    co_await pull_engine_config();
    if (config_.on_status) config_.on_status(SttStatus{std::string(STT_STATE_CONNECTED), "assembly_sync", 0, {}});
    reader_ = ring.open_stt_reader();
    // A stop during the settings fetch found no reader to measure; what the
    // ring kept for this session is the stop's backlog.
    if (stop_requested_ && !stop_backlog_samples_) stop_backlog_samples_ = reader_->backlog_samples();
    base::TaskHandle intake = tasks_->spawn("sync-stt-consume", [this, reader = *reader_](base::CancelToken cancel) {
      return consume(reader, cancel);
    });
    co_await stop_event_.wait(std::nullopt, token);
    // The audio captured up to the stop is taken in before the stop slice;
    // a reader with nothing left, or a last partial chunk the ring never
    // hands out, does not hold the stop.
    if (stop_backlog_samples_.value_or(0) <= 0) intake.cancel();
    const bool drained = co_await intake_done_.wait(base::seconds(kIntakeDrainLimitS), token);
    if (!drained) {
      intake.cancel();
      co_await intake_done_.wait(std::nullopt, token);
    }
    if (!closer_.closing()) closer_.begin_stop();
    co_await await_jobs();
    closer_.flush(CloseReason::stop);
    co_await await_jobs();
  } catch (...) {
    failure = std::current_exception();
  }
  // No task of this run may outlive it: they all reach into the client.
  tasks_->cancel_all();
  co_await tasks_->drain(base::seconds(closer_.settings().http_timeout_s + 1.0),
                         base::seconds(1.0));
  if (http_) http_->close();
  http_.reset();
  loop_.store(nullptr);
  loop_thread_.store(std::thread::id());
  reader_.reset();
  tasks_.reset();
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> AssemblySyncSttClient::await_jobs() {
  // No limit of its own: each phase of every exchange has the HTTP client's.
  while (jobs_in_flight_ > 0) co_await tasks_->wait_idle(std::chrono::hours(24 * 365));
}

asio::awaitable<void> AssemblySyncSttClient::consume(audio::SttChunkReader reader, base::CancelToken token) {
  struct Done {
    base::AsyncEvent event;
    ~Done() { event.set(); }
  } done{intake_done_};
  audio::SttChunkStream stream = reader.stamped();
  const std::int64_t chunk_source = std::max<std::int64_t>(1, audio::audio_config().stt_source_samples);
  for (;;) {
    if (stop_backlog_samples_ && *stop_backlog_samples_ <= 0) break;
    std::optional<audio::SttChunk> chunk = co_await stream.next(token);
    if (!chunk) break;
    if (stop_backlog_samples_) *stop_backlog_samples_ -= chunk_source;
    if (chunk->pcm.empty()) continue;
    closer_.on_pcm(std::string_view(reinterpret_cast<const char*>(chunk->pcm.data()), chunk->pcm.size()));
  }
}

void AssemblySyncSttClient::request_stop() {
  if (stop_requested_) return;
  stop_requested_ = true;
  // What the ring holds for this reader now (reader lag and the tail the
  // engine flushed just before) still belongs to the session; anything
  // captured later does not. Without a reader yet, run() measures it when
  // the reader opens.
  if (reader_) stop_backlog_samples_ = reader_->backlog_samples();
  stop_event_.set();
}

asio::awaitable<void> AssemblySyncSttClient::transcribe_and_emit(SyncSlice slice, base::CancelToken cancel) {
  struct InFlight {
    std::size_t& count;
    ~InFlight() { --count; }
  } in_flight{jobs_in_flight_};
  EmissionTicket ticket(order_, slice.generation, slice.seq);
  std::optional<base::Json> document;
  if (caret_context_ && document_context_) {
    try {
      document = document_context_();
    } catch (...) {
      sync_log().debug("{} document_context_payload callback failed\n{}", kSyncLogPrefix,
                       base::describe_failure(std::current_exception()));
    }
  }
  std::optional<base::Json> pre_inject;
  if (config_.pre_inject_payload) {
    try {
      pre_inject = config_.pre_inject_payload();
    } catch (...) {
      sync_log().debug("{} pre_inject_payload callback failed\n{}", kSyncLogPrefix,
                       base::describe_failure(std::current_exception()));
    }
  }
  base::Json config = slice_config({.keyterms = keyterms_, .voice_commands = voice_commands_,
                                    .session_id = session_id_, .build_channel = build_channel_,
                                    .reason = slice.reason, .document_context = std::move(document),
                                    .conversation_context =
                                        trim_conversation_context(context_, closer_.settings().context_max_chars),
                                    .pre_inject = std::move(pre_inject),
                                    .system_prompt = closer_.settings().system_prompt,
                                    .isolated_prompt = closer_.settings().isolated_prompt,
                                    .speech_end_to_post_ms = speech_end_gap_ms(slice.speech_end_ts, now())});
  std::optional<SliceReply> reply;
  if (http_) {
    HttpRequest request = slice_http_request(proxy_url_, auth_token_.reveal(), slice.pcm, config,
                                             closer_.settings().http_timeout_s);
    reply = co_await post_slice(*http_, std::move(request), slice.seq, slice.reason, config, [this] { return now(); },
                                std::move(cancel));
  }
  ticket.arrive([this, reply = std::move(reply), slice = std::move(slice)] {
    if (!reply) {
      closer_.rebuffer_failed_slice(slice);
      return;
    }
    if (reply->text.empty()) return;
    context_ = trim_conversation_context({reply->text}, closer_.settings().context_max_chars);
    if (slice.speech_end_ts > 0) {
      sync_log().info("{} commit seq={} reason={} speech_to_token_ms={:.0f}", kSyncLogPrefix, slice.seq,
                      wire_value(slice.reason), (now() - slice.speech_end_ts) * 1000.0);
    }
    emit_token(*reply);
  });
}

void AssemblySyncSttClient::emit_token(const SliceReply& reply) {
  if (!config_.on_token) return;
  try {
    config_.on_token(sync_slice_token(session_id_, reply.text, reply.spoken_period, reply.pre_inject));
  } catch (...) {
    sync_log().error("{} token callback failed\n{}", kSyncLogPrefix, base::describe_failure(std::current_exception()));
  }
}

void AssemblySyncSttClient::reset() {
  stop_requested_ = false;
  stop_backlog_samples_.reset();
  context_.clear();
  session_id_.clear();
  build_channel_.clear();
  closer_.reset();
  order_.reset(closer_.generation());
}

}  // namespace corvane
