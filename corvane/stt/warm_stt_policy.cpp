/*
 * Reduces a press's connect configuration and token to one digest, and decides from a snapshot of
 * the pooled socket whether a press may stream on it. The fingerprint comparison is the last test
 * of the decision, so a socket ruled out by its state never reaches it.
 */
#include "corvane/stt/warm_stt_policy.h"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>

#include "base/json.h"

namespace corvane {

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte goes first: 0xaf becomes "af". SHA-256 yields 32 bytes, hence 64
    // characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

std::string config_fingerprint(const base::Json& config_frame) {
  base::Json copy = base::Json::object();
  if (config_frame.is_object()) {
    for (const auto& [key, value] : config_frame.items()) {
      if (key != "session_id") copy[key] = value;
    }
  } else {
    copy = config_frame;
  }
  return sha256_hex(base::canonical_json(copy, base::JsonSpacing::compact));
}

std::string press_fingerprint(const base::Json& config_frame, const base::Secret& auth_token) {
  // Two fixed-length digests joined: neither part can run into the other.
  return sha256_hex(config_fingerprint(config_frame) + ":" + sha256_hex(auth_token.reveal()));
}

std::string_view WarmReusePolicy::decide(const std::optional<WarmSocketState>& state, std::string_view fingerprint,
                                         double now_s) const {
  if (!state) return REUSE_NO_SOCKET;
  if (!state->alive) return REUSE_CLOSED;
  // Tested before "busy": a first press still connecting has no
  // confirmation yet.
  if (!state->warm) return REUSE_SERVER_DECLINED;
  if (!state->idle) return REUSE_BUSY;
  if (!state->ended_cleanly) return REUSE_UNCLEAN;
  // The bound is inclusive: with a window of 15 s and an idle mark at 100.0, a press at 115.0
  // still passes and one at 115.1 does not. Without a mark the test is skipped.
  if (state->idle_since && now_s - *state->idle_since > idle_window_s) return REUSE_IDLE_EXPIRED;
  if (state->fingerprint != fingerprint) return REUSE_CONFIG_CHANGED;
  return REUSE_REUSED;
}

}  // namespace corvane
