#pragma once
// The two contracts by which the seam hop's answer becomes the reconcile
// text. With join marks off (the fixed default) only the head word's
// letter case is taken; with them on, one leading join mark (",", ".", ";"
// or ":" with at most one space) and letter-case changes to the words
// already there are taken, the positions moving by the mark. Any other
// edit is rejected and the request's text stays. Pure; any thread.
#include "corvane/turns/turn_seam_resolution.h"

namespace corvane {

// The request's text with `new_head` written over its head (positions
// moved), with `status` and `head_recased` set.
TurnSeamResolution recased_resolution(const TurnSeamRequest& request, std::u32string_view new_head,
                                      std::string_view status);

TurnSeamResolution resolve_head_casing_only(const TurnSeamRequest& request, const SeamHopAnswer& answer);
TurnSeamResolution resolve_with_join_marks(const TurnSeamRequest& request, const SeamHopAnswer& answer);

}  // namespace corvane
