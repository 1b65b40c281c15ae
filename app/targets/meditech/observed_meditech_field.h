#pragma once
// The edit observation's second look at a field it watches: a browser page
// read through the accessibility tree may be a MEDITECH MSpeech field that
// only the extension reads exactly. When such a read comes in and fields of
// MEDITECH are tracked, those are read again through the MEDITECH bridge.
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/focused_text_records.h"

namespace app::meditech {

struct ObservedMeditechReader {
  // Reads the first of these MEDITECH controls that answers.
  std::function<QCoro::Task<std::optional<FocusedTextInfo>>(std::set<std::string> controlIds)> readMeditech;
  std::function<void(std::exception_ptr)> onError;
};

// `read` as it stands, or the MEDITECH read that replaces it.
QCoro::Task<std::optional<FocusedTextInfo>> readObservedMeditechField(std::optional<FocusedTextInfo> read,
                                                                      bool keyTracked,
                                                                      std::vector<Text> trackedKeys,
                                                                      ObservedMeditechReader reader);

}  // namespace app::meditech
