#pragma once
// Keeping the placeholder state in step with an edit the placeholder
// navigation did not make (the background clean-up rewriting dictated
// text): the edit replaced the document range [start, end) and changed the
// text's length by delta.
#include <cstdint>

#include "app/store/records/placeholder_records.h"

namespace app {

class LoggingService;

// The macro after the edit. An edit that ends at or before the macro's
// insertion offset leaves the macro as it is (its insertion offset and its
// placeholders, counted from there). Past it, each
// placeholder after the edit moves by delta; one the edit overlapped keeps
// its start and, when filled, moves its end by delta (not below its start);
// an unfilled one it overlapped stays, with the "Placeholder" warning that
// its offsets may be stale. The same macro for delta 0 or a macro not in
// the field yet.
PlaceholderSession shiftedForExternalEdit(const PlaceholderSession& macro, std::int64_t start, std::int64_t end,
                                          std::int64_t delta, LoggingService& logging);

}  // namespace app
