#pragma once
// A pre-inject formatter that answers every request with the outcome set
// on it (the request's own text when that outcome has none and `blank` is
// off) and keeps the requests it was sent; a fixed caret reading to go
// with it.
#include <string>
#include <string_view>
#include <vector>

#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/records/injection_context.h"

namespace corvane::test {

class ScriptedFormatter final : public PreInjectFormatter {
 public:
  std::string_view backend_name() const override { return "vestrel_qwen"; }
  FormatOutcome format_text(const FormatRequest& request) override {
    requests.push_back(request);
    FormatOutcome out = outcome;
    if (out.text.empty() && !blank) out.text = request.text;
    return out;
  }
  // Every later request gets `status` and `text`.
  void answer(std::string status, std::u32string text = {}) {
    outcome = FormatOutcome{};
    outcome.status = std::move(status);
    outcome.text = std::move(text);
    outcome.backend = "vestrel_qwen";
    outcome.latency_ms = 42.7;
    outcome.transport = "socket";
  }

  FormatOutcome outcome;
  bool blank = false;
  std::vector<FormatRequest> requests;
};

class FixedContext final : public InjectionContextProvider {
 public:
  InjectionContext context_for_commit() const override { return context; }
  InjectionContext context{U"The exam was normal.", U"", "caret", std::string(BOUNDARY_OWN_TAIL)};
};

}  // namespace corvane::test
