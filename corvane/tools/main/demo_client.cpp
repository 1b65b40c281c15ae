// A scripted UI-link client for the engine's main job: connects to a running
// engine as the app does and drives one dictation session.
//
// Without --play: starts a session, lets the microphone run for
// --capture-seconds, stops it and shuts the engine down, printing every
// frame it sends ("->") and receives ("<-").
//
// With --play: starts a session, runs the play command (which plays a
// dictated passage into the microphone) and, once it has ended, waits for
// the engine's hard pause (at most --settle-seconds), stops the session and
// shuts the engine down. It prints the device opened, each inject.commit
// with its text as it arrives, each inject.turn_reconcile with what the
// app's full-turn merge made of it (every one acknowledged with
// inject.turn_reconcile.ack; a words-only reconcile fails the run), then the
// level and pause events as a compact timeline, and the text the app would
// have typed. With --expect that text
// must equal the file's (its one trailing line feed not counted).
//
// With --presses N (and --play) the session is started, played and stopped
// N times over the one link, each press typing into a field of its own and
// checked against --expect on its own. --expect may be given once per press:
// the n-th file is press n's, and the last one serves every later press.
// With --turn-ends each press's recogniser turns must each end
// (inject.turn_reconcile) after the turn's commits and before the next
// turn's.
//
// With --post-edit (and --play), after the stop it sends one
// document.post_edit over the typed text and prints the reply, which must
// succeed.
//
// With --frames every frame received (events and responses) is also written
// to the file, as the engine sent it, one JSON text a line.
//
// With --upload-url URL each session.start carries signed upload URLs under
// URL for the recording and its sidecar; after each stop the client waits
// for recording.uploaded and prints the recording events, any
// pipeline.pressure and the two monitors' summaries from session.stats
// (event_loop_lag, pipeline_pressure). The upload must succeed.
//
// Exits 0 when every step got the answer it expects, 1 otherwise.
//
//   corvane_demo_client --port 8765 [--capture-seconds 1] [--timeout-seconds 10] [--frames FILE]
//   corvane_demo_client --port 8765 --play 'paplay passage.wav' [--expect passage.expected.txt]...
//                       [--settle-seconds 8] [--timeout-seconds 20] [--frames FILE] [--post-edit]
//                       [--presses N] [--turn-ends] [--upload-url URL]
//
// CORVANE_LINK_TOKEN, when set, is sent as the link's bearer token.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commands/definitions.h"
#include "corvane/commands/registry.h"
#include "corvane/tests/support/ws_test_client.h"
#include "corvane/tools/app/timeline.h"
#include "corvane/tools/app/turn_end_order.h"
#include "corvane/tools/app/typed_text.h"

namespace {

using base::Json;
using Clock = std::chrono::steady_clock;
using corvane::test::WsTestClient;

struct Options {
  int port = 8765;
  double capture_seconds = 1.0;
  double timeout_seconds = 10.0;
  std::string play;
  // One expected text per press; the last serves every later press.
  std::vector<std::string> expect;
  double settle_seconds = 8.0;
  std::string frames;
  bool post_edit = false;
  int presses = 1;
  bool turn_ends = false;
  std::string upload_url;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--post-edit") {
      options.post_edit = true;
      continue;
    }
    if (arg == "--turn-ends") {
      options.turn_ends = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (arg == "--port") {
      options.port = std::atoi(value);
    } else if (arg == "--capture-seconds") {
      options.capture_seconds = std::atof(value);
    } else if (arg == "--timeout-seconds") {
      options.timeout_seconds = std::atof(value);
    } else if (arg == "--play") {
      options.play = value;
    } else if (arg == "--expect") {
      options.expect.emplace_back(value);
    } else if (arg == "--settle-seconds") {
      options.settle_seconds = std::atof(value);
    } else if (arg == "--frames") {
      options.frames = value;
    } else if (arg == "--presses") {
      options.presses = std::atoi(value);
    } else if (arg == "--upload-url") {
      options.upload_url = value;
    } else {
      return std::nullopt;
    }
  }
  if (options.port <= 0 || options.port > 65535 || options.presses < 1) return std::nullopt;
  if ((!options.expect.empty() || options.post_edit || options.presses > 1 || options.turn_ends) &&
      options.play.empty()) {
    return std::nullopt;
  }
  return options;
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string type_of(const Json& frame) { return frame.value("type", ""); }

const Json& payload_of(const Json& frame) {
  static const Json empty = Json::object();
  const auto found = frame.find("payload");
  return found != frame.end() && found->is_object() ? *found : empty;
}

class Script {
 public:
  Script(boost::asio::io_context& loop, Options options) : client_(loop), options_(std::move(options)) {}

