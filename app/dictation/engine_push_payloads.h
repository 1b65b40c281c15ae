#pragma once
// What the engine is told ahead of dictation: the personal dictionary in
// the engine's form (written form, display forms, casing rules) and the
// command hints (first words and starter phrases of the voice commands
// with free text, and the multi-word macro triggers).
#include <string>
#include <vector>

#include "app/store/records/dictionary_records.h"
#include "base/json_fwd.h"

namespace app {

// One entry; `enrichment` is the entry's, or null.
base::Json engineDictionaryEntry(const PersonalDictionaryEntry& entry, const DictionaryEnrichment* enrichment);
// Every entry, each with the last enrichment of its id.
base::Json engineDictionaryEntries(const std::vector<PersonalDictionaryEntry>& entries,
                                   const std::vector<DictionaryEnrichment>& enrichments);
// The "commands.configure" payload for the given macro trigger phrases.
base::Json commandHintsPayload(const std::vector<std::string>& macroPhrases);

}  // namespace app
