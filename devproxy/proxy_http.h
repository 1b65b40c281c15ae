#pragma once
// The development proxy's HTTP answers, without the socket: a deterministic
// stand-in for the proxy's spellcheck endpoints. "…/spellcheck" corrects the
// words of a misspelling table (whole words, casing kept, protected terms
// untouched) and answers corrected_text and corrections; "…/spellcheck/track"
// takes a tracking report (200, its counts logged); "…/llm/pre_inject_format"
// gets the rule-based stand-in of pre_inject_standin.h, under its fault
// plan; "…/llm/post_edit_correction" the model stand-in of
// post_edit_standin.h. A malformed body gets 400 with the reason,
// an unknown path 404. A scripted status and delay make the spellcheck fail
// or answer late.
//
// A reply may also be chunked (Transfer-Encoding: chunked): its pieces are
// written one by one, each after its own delay, as a streamed reply is, and
// the connection is kept until the body is over.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

class PreInjectPlan;

inline constexpr std::size_t kProxyHttpBodyLimit = 1024 * 1024;

// Misspelt word (lower-case) to its correction.
using MisspellingTable = std::map<std::u32string, std::u32string>;

// Reads "wrong<TAB>right" lines; blank lines and "#" comments are skipped.
// Throws std::runtime_error for a missing file or a line of another shape.
MisspellingTable load_misspelling_table(const std::filesystem::path& file);
MisspellingTable parse_misspelling_table(std::string_view text);

struct ProxyHttpOptions {
  MisspellingTable misspellings = {};
  // Every spellcheck answers this status when set (a JSON error body).
  std::optional<int> spellcheck_status = {};
  // Every spellcheck's answer waits this long.
  std::chrono::milliseconds spellcheck_delay{0};
  // The pre-inject faults and counts, shared with the socket; none: every
  // request gets the stand-in's answer.
  std::shared_ptr<PreInjectPlan> pre_inject = {};
};

// Lets a held chunked reply go on once a test opens it; thread-safe.
class ReplyGate {
 public:
  void open() { open_ = true; }
  bool is_open() const { return open_; }

 private:
  std::atomic<bool> open_ = false;
};

// One piece of a chunked reply: written as a chunk of its own once its delay
// has passed and its gate, when it has one, is open. An empty piece is not
// written (it would end the body).
struct TimedPiece {
  std::string bytes;
  std::chrono::milliseconds delay{0};
  std::shared_ptr<const ReplyGate> gate = {};
};

// How a chunked body ends after its pieces: with its last chunk, with
// nothing more while the connection stays open until the client goes
// (silence), or with a close before the last chunk (cut off).
enum class ChunkedEnd { finish, silence, close };

struct ChunkedBody {
  std::vector<TimedPiece> pieces;
  ChunkedEnd end = ChunkedEnd::finish;
};

struct ProxyHttpReply {
  int status = 200;
  std::string body = {};  // JSON
  std::chrono::milliseconds delay{0};
  std::string log = {};  // one line for the proxy's log
  // Close the connection after the delay instead of answering.
  bool close_without_reply = false;
  // A redirect's Location header, when not empty.
  std::string location = {};
  // "application/json" when empty.
  std::string content_type = {};
  // A chunked reply in place of `body`, written after the delay; the
  // connection closes after it.
  std::optional<ChunkedBody> chunked = {};
};

// The UTC time now as "2025-03-10T09:00:00Z".
std::string utc_now_iso8601();

// The answer to one request; never throws.
ProxyHttpReply answer_proxy_http(const ProxyHttpOptions& options, std::string_view method, std::string_view path,
                                 std::string_view body);

struct TableCorrection {
  std::u32string original;
  std::u32string corrected;
};
// `text` with the table's words corrected, and each correction made.
std::u32string correct_with_table(const MisspellingTable& table, std::u32string_view text,
                                  const std::vector<std::u32string>& protected_terms,
                                  std::vector<TableCorrection>& corrections);

}  // namespace corvane::tools
