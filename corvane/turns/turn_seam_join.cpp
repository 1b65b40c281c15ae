/*
 * Both resolvers start from the request's text and the hop's reply, compare them with case folded,
 * and end as unchanged, applied or rejected. The casing-only path looks at the reply's first word
 * and writes it back through recase_head, while the join-mark path compares the whole reply.
 */
#include "corvane/turns/turn_seam_join.h"

#include <string>
#include <utility>

#include "base/unicode.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

bool is_join_mark(char32_t c) { return c == U',' || c == U'.' || c == U';' || c == U':'; }

// The join prefix at the start of `text`: one mark and at most one space.
std::size_t join_prefix_length(std::u32string_view text) {
  if (text.empty() || !is_join_mark(text.front())) return 0;
  // ", and" gives 2, ",and" gives 1.
  return text.size() > 1 && text[1] == U' ' ? 2 : 1;
}

TurnSeamResolution rejected(const TurnSeamRequest& request, const SeamHopAnswer& answer) {
  return unchanged_resolution(request, SEAM_STATUS_REJECTED, "unexpected_edit", answer.latency_ms);
}

}  // namespace

TurnSeamResolution recased_resolution(const TurnSeamRequest& request, std::u32string_view new_head,
                                      std::string_view status) {
  auto [text, positions] = recase_head(request.text, request.command_positions, new_head);
  // Reason, prefix and latency stay at their defaults here, so a caller that has them fills them
  // in afterwards.
  TurnSeamResolution out;
  out.text = std::move(text);
  out.command_positions = std::move(positions);
  out.status = std::string(status);
  out.head_recased = true;
  return out;
}

// Words after the reply's head are never compared, so an edit there neither rejects the answer nor
// reaches the result.
TurnSeamResolution resolve_head_casing_only(const TurnSeamRequest& request, const SeamHopAnswer& answer) {
  const std::u32string head = request.head_word();
  std::u32string_view reply = uc::lstrip(answer.text);
  // A mark the hop put in front is dropped, so ", the pain" is still read as the head "the".
  reply.remove_prefix(join_prefix_length(reply));
  const std::u32string decided = first_word(reply);
  if (head.empty() || uc::case_fold(head) != uc::case_fold(decided)) return rejected(request, answer);
  if (decided == head) return unchanged_resolution(request, SEAM_STATUS_UNCHANGED, {}, answer.latency_ms);
  TurnSeamResolution out = recased_resolution(request, decided, SEAM_STATUS_APPLIED);
  out.latency_ms = answer.latency_ms;
  return out;
}

TurnSeamResolution resolve_with_join_marks(const TurnSeamRequest& request, const SeamHopAnswer& answer) {
  const std::u32string_view bare = uc::lstrip(request.text);
  const std::u32string_view leading = std::u32string_view(request.text).substr(0, request.text.size() - bare.size());
  const std::u32string_view reply = uc::lstrip(answer.text);
  if (reply == bare) return unchanged_resolution(request, SEAM_STATUS_UNCHANGED, {}, answer.latency_ms);
  std::size_t prefix = 0;
  // A reply that folds equal as a whole has no new mark, even when the turn itself opens with one,
  // so the prefix stays 0.
  if (uc::case_fold(reply) != uc::case_fold(bare)) {
    prefix = join_prefix_length(reply);
    if (prefix == 0 || uc::case_fold(reply.substr(prefix)) != uc::case_fold(bare)) return rejected(request, answer);
  }
  const std::u32string_view body = reply.substr(prefix);
  TurnSeamResolution out;
  out.text = std::u32string(leading) + std::u32string(reply);
  // With the reply ", the pain" for "The pain" the prefix is 2, so position 4 becomes 6.
  for (const std::int64_t position : request.command_positions) {
    out.command_positions.insert(position + static_cast<std::int64_t>(prefix));
  }
  out.status = std::string(SEAM_STATUS_APPLIED);
  out.prefix = std::u32string(reply.substr(0, prefix));
  out.head_recased = first_word(body) != first_word(bare);
  out.latency_ms = answer.latency_ms;
  return out;
}

}  // namespace corvane
