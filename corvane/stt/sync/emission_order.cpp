/*
 * Runs the turns of slices in slice order however their replies arrive, and builds the final token
 * from a reply. A turn that comes early is parked in a map until the numbers before it have
 * passed, and a new generation empties the map. Nothing here takes a lock, so calls on one order
 * must not overlap.
 */
#include "corvane/stt/sync/emission_order.h"

#include <exception>
#include <utility>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/records/models.h"
#include "corvane/stt/sync/closer_settings.h"
#include "corvane/stt/sync/slice_context.h"
#include "corvane/stt/sync/sync_log.h"

namespace corvane {

// If slices 2 and 3 arrive first they wait; the arrival of 1 then runs 1, 2 and 3 in this one
// call.
void EmissionOrder::arrive(std::uint64_t generation, std::int64_t seq, Turn turn) {
  if (generation != generation_ || seq < next_) return;
  waiting_.insert_or_assign(seq, std::move(turn));
  for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
    // The turn leaves the map and the number moves on before it runs, so a turn that calls back
    // into this object finds it consistent. This is why the log below uses next_ - 1.
    Turn current = std::move(it->second);
    waiting_.erase(it);
    ++next_;
    try {
      // An empty turn comes from a ticket given up unused; it just advances the number.
      if (current) current();
    } catch (const std::exception& e) {
      sync_log().error("{} slice seq={} failed: {}", kSyncLogPrefix, next_ - 1, e.what());
    }
  }
}

void EmissionOrder::reset(std::uint64_t generation) {
  generation_ = generation;
  next_ = 1;
  waiting_.clear();
}

SttToken sync_slice_token(std::string_view session_id, std::string_view text, bool spoken_period,
                          const std::optional<base::Json>& pre_inject) {
  SttToken token;
  token.session_id = std::string(session_id);
  // Decoded to code points, so the command positions below are checked against characters and not
  // UTF-8 bytes.
  token.text = base::utf8_to_u32(text);
  token.is_final = true;
  token.spoken_period = spoken_period;
  if (!pre_inject || !pre_inject->is_object() || pre_inject->empty()) return token;
  const base::Json& p = *pre_inject;
  auto text_of = [&p](std::string_view key) {
    auto it = p.find(key);
    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  token.pre_inject_status = text_of("status");
  token.pre_inject_reason = text_of("reason");
  token.pre_inject_mode = text_of("mode");
  token.pre_inject_user_message = text_of("user_message");
  if (auto it = p.find("disable_verbatim"); it != p.end()) token.pre_inject_disable_verbatim = json_truth_value(*it);
  if (auto it = p.find("ambiguous_command_positions"); it != p.end() && it->is_array()) {
    auto length = static_cast<std::int64_t>(token.text.size());
    for (const base::Json& position : *it) {
      if (!position.is_number_integer()) continue;
      // Compared while still unsigned, since a value beyond the signed range could turn negative
      // when converted.
      if (position.is_number_unsigned()) {
        if (position.get<std::uint64_t>() < static_cast<std::uint64_t>(length)) {
          token.ambiguous_command_positions.insert(position.get<std::int64_t>());
        }
        continue;
      }
      auto value = position.get<std::int64_t>();
      if (value >= 0 && value < length) token.ambiguous_command_positions.insert(value);
    }
  }
  std::optional<std::string_view> declared;
  if (auto it = p.find("applied_leading_join"); it != p.end() && it->is_string()) {
    declared = it->get_ref<const std::string&>();
  }
  token.applied_leading_join = validated_applied_leading_join(std::u32string_view(token.text), declared);
  return token;
}

}  // namespace corvane
