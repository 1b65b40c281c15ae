#pragma once
// The proxy's spellcheck verdict on one text, and one answered spellcheck
// request, as the engine's records carry them. Correction itself lives with the spelling corrector.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/correction_detail.h"

namespace corvane {

// Immutable once made.
struct ProxySpellcheck {
  // "ok" when the proxy ran the check, otherwise its reason for not running
  // it ("timeout", "error", "not_ready", ...).
  std::string status = {};
  std::vector<CorrectionDetail> corrections = {};
  // How long the engine waited when it asked over the recognition socket;
  // absent for a verdict that came with the final.
  std::optional<double> request_ms = {};

  bool operator==(const ProxySpellcheck&) const = default;
};

// Keys "status", "corrections", then "request_ms" only when present. The
// reader is lenient: a missing or non-text status reads as "", a missing or
// non-list corrections as empty (non-object entries are skipped), a missing
// or non-numeric request_ms as absent.
void to_json(base::Json& json, const ProxySpellcheck& value);
void from_json(const base::Json& json, ProxySpellcheck& value);

// One answered spellcheck request, before it is merged onto the commit.
struct StandaloneSpellcheck {
  std::u32string input_text = {};
  std::u32string corrected = {};
  // Each {"original", "corrected", "reason"}.
  std::vector<std::map<std::string, std::string>> corrections = {};
  double latency_ms = 0.0;  // 0 when the verdict came with the final
  std::int64_t started_at_ms = 0;

  bool operator==(const StandaloneSpellcheck&) const = default;
};

}  // namespace corvane
