#pragma once
// The recognition client's configuration: the voice-command vocabulary
// its hold-back works with, the biasing lists (the registry's voice-command
// phrases and the app's macro audio triggers) and the engine's hooks it
// calls back. Every client the engine builds gets all of it; a changed
// macro list is pushed to the running client too; a live connection keeps
// its lists until it reconnects.
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/session/engine.h"

namespace corvane {

class SttClient;

// The triggers stripped, blank ones dropped, order and duplicates kept.
std::vector<std::string> cleaned_macro_phrases(const std::vector<std::string>& phrases);

// Sends the command phrases and `macro_keyterms` to `client`.
void push_keyterms(SttClient& client, const std::vector<std::string>& command_keyterms,
                   const std::vector<std::string>& macro_keyterms);

// The clients a configuration of `client` must reach: the children of a
// client that wraps others (a failover client's primary, then its
// fallback), else `client` itself.
std::vector<SttClient*> stt_clients_for_config(SttClient& client);

// The engine's current lists to every client `client` configures.
void push_engine_keyterms(Corvane::Impl& impl, SttClient& client);

// Configures `client` (each child of a client that wraps others) as it is
// built: the command vocabulary, the biasing lists, then the hooks for the
// server's arm, the sync-slice engine configuration and caret context, and
// the proxy's spellcheck of finals only when a proxy client is configured.
// A setter's error propagates to the builder.
void configure_stt_client(Corvane::Impl& impl, SttClient& client);

// The configuration frame's "commit_spellcheck" entry: the words the
// proxy's spellcheck of finals must leave alone, as of now.
base::Json commit_spellcheck_config(const Corvane::Impl& impl);

// The app configured its macro triggers: a changed list is stored, pushed
// to the running client and logged; the same list changes nothing.
void configure_macro_phrases(Corvane::Impl& impl, const std::vector<std::string>& phrases);

}  // namespace corvane
