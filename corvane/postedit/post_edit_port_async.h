#pragma once
// The post-edit port: the one provider-neutral boundary through which
// document and macro post-edits reach the backend. Kept apart from the
// result records (corvane/records/post_edit_port.h) so that the many
// includers of those records do not pull in Asio.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "corvane/postedit/document_post_edit.h"
#include "corvane/records/post_edit_port.h"

namespace corvane {

// The arguments of one post-edit call, by name; their meanings are those of
// the validated request's fields of the same names.
struct PostEditArguments {
  std::u32string target_text;
  std::int64_t anchor_offset = 0;
  std::vector<schemas::ProtectedSpan> protected_spans;
  std::u32string context_before;
  std::u32string context_after;
  std::int64_t max_span_chars = schemas::kDefaultMaxSpanChars;
  std::optional<std::string> dispatch_id;
  // Another name of "sealed_local" for the request schema.
  std::string profile = "document_background";
  std::string custom_instructions;
  std::string user_hints;     // travels as a user-role message
  std::string system_prompt;  // empty: the backend's own prompt
  bool preserve_numbers = true;
  bool preserve_protected_spans = true;
  std::string target_revision;
  std::string target_hash;
  std::optional<schemas::StructureHints> structure_hints;
  std::optional<std::vector<schemas::SpanMetadata>> span_metadata;
  std::optional<std::vector<schemas::CommandSpan>> command_spans;

  bool operator==(const PostEditArguments&) const = default;
};

class PostEditPort {
 public:
  virtual ~PostEditPort() = default;

  // Completes with replacement spans relative to `target_text`. Upstream
  // failures (time-out, proxy or provider error, unusable reply, a request
  // that fails the port's own validation) come back as a result with
  // `changed` false, no edits, `ok` false and an `error_kind`, not as a
  // failure of the call. Several calls may be in flight at once.
  virtual boost::asio::awaitable<PostEditResult> post_edit(PostEditArguments arguments) = 0;
};

}  // namespace corvane
