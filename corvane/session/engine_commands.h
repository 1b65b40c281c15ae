#pragma once
// What the app sets of the session's voice commands and proxy access: the
// colon policy and the section-demo phrases of a session start, the
// literal-transcript switch part-way through a session, and a refreshed or
// cleared proxy token. None of them catches anything: a failure reaches the
// command's response or fails the session start.
#include <memory>

#include "base/secret.h"
#include "corvane/commands/registry.h"
#include "corvane/records/colon_mode.h"
#include "corvane/session/engine.h"

namespace corvane {

// The registry for a colon policy, with the app's own caret-action phrases:
// the scratchpad ones, then the section-demo ones when the demo is on.
std::shared_ptr<const commands::CommandRegistry> session_command_registry(ColonCommandMode mode,
                                                                          bool cerner_section_demo);

// JIT-compiles the registry's patterns on the engine's worker pool, so that
// neither the engine's start nor a session start waits for them; a match
// that comes first compiles the pattern it needs itself.
void prepare_registry_off_loop(Corvane::Impl& impl, std::shared_ptr<const commands::CommandRegistry> registry);

// A session start's colon policy and section-demo setting. The same pair as
// the engine's changes nothing and keeps the registry object; any other
// builds the new session_command_registry and hands it to the processor,
// the boundary detector and the token intake, before the new session's
// recognition client is built from it.
void replace_colon_command_mode(Corvane::Impl& impl, ColonCommandMode mode, bool cerner_section_demo);

// Voice-command replacement off (`enabled`) or on again until the next
// session start, so that a spoken instruction reaches a contextual edit as
// words.
void set_literal_transcript(Corvane::Impl& impl, bool enabled);

// Stores the proxy token for the next clients and hands it to the current
// recognition client and the language-model client; an empty token clears
// it. Only whether it was refreshed or cleared is logged.
void update_auth_token(Corvane::Impl& impl, const base::Secret& token);

}  // namespace corvane
