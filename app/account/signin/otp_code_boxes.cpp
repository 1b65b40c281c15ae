/*
 * Computes from values alone, keeping no state, what follows an edit: one character or none goes
 * into the edited box, while longer text is a paste whose digits fill from box 0.
 */
#include "app/account/signin/otp_code_boxes.h"

#include <algorithm>

namespace app {

Text joinedOtp(const std::array<Text, kOtpBoxCount>& boxes) {
  Text code;
  for (const Text& box : boxes) code += box;
  return code;
}

OtpBoxChange changeOtpBox(std::array<Text, kOtpBoxCount> boxes, int index, TextView text) {
  OtpBoxChange change;
  // An index outside 0-5 returns the boxes unchanged, with no focus move and no verification.
  if (index < 0 || index >= kOtpBoxCount) {
    change.boxes = std::move(boxes);
    return change;
  }
  if (text.size() < 2) {
    boxes[static_cast<std::size_t>(index)] = Text(text);
    if (text.size() == 1 && index < kOtpBoxCount - 1) change.focus = index + 1;
    change.verify = joinedOtp(boxes).size() == kOtpBoxCount;
    change.boxes = std::move(boxes);
    return change;
  }
  Text digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char32_t c) { return c >= U'0' && c <= U'9'; });
  const std::size_t filled = std::min<std::size_t>(digits.size(), kOtpBoxCount);
  // With "12-3" pasted into box 4, boxes 0 to 2 get 1, 2 and 3, box 4 is cleared, box 5 keeps its
  // content and the focus goes to box 3.
  for (std::size_t j = 0; j < filled; ++j) boxes[j] = Text(1, digits[j]);
  // The box that received the paste keeps only its digit (or nothing, when
  // the paste had fewer digits than its place).
  if (static_cast<std::size_t>(index) >= filled) boxes[static_cast<std::size_t>(index)].clear();
  change.focus = digits.size() >= kOtpBoxCount ? kOtpBoxCount - 1 : static_cast<int>(digits.size());
  change.verify = digits.size() == kOtpBoxCount;
  change.boxes = std::move(boxes);
  return change;
}

int otpBackspaceFocus(int index, TextView text) { return index > 0 && text.empty() ? index - 1 : -1; }

}  // namespace app
