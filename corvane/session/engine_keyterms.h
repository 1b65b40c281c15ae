#pragma once
// The recognition client's biasing lists: the registry's voice-command
// phrases and the app's macro audio triggers. Every client the engine builds
// gets both, and a changed macro list is pushed to the running client too;
// a live connection keeps its lists until it reconnects.
#include <string>
#include <vector>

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

// The app configured its macro triggers: a changed list is stored, pushed
// to the running client and logged; the same list changes nothing.
void configure_macro_phrases(Corvane::Impl& impl, const std::vector<std::string>& phrases);

}  // namespace corvane
