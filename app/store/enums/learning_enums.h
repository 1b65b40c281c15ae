/*
 * Defines how edits are classified, how their observation starts and ends, and who wrote the text.
 * The types with a wire table here have no fallback member, so decodeWire returns std::nullopt for
 * a text it does not know and the caller must deal with that.
 */
#pragma once
// Background post-edit, edit observation and passive learning.
#include "app/store/enums/enum_table.h"

namespace app {

// EditKind travels by member name, so renaming a member changes its wire text; reordering does
// not.
APP_ENUM(EditKind, insertion, deletion, casing, punctuation, rewrite, numeric, replacement)
APP_ENUM(EditSurface, field, scratchpad)
// Field "observation_mode".
APP_ENUM(EditObservationMode, passive, warmHeartbeat, warmEvent)
APP_ENUM(EditObservationEndReason, hardLifetime, idleLifetime, watchCap, appDispose, fieldReplaced,
         scratchpadTransferred, scratchpadClosed)
// Field "pre_edit_writer"; each member sits at the index of the
// EditedTextWriter it stands for.
APP_ENUM(PreEditWriter, dareduzivInjection, backgroundPostEdit, mixed, unknown)
APP_ENUM(EditedTextWriter, dareduziv, backgroundPostEdit, mixed, unknown)
APP_ENUM(DictatedTextWriter, dareduziv, backgroundPostEdit)
// Field "writer_confidence".
APP_ENUM(WriterConfidence, exact, unknown)
// Field "layer" of a correction.
APP_ENUM(CorrectionLayer, phonetic, spellcheck, bpe)
APP_ENUM(CorrectionChainLayer, bpe, phonetic, spellcheck)
APP_ENUM(HeuristicRejectReason, alreadyInDictionary, caseOnly, insertionOrDeletion, notSimilar, numericToken,
         phoneticCollision, punctuationOnly, reverseOfExisting, spanTooLong, tokenTooShort, triggerAlreadyMapped)
APP_ENUM_OWN(ApplyResponseOutcome, appliedChanges, applyFailed, deferred, noChangesHandled, skipped)

APP_ENUM_WIRE_NAMES(EditKind, none, std::nullopt);
// The snake_case text is the only accepted form: "warm_heartbeat" decodes to warmHeartbeat, while
// "warmHeartbeat" decodes to nothing.
APP_ENUM_WIRE(EditObservationMode, none, std::nullopt, {"passive", passive}, {"warm_heartbeat", warmHeartbeat},
              {"warm_event", warmEvent});
APP_ENUM_WIRE(EditObservationEndReason, none, std::nullopt, {"hard_lifetime", hardLifetime},
              {"idle_lifetime", idleLifetime}, {"watch_cap", watchCap}, {"app_dispose", appDispose},
              {"field_replaced", fieldReplaced}, {"scratchpad_transferred", scratchpadTransferred},
              {"scratchpad_closed", scratchpadClosed});
// Here unknown is a listed text, not the fallback: "unknown" decodes to the member, but an
// unlisted text such as "dareduziv" decodes to nothing.
APP_ENUM_WIRE(PreEditWriter, none, std::nullopt, {"dareduziv_injection", dareduzivInjection},
              {"background_post_edit", backgroundPostEdit}, {"mixed", mixed}, {"unknown", unknown});
// As with the writer, a sent "unknown" stays distinct from a text that cannot be decoded.
APP_ENUM_WIRE(WriterConfidence, none, std::nullopt, {"exact", exact}, {"unknown", unknown});
// CorrectionChainLayer has the same member names in another order, so convert between the two by
// name, not by value: phonetic is 0 here, and 0 there is bpe.
APP_ENUM_WIRE(CorrectionLayer, none, std::nullopt, {"phonetic", phonetic}, {"spellcheck", spellcheck},
              {"bpe", bpe});

}  // namespace app
