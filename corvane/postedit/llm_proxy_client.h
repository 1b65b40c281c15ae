#pragma once
// The engine's client of the backend proxy's language-model endpoints, as
// far as the engine itself drives it: it is handed refreshed tokens, and its
// presence decides whether the recogniser is asked to spellcheck finals.
// This build has no such client; a test may inject one.
#include "base/secret.h"

namespace corvane {

class LlmProxyClient {
 public:
  virtual ~LlmProxyClient() = default;
  // The next request uses `token`; an empty token clears it.
  virtual void set_auth_token(base::Secret token) = 0;
};

}  // namespace corvane
