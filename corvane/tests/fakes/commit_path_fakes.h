#pragma once
// Scripted neighbours of the commit path: the pre-inject hop, the socket and
// HTTPS spellchecks, and an emitter that records what reached it. The
// scripts run on whichever thread calls them; every record is guarded.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/commit_ports.h"
#include "corvane/records/text_provenance.h"

namespace corvane::test {

// A one-shot latch a script can block on until the test opens it.
class Latch {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Items handed over one after another on their own thread, as the
// recogniser's token thread hands its tokens or commits; `hand` is the
// hand-over.
template <class T>
class HandOverThread {
 public:
  explicit HandOverThread(std::function<void(T)> hand) : hand_(std::move(hand)), thread_([this] { run(); }) {}
  ~HandOverThread() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void hand_over(T item) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(item));
      ++queued_;
    }
    cv_.notify_all();
  }
  // Everything handed over so far has been through `hand`.
  bool idle() const {
    const std::lock_guard lock(mutex_);
    return handed_ == queued_;
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      T item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      hand_(std::move(item));
      lock.lock();
      ++handed_;
    }
  }

  std::function<void(T)> hand_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> queue_;
  std::int64_t queued_ = 0;
  std::int64_t handed_ = 0;
  bool closed_ = false;
  std::thread thread_;
};

using CommitProducer = HandOverThread<InjectCommit>;

class FakeHop final : public PreInjectHop {
 public:
  // Texts (lower-case, trimmed) that are only a voice command, besides a
  // "select" command naming its target.
  std::set<std::u32string> command_only = {U"go to end", U"insert physical exam"};
  // Rewrites the commit; the default changes nothing. Returns the combined
  // flag.
  std::function<bool(InjectCommit&)> script;

  bool commit_has_prose(std::u32string_view text) const override {
    const std::u32string trimmed(base::unicode::strip(text));
    bool letter = false;
    for (const char32_t c : trimmed) letter = letter || base::unicode::is_letter(c);
    const std::u32string lower = base::unicode::to_lower(trimmed);
    return letter && !command_only.contains(lower) && lower.rfind(U"select ", 0) != 0;
  }
  bool apply(InjectCommit& commit) override {
    {
      const std::lock_guard lock(mutex_);
      hop_inputs_.push_back(commit.final_text);
    }
    return script ? script(commit) : false;
  }
  void resolve_locally(InjectCommit& commit, std::string_view reason) override {
    const std::lock_guard lock(mutex_);
    local_.push_back({commit.commit_id, std::string(reason)});
  }

  std::vector<std::u32string> hop_inputs() const {
    const std::lock_guard lock(mutex_);
    return hop_inputs_;
  }
  std::size_t local_count() const {
    const std::lock_guard lock(mutex_);
    return local_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::u32string> hop_inputs_;
  std::vector<std::pair<std::string, std::string>> local_;
};

// A hop that sets the text the model would return.
inline std::function<bool(InjectCommit&)> hop_returns(std::u32string text, bool combined = false) {
  return [text, combined](InjectCommit& commit) {
    rewrite_commit_text(commit, text, "pre_inject");
    return combined;
  };
}

class FakeSocketSpellcheck final : public SocketSpellcheck {
 public:
  std::function<base::Json(std::u32string_view text)> script;

  base::Json request_spellcheck(std::u32string_view text, const std::vector<std::string>& protected_terms,
                                double timeout_s) override {
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back({std::u32string(text), protected_terms, timeout_s});
    }
    return script(text);
  }
  struct Call {
    std::u32string text;
    std::vector<std::string> protected_terms;
    double timeout_s;
  };
  std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// The proxy's block {"status": "ok", "corrections": [...]}.
inline base::Json ok_block(const std::vector<std::pair<std::string, std::string>>& corrections) {
  base::Json block = base::Json::object();
  block["status"] = "ok";
  block["corrections"] = base::Json::array();
  for (const auto& [original, corrected] : corrections) {
    base::Json entry = base::Json::object();
    entry["original"] = original;
    entry["corrected"] = corrected;
    entry["reason"] = "symspell";
    block["corrections"].push_back(entry);
  }
  return block;
}

class FakeHttpsSpellcheck final : public HttpsSpellcheck {
 public:
  std::function<HttpsSpellcheckAnswer(std::u32string_view text)> script;
  // The report cannot be handed over.
  std::atomic<bool> track_fails{false};

  HttpsSpellcheckAnswer spellcheck_sync(std::u32string_view text, double timeout_s,
                                        const std::vector<std::string>& protected_terms) override {
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back({std::u32string(text), protected_terms, timeout_s});
    }
    return script(text);
  }
  void track_spellcheck(std::string uuid, double, std::vector<std::map<std::string, std::string>> corrections,
                        std::int64_t commit_word_count) override {
    if (track_fails) throw std::runtime_error("report refused");
    const std::lock_guard lock(mutex_);
    tracked_.push_back({std::move(uuid), std::move(corrections), commit_word_count});
  }
  struct Call {
    std::u32string text;
    std::vector<std::string> protected_terms;
    double timeout_s;
  };
  struct Tracked {
    std::string uuid;
    std::vector<std::map<std::string, std::string>> corrections;
    std::int64_t words;
  };
  std::vector<Call> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Tracked> tracked() const {
    const std::lock_guard lock(mutex_);
    return tracked_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<Tracked> tracked_;
};

// An answer that replaces each pair's first word in the text as given.
inline HttpsSpellcheckAnswer https_answer(std::u32string corrected,
                                          const std::vector<std::pair<std::string, std::string>>& corrections) {
  HttpsSpellcheckAnswer answer;
  answer.corrected_text = std::move(corrected);
  for (const auto& [original, fixed] : corrections) {
    answer.corrections.push_back({{"original", original}, {"corrected", fixed}, {"reason", "symspell"}});
  }
  return answer;
}

// Records each commit that reached it, in arrival order. Loop only.
class RecordingEmitter final : public CommitEmitter {
 public:
  std::set<std::int64_t> fail_seqs;
  std::set<std::int64_t> suppress_seqs;

  boost::asio::awaitable<bool> emit(InjectCommit commit, std::int64_t) override {
    if (fail_seqs.contains(commit.emit_seq)) throw std::runtime_error("frame lost");
    if (suppress_seqs.contains(commit.emit_seq)) co_return false;
    emitted.push_back(std::move(commit));
    co_return true;
  }
  std::vector<std::int64_t> seqs() const {
    std::vector<std::int64_t> out;
    for (const InjectCommit& commit : emitted) out.push_back(commit.emit_seq);
    return out;
  }

  std::vector<InjectCommit> emitted;
};

}  // namespace corvane::test
