#pragma once
// The focus key of one of this application's own editable fields: this
// prefix and the decimal identity of the field's editing state. What is
// typed or dictated there is never watched, learned from or uploaded.
#include "app/store/records/text.h"

namespace app {

inline constexpr TextView kInAppSurfaceKeyPrefix = U"skein_editable_";
inline bool isInAppSurfaceKey(TextView key) { return key.starts_with(kInAppSurfaceKeyPrefix); }

}  // namespace app
