#pragma once
// The clinical notation package: TNM staging, the *-RADS families and
// Gleason scores, each a closed grammar used three ways. Correction rewrites
// codes in dictated text (the combined pass, and the commit seam for a code
// split across commits); the gate validates a proposed code and returns its
// canonical form or nothing; the suspect finder flags spelled-out runs a
// proposer may be asked about. Everything here is pure and idempotent.
#include "corvane/format/notation/gate.h"
#include "corvane/format/notation/gleason.h"
#include "corvane/format/notation/rads.h"
#include "corvane/format/notation/rules.h"
#include "corvane/format/notation/seam.h"
#include "corvane/format/notation/spelled_codes.h"
#include "corvane/format/notation/tnm.h"

namespace corvane::notation {

using gleason::canonical_gleason;
using rads::canonical_rads;
using tnm::canonical_tnm;
using tnm::starts_with_lowercase_notation;

}  // namespace corvane::notation
