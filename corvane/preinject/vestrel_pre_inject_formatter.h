#pragma once
// The desktop half of the pre-inject hop: asks the proxy, through a
// PreInjectClient (the socket first, HTTPS otherwise), to fix one commit's
// casing and punctuation against the caret context. What stays here: the
// cheap local skips (an unfilled macro blank, a refusing latch), the
// breaker fed with every verdict, the budget cap, the guards on the reply
// (voiced line breaks, the sent end marks on a casing-only hop) with the
// verdict positions moved along, and the pass-through with the local rules
// whenever the hop is not used or fails. Log lines carry states, counts
// and times, never dictated text.
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/postedit/pre_inject_client.h"
#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/preinject/pre_inject_latch.h"

namespace corvane {

inline constexpr std::string_view DEFAULT_UNAVAILABLE_MESSAGE =
    "Speak your own punctuation is unavailable right now. Automatic punctuation is on.";

class VestrelPreInjectFormatter final : public PreInjectFormatter {
 public:
  static constexpr std::string_view BACKEND_NAME = "vestrel_qwen";

  // `client` is shared, not owned; a default latch when none is given.
  explicit VestrelPreInjectFormatter(std::shared_ptr<PreInjectClient> client,
                                     std::shared_ptr<PreInjectLatch> latch = {});

  std::string_view backend_name() const override { return BACKEND_NAME; }
  FormatOutcome format_text(const FormatRequest& request) override;
  // The latch starts each session closed.
  void reset_session() override { latch_->reset(); }

  PreInjectLatch& latch() { return *latch_; }

  // The budget in whole milliseconds, 1 ... 800 whatever is asked.
  static std::int64_t budget_ms(double timeout_s);
  // The request the client is handed for `request`.
  static PreInjectRequest build_request(const FormatRequest& request);

 private:
  bool latch_admits_hop();
  bool record_fault(std::string_view detail, double latency_ms);
  void record_healthy();
  // The guards, each warning the first time it changes a reply.
  std::optional<std::u32string> guarded_line_breaks(std::u32string_view sent, std::u32string_view reply);
  std::u32string guarded_end_marks(std::u32string_view sent, std::u32string_view reply,
                                   const std::set<std::int64_t>& spoken_positions);

  std::shared_ptr<PreInjectClient> client_;
  std::shared_ptr<PreInjectLatch> latch_;
  std::atomic<bool> end_marks_restored_logged_{false};
  std::atomic<bool> line_breaks_restored_logged_{false};
};

// The formatter the engine keeps: disabled for backend "off", for an
// unknown backend (an error line) and without a client (an error line);
// otherwise the proxy formatter with its own latch on `latch_clock`
// (monotonic seconds; the steady clock when empty). From the environment
// when `config` is absent.
std::unique_ptr<PreInjectFormatter> create_pre_inject_formatter(std::optional<PreInjectFormatterConfig> config,
                                                                std::shared_ptr<PreInjectClient> vestrel_client,
                                                                PreInjectLatch::Clock latch_clock = {});

}  // namespace corvane