  // Opens the --frames file, when one is asked for.
  bool open_frames() {
    if (options_.frames.empty()) return true;
    frames_.open(options_.frames, std::ios::binary | std::ios::trunc);
    if (!frames_) std::printf("cannot write %s\n", options_.frames.c_str());
    return static_cast<bool>(frames_);
  }

  bool connect() {
    std::vector<corvane::test::Header> headers;
    if (const char* token = std::getenv("CORVANE_LINK_TOKEN"); token && *token) {
      headers.emplace_back("Authorization", std::string("Bearer ") + token);
    }
    // The engine may still be binding its port.
    const auto deadline = Clock::now() + timeout();
    while (Clock::now() < deadline) {
      if (client_.connect(options_.port, headers, std::chrono::milliseconds(1000))) {
        std::printf("connected to ws://127.0.0.1:%d\n", options_.port);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("could not connect to ws://127.0.0.1:%d\n", options_.port);
    return false;
  }

  bool send(const Json& frame) {
    std::printf("-> %s\n", frame.dump().c_str());
    std::fflush(stdout);
    return client_.send_text(frame.dump());
  }

  // Every received frame goes to the observer; frames of the quiet types are
  // not printed.
  void observe(std::function<void(const Json&)> observer, std::set<std::string> quiet_types) {
    observer_ = std::move(observer);
    quiet_types_ = std::move(quiet_types);
  }

  // Reads frames until one satisfies `done` (true) or the time is up, the
  // link closes, or `give_up` holds (false). `give_up` is tested at least
  // every 100 ms.
  bool read_until(const std::function<bool(const Json&)>& done, Clock::duration within,
                  const std::function<bool()>& give_up = {}) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
      if (give_up && give_up()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      const std::optional<std::string> text =
          client_.read_text(std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
      if (!text) {
        if (client_.closed()) break;
        continue;
      }
      record_frame(*text);
      std::optional<Json> frame = parse_frame(*text);
      if (!frame) continue;
      received_.push_back(*frame);
      if (!quiet_types_.contains(type_of(*frame))) {
        std::printf("<- %s\n", frame->dump().c_str());
        std::fflush(stdout);
      }
      if (observer_) observer_(*frame);
      if (done(*frame)) return true;
    }
    return false;
  }

  bool read_response(std::string_view type, const std::string& request_id) {
    const bool got = read_until(
        [&](const Json& f) { return type_of(f) == std::string(type) && f.value("request_id", "") == request_id; },
        timeout());
    if (!got) std::printf("no %s for %s\n", std::string(type).c_str(), request_id.c_str());
    return got;
  }

  const Json* find(std::string_view type) const {
    for (const Json& frame : received_) {
      if (type_of(frame) == type) return &frame;
    }
    return nullptr;
  }
  std::vector<Json> find_all(std::string_view type) const {
    std::vector<Json> found;
    for (const Json& frame : received_) {
      if (type_of(frame) == type) found.push_back(frame);
    }
    return found;
  }
  int index_of(std::string_view type) const {
    for (std::size_t i = 0; i < received_.size(); ++i) {
      if (type_of(received_[i]) == type) return static_cast<int>(i);
    }
    return -1;
  }

  // A new press looks only at its own frames.
  void forget_received() { received_.clear(); }

  WsTestClient& client() { return client_; }
  Clock::duration timeout() const { return seconds(options_.timeout_seconds); }
  const Options& options() const { return options_; }

 private:
  // The frame as it arrived. JSON allows a raw line feed only between
  // tokens, so turning one into a blank keeps the frame's meaning and keeps
  // it on one line.
  void record_frame(std::string text) {
    if (!frames_.is_open()) return;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    frames_ << text << '\n';
    frames_.flush();
  }

  static std::optional<Json> parse_frame(const std::string& text) {
    base::JsonParseError error;
    Json frame = base::parse_outside_json(text, error);
    if (frame.is_discarded()) return std::nullopt;
    return frame;
  }

  WsTestClient client_;
  Options options_;
  std::ofstream frames_;
  std::vector<Json> received_;
  std::function<void(const Json&)> observer_;
  std::set<std::string> quiet_types_;
};

bool check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  return ok;
}

Json request(const char* type, const char* request_id) {
  Json frame = Json::object();
  frame["type"] = type;
  frame["request_id"] = request_id;
  return frame;
}

// The `context.caret` reading after the `number`-th commit.
Json caret_reading(const corvane::tools::TypedText& typed, const std::string& commit_id, int number) {
  Json frame = request("context.caret", ("demo-caret-" + std::to_string(number)).c_str());
  frame["text_before"] = typed.text();
  frame["text_after"] = "";
  frame["field_key"] = "demo-field";
  frame["after_commit_id"] = commit_id;
  return frame;
}

// The app's answer to a reconcile it has finished with: the turn as the
// engine sent it, and when it was applied.
Json reconcile_ack(const Json& reconcile) {
  Json ack = Json::object();
  ack["type"] = "inject.turn_reconcile.ack";
  const auto turn = reconcile.find("turn_order");
  ack["turn_order"] = turn == reconcile.end() ? Json() : *turn;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  ack["timing"] = Json{{"applied_ts_ms", static_cast<std::int64_t>(now.count())}};
  return ack;
}

// A request id of the `press`-th press: the first press's is `base` itself.
std::string press_id(const std::string& base, int press) {
  return press == 1 ? base : base + "-" + std::to_string(press);
}

// session.created (on the first press), then session.start with its
// response and pipeline.started before it.
bool start_session(Script& script, bool& ok, int press = 1) {
  if (press == 1) {
    ok &= check(script.read_until([](const Json& f) { return type_of(f) == "session.created"; }, script.timeout()),
                "session.created received first");
  }
  const std::string id = press_id("demo-start", press);
  Json start = request("session.start", id.c_str());
  start["start_attempt_id"] = "demo-attempt-" + std::to_string(press);
  start["dareduziv_uuid"] = "demo_session_" + std::to_string(press);
  if (const std::string& upload = script.options().upload_url; !upload.empty()) {
    // Signed as the backend signs them; the receiver never prints the query.
    const std::string stem = upload + "/recordings/tarvik_dareduziv_audio_demo_session_" + std::to_string(press);
    start["wav_signed_url"] = stem + ".wav?X-Goog-Signature=development";
    start["meta_signed_url"] = stem + ".json?X-Goog-Signature=development";
  }
  if (!script.send(start) || !script.read_response("session.start.response", id)) return false;
  const Json* started = script.find("session.start.response");
  ok &= check(started && started->value("success", false), "session.start succeeded");
  ok &= check(script.index_of("pipeline.started") >= 0 &&
                  script.index_of("pipeline.started") < script.index_of("session.start.response"),
              "pipeline.started arrived before the session.start response");
  return true;
}

// With --upload-url, after a stop: the recording's events (the upload ends
// after pipeline.stopped), the pressure changes and the monitors' summaries.
void report_diagnostics(Script& script, bool& ok) {
  if (script.options().upload_url.empty()) return;
  if (!script.find("recording.uploaded")) {
    script.read_until([](const Json& f) { return type_of(f) == "recording.uploaded"; }, script.timeout());
  }
  const Json* saved = script.find("recording.saved");
  const Json* uploaded = script.find("recording.uploaded");
  const Json* stats = script.find("session.stats");
  std::printf("recording.saved: %s\n", saved ? payload_of(*saved).dump().c_str() : "none");
  std::printf("recording.uploaded: %s\n", uploaded ? payload_of(*uploaded).dump().c_str() : "none");
  for (const Json& change : script.find_all("pipeline.pressure")) {
    std::printf("pipeline.pressure: %s\n", payload_of(change).dump().c_str());
  }
  bool summaries = stats != nullptr;
  for (const char* key : {"event_loop_lag", "pipeline_pressure"}) {
    const Json summary = stats ? payload_of(*stats).value(key, Json()) : Json();
    summaries &= summary.is_object();
    std::printf("session.stats %s: %s\n", key, summary.dump().c_str());
  }
  ok &= check(saved != nullptr, "recording.saved received");
  ok &= check(uploaded && payload_of(*uploaded).value("success", false), "the recording was uploaded");
  ok &= check(summaries, "session.stats carries both monitors' summaries");
}

// session.stop until pipeline.stopped.
bool stop_session(Script& script, bool& ok, int press = 1) {
  const std::string id = press_id("demo-stop", press);
  if (!script.send(request("session.stop", id.c_str())) || !script.read_response("session.stop.response", id)) {
    return false;
  }
  ok &= check(script.read_until([](const Json& f) { return type_of(f) == "pipeline.stopped"; }, script.timeout()),
              "pipeline.stopped received");
  report_diagnostics(script, ok);
  return true;
}

// engine.shutdown until the engine closes the link.
bool shut_down(Script& script, bool& ok) {
  if (!script.send(request("engine.shutdown", "demo-shutdown")) ||
      !script.read_response("engine.shutdown.response", "demo-shutdown")) {
    return false;
  }
  const bool closed =
      script.client().wait_closed(std::chrono::duration_cast<std::chrono::milliseconds>(script.timeout()));
  ok &= check(closed, "the engine closed the link");
  if (closed && script.client().close_code()) {
    std::printf("link closed by the engine with code %u\n", static_cast<unsigned>(*script.client().close_code()));
  }
  return true;
}

bool stop_and_shut_down(Script& script, bool& ok) { return stop_session(script, ok) && shut_down(script, ok); }

// One document.post_edit over the typed text, as the app's background
// post-edit sends it; its reply printed.
bool post_edit_typed_text(Script& script, const std::string& typed, bool& ok) {
  Json frame = request("document.post_edit", "demo-post-edit");
  frame["target_text"] = typed;
  // The caret at the end of the passage, in code points.
  frame["anchor_offset"] = static_cast<std::int64_t>(base::utf8_to_u32(typed).size());
  frame["dispatch_id"] = "demo-post-edit";
  frame["profile"] = "sealed_local";
  if (!script.send(frame) || !script.read_response("document.post_edit.response", "demo-post-edit")) return false;
  const Json* reply = script.find("document.post_edit.response");
  std::printf("document.post_edit reply: %s\n", reply ? reply->dump().c_str() : "none");
  ok &= check(reply && reply->value("success", false), "document.post_edit succeeded");
  return true;
}

int run_capture(Script& script) {
  if (!script.connect()) return 1;
  bool ok = true;
  if (!start_session(script, ok)) return 1;
  // The microphone captures while the session runs.
  script.read_until([](const Json&) { return false; }, seconds(script.options().capture_seconds));
  if (!stop_and_shut_down(script, ok)) return 1;
  return ok ? 0 : 1;
}

// The play command, run by the shell in a child process of its own.
class Player {
 public:
  bool start(const std::string& command) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0;
  }
  // True once the child has ended; its exit status is then in status().
  bool ended() {
    if (pid_ <= 0) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    pid_ = -1;
    return true;
  }
  int status() const { return status_; }
  ~Player() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text as one quoted block, line feeds shown.
void print_block(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) std::printf("  | %s\n", line.c_str());
  if (text.empty() || text.back() == '\n') std::printf("  |\n");
}

std::string device_text(const Json& device) {
  if (!device.is_object() || device.empty()) return "(not reported)";
  std::string out = device.value("device_name", std::string("?"));
  for (const char* key : {"hostapi", "device_id"}) {
    if (const auto found = device.find(key); found != device.end() && found->is_string() && !found->empty()) {
      out += std::string(", ") + key + " " + found->get<std::string>();
    }
  }
  return out;
}

// A press's expected text and the file it came from.
struct ExpectedText {
  std::string path;
  std::string text;
};

// What one press saw of the engine: the field it typed into, its timeline
// and the order of its turns' commits and ends.
struct Press {
  explicit Press(const corvane::commands::CommandRegistry& registry)
      : typed(registry.get_pass_through_structural_phrases()) {}
  corvane::tools::TypedText typed;
  corvane::tools::SessionTimeline timeline;
  corvane::tools::TurnEndOrder turn_ends;
  std::string pause_state;
  int commits = 0;
};

std::optional<std::int64_t> turn_of(const Json& payload) {
  const auto found = payload.find("turn_order");
  if (found == payload.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// Plays the passage into the `number`-th session of the link and stops it.
// False when a step got no answer at all.
bool run_press(Script& script, const corvane::commands::CommandRegistry& registry, int number,
               const ExpectedText* expected, bool& ok) {
  const Options& options = script.options();
  Press press(registry);
  Clock::time_point session_start = Clock::now();
  const auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - session_start).count(); };
  script.observe(
      [&](const Json& frame) {
        const std::string type = type_of(frame);
        const Json& payload = payload_of(frame);
        if (type == "audio.amplitude") {
          press.timeline.level(since_start(), payload.value("rms", 0.0));
        } else if (type == "audio.pause") {
          press.pause_state = payload.value("derived_state", std::string("?"));
          press.timeline.pause(since_start(), press.pause_state);
        } else if (type == "inject.commit") {
          ++press.commits;
          press.turn_ends.commit(turn_of(payload));
          const std::string did = press.typed.apply_commit(payload);
          // As the app does after applying a commit: the field's text before
          // the caret (nothing follows it here), stamped with the commit.
          script.send(caret_reading(press.typed, payload.value("commit_id", std::string()), press.commits));
          std::printf("[%5.1f s] inject.commit #%d (%s, %s): %s%s\n", since_start(), press.commits,
                      payload.value("boundary_kind", std::string("?")).c_str(),
                      payload.value("prefix_action", std::string("?")).c_str(),
                      Json(payload.value("text", std::string())).dump().c_str(),
                      did == "typed" ? "" : ("  -> " + did).c_str());
        } else if (type == "inject.turn_reconcile") {
          press.turn_ends.turn_end(turn_of(payload));
          const corvane::tools::ReconcileOutcome did = press.typed.apply_reconcile(payload);
          const auto text = payload.find("text");
          std::printf("[%5.1f s] inject.turn_reconcile turn %s: %s -> %s\n", since_start(),
                      payload.value("turn_order", Json()).dump().c_str(),
                      text == payload.end() ? "(no text)" : text->dump().c_str(), did.said.c_str());
          if (did.unsupported) ok &= check(false, "the reconcile is one the client can apply");
          // Every reconcile that ends is acknowledged, as the app does.
          script.send(reconcile_ack(payload));
        }
      },
      {"audio.amplitude", "audio.pause", "inject.commit", "inject.turn_reconcile", "stt.activity", "turn.timing",
       "context.caret.response"});

  script.forget_received();
  session_start = Clock::now();
  if (options.presses > 1) std::printf("\npress %d of %d\n", number, options.presses);
  if (!start_session(script, ok, number)) return false;
  if (const Json* started = script.find("pipeline.started")) {
    std::printf("device opened: %s\n", device_text(payload_of(*started).value("opened_device", Json())).c_str());
  }

  Player player;
  const double play_from = since_start();
  if (!check(player.start(options.play), "the passage started playing")) return false;
  std::printf("[%5.1f s] playing: %s\n", play_from, options.play.c_str());
  // The passage plays in real time; the engine's events arrive meanwhile.
  script.read_until([](const Json&) { return false; }, seconds(24 * 3600.0), [&] { return player.ended(); });
  const double play_to = since_start();
  ok &= check(player.status() == 0, "the passage played to its end");
  std::printf("[%5.1f s] the passage ended\n", play_to);
  // The engine commits what it holds at the speaker's hard pause.
  const bool settled = press.pause_state == "hard_pause" ||
                       script.read_until(
                           [&](const Json& f) {
                             return type_of(f) == "audio.pause" &&
                                    payload_of(f).value("derived_state", std::string()) == "hard_pause";
                           },
                           seconds(options.settle_seconds));
  std::printf("[%5.1f s] %s\n", since_start(),
              settled ? "hard pause: stopping the session" : "no hard pause in time: stopping the session");
  if (!stop_session(script, ok, number)) return false;
  if (const Json* stats = script.find("session.stats")) {
    const Json cut_marks = payload_of(*stats).value("cut_marks", Json());
    if (cut_marks.is_object()) std::printf("cut_marks: %s\n", cut_marks.dump().c_str());
  }
  if (options.post_edit && !press.typed.text().empty() && !post_edit_typed_text(script, press.typed.text(), ok)) {
    return false;
  }

  std::printf("\ntimeline (%.1f s a mark of the loudest level, \" .:-=+*#\"; pause states as they changed;"
              " the passage played %.1f s - %.1f s):\n",
              corvane::tools::SessionTimeline::kBucketS, play_from, play_to);
  for (const std::string& line : press.timeline.lines()) std::printf("%s\n", line.c_str());
  std::printf("\n%d inject.commit event(s); the text as the app would have typed it:\n", press.commits);
  print_block(press.typed.text());
  if (expected) {
    const bool same = press.typed.text() == expected->text;
    if (!same) {
      std::printf("the expected passage (%s):\n", expected->path.c_str());
      print_block(expected->text);
    }
    ok &= check(same, "the assembled text equals the expected passage");
  }
  if (options.turn_ends) {
    press.turn_ends.finish();
    for (const std::string& problem : press.turn_ends.problems()) std::printf("out of order: %s\n", problem.c_str());
    std::printf("%zu turn end(s)\n", press.turn_ends.turns_ended());
    ok &= check(press.turn_ends.problems().empty() && press.turn_ends.turns_ended() > 0,
                "every turn ended after its commits and before the next turn's");
  }
  return true;
}

int run_passage(Script& script) {
  const Options& options = script.options();
  std::vector<ExpectedText> expected;
  for (const std::string& path : options.expect) {
    std::optional<std::string> text = read_file(path);
    if (!text) {
      std::printf("cannot read %s\n", path.c_str());
      return 1;
    }
    if (text->ends_with("\n")) text->pop_back();
    expected.push_back({path, std::move(*text)});
  }
  corvane::commands::RegistryOptions registry_options;
  registry_options.client_owned_triggers.assign(corvane::commands::SCRATCHPAD_CLIENT_TRIGGERS.begin(),
                                                corvane::commands::SCRATCHPAD_CLIENT_TRIGGERS.end());
  const corvane::commands::CommandRegistry registry(std::move(registry_options));

  if (!script.connect()) return 1;
  bool ok = true;
  for (int number = 1; number <= options.presses; ++number) {
    const ExpectedText* press_expected =
        expected.empty() ? nullptr : &expected[std::min<std::size_t>(number, expected.size()) - 1];
    if (!run_press(script, registry, number, press_expected, ok)) return 1;
  }
  if (!shut_down(script, ok)) return 1;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: corvane_demo_client --port N [--capture-seconds S] [--timeout-seconds S] [--frames FILE]\n"
                 "       corvane_demo_client --port N --play COMMAND [--expect FILE]... [--settle-seconds S]"
                 " [--timeout-seconds S] [--frames FILE] [--post-edit]\n"
                 "                           [--presses N] [--turn-ends] [--upload-url URL]\n");
    return 2;
  }
  boost::asio::io_context loop;
  Script script(loop, *options);
  if (!script.open_frames()) return 1;
  const int status = options->play.empty() ? run_capture(script) : run_passage(script);
  std::printf("demo client finished with status %d\n", status);
  return status;
}
