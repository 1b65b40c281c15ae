/*
 * Takes a text through the cheap skips, builds the formatter's request from the snapshot, the
 * caret and the caller's options, makes the call and counts the outcome. A skip and a failure both
 * come back as none, which leaves the caller with its own text. The context source is counted
 * while the request is built, the outcome only once the formatter has returned.
 */
#include "corvane/preinject/pre_inject_driver.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/failure.h"
#include "base/unicode.h"
#include "corvane/config/engine_log.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {

namespace {

using engine_log::logger;
namespace uc = base::unicode;

}  // namespace

std::optional<FormatRequest> pre_inject_request_for(const PreInjectSnapshot& snapshot,
                                                    const InjectionContextProvider& caret, std::u32string_view text,
                                                    const HopOptions& options) {
  // The back-delete is applied first, so that mode, join mark and casing are all judged on the
  // text as it will stand before the caret.
  InjectionContext context = context_after_commit_back_delete(options.context ? *options.context
                                                                              : caret.context_for_commit(),
                                                              text);
  // An empty forced mode counts as no mode. A real one bypasses pre_inject_mode_for, and with it
  // the skip count.
  std::optional<std::string> mode =
      options.mode && !options.mode->empty() ? options.mode : pre_inject_mode_for(snapshot, context, text);
  // A turn head on a seam hops even when the text and boundary gave no ground for it.
  if (!mode && options.opens_turn_seam) mode = std::string(MODE_PUNCTUATED);
  if (!mode) return std::nullopt;

  std::optional<bool> end_punct;
  std::optional<bool> leading_join = options.leading_join;
  if (*mode == MODE_PUNCTUATED) {
    // Clipping comes before the join and casing questions, so they are answered from the same
    // context the formatter is sent.
    context = context.clipped_for_join();
    end_punct = seam_punctuation_allowed(snapshot);
    // The caller's own choice stands; otherwise a join mark needs both the session's permission
    // and a tail that calls for one.
    if (!leading_join) {
      leading_join = *end_punct && leading_join_for(text, context, options.continues_turn);
    }
  } else if (!leading_join) {
    leading_join = false;
  }
  snapshot.stats->record_context(context.source());

  FormatRequest request;
  request.text = std::u32string(text);
  request.timeout_s = static_cast<double>(snapshot.timeout_ms) / 1000.0;
  request.colon_command_mode = std::string(snapshot.commands->colon_command_mode_value());
  PreferredCasingMap preferred = pre_inject_preferred_casing(snapshot);
  // The caps are read from the map before the next line moves it away; likewise the casing
  // question reads the context before that is moved.
  request.keep_caps = pre_inject_keep_caps(preferred);
  request.preferred_casing = std::move(preferred);
  request.join_casing = casing_hop_requested(text, context, options.opens_turn_seam);
  request.context = std::move(context);
  request.mode = std::move(*mode);
  request.voiced_command_indices = options.voiced_command_indices;
  request.session_uuid = snapshot.session_uuid;
  request.commit_id = options.commit_id;
  request.spellcheck = options.spellcheck;
  // Calling an empty std::function throws, hence the test before the lookup.
  if (options.spellcheck && snapshot.protected_terms_for) request.protected_terms = snapshot.protected_terms_for(text);
  request.stt_mode = snapshot.stt_mode_label;
  request.leading_join = leading_join;
  request.end_punct = end_punct;
  return request;
}

std::optional<HopResult> run_pre_inject_formatter(PreInjectFormatter& formatter, const PreInjectSnapshot& snapshot,
                                                  const InjectionContextProvider& caret, std::u32string_view text,
                                                  const HopOptions& options) {
  if (uc::strip(text).empty()) return std::nullopt;
  if (contains_macro_placeholders(text)) {
    logger().debug("pre-inject skipped commit with macro placeholders");
    return std::nullopt;
  }
  if (snapshot.commands->commit_bypasses_pre_inject(text)) {
    logger().debug("pre-inject skipped voice-command-only text");
    return std::nullopt;
  }
  if (std::none_of(text.begin(), text.end(), [](char32_t c) { return uc::is_alnum(c); })) {
    logger().debug("pre-inject skipped punctuation-only text");
    return std::nullopt;
  }
  std::optional<FormatRequest> request;
  FormatOutcome outcome;
  // The try also covers building the request, so a throwing dictionary or term lookup costs the
  // hop and not the commit.
  try {
    request = pre_inject_request_for(snapshot, caret, text, options);
    if (!request) return std::nullopt;
    outcome = formatter.format_text(*request);
  } catch (...) {
    logger().warning("pre-inject formatter raised \u2014 keeping original text\n{}",
                     base::describe_failure(std::current_exception()));
    return std::nullopt;
  }
  snapshot.stats->record(outcome, request->mode);
  return HopResult{std::move(outcome), request->mode, *request->context};
}

}  // namespace corvane
