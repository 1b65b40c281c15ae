#pragma once
// One blocking run of the pre-inject hop for a text: the cheap skips first
// (blank, an unfilled macro blank, a command alone, punctuation alone), the
// mode and the caret context, the formatter's arguments, the call, and the
// statistics. Worker threads only; several runs may overlap.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/preinject/format_outcome.h"
#include "corvane/preinject/pre_inject_decisions.h"
#include "corvane/preinject/pre_inject_formatter.h"
#include "corvane/records/injection_context.h"

namespace corvane {

struct HopOptions {
  // Forces a mode instead of deciding one.
  std::optional<std::string> mode = {};
  std::optional<std::set<std::int64_t>> voiced_command_indices = {};
  // Replaces the caret tracker's context.
  std::optional<InjectionContext> context = {};
  bool spellcheck = false;
  std::optional<bool> leading_join = {};
  bool opens_turn_seam = false;
  bool continues_turn = false;
  std::optional<std::string> commit_id = {};
};

struct HopResult {
  FormatOutcome outcome;
  std::string mode;
  // The context sent: clipped to the join window in punctuated mode.
  InjectionContext context;
};

// The arguments the formatter gets, or none when the hop is skipped.
std::optional<FormatRequest> pre_inject_request_for(const PreInjectSnapshot& snapshot,
                                                    const InjectionContextProvider& caret, std::u32string_view text,
                                                    const HopOptions& options);

// None when the hop was skipped or the formatter threw (logged).
std::optional<HopResult> run_pre_inject_formatter(PreInjectFormatter& formatter, const PreInjectSnapshot& snapshot,
                                                  const InjectionContextProvider& caret, std::u32string_view text,
                                                  const HopOptions& options = {});

}  // namespace corvane
