#pragma once
// The six boxes of the code screen: what one change of a box does to the
// boxes, the focus and the verification. A typed digit moves on to the
// next box; a paste (two or more characters) spreads its digits over the
// boxes from the first.
#include <array>

#include "app/store/records/text.h"

namespace app {

inline constexpr int kOtpBoxCount = 6;

struct OtpBoxChange {
  std::array<Text, kOtpBoxCount> boxes;
  // The box to focus, or -1 to leave the focus where it is.
  int focus = -1;
  // The six boxes hold a full code: run the verification.
  bool verify = false;
};

// Box `index` (0-5) now holds `text`; `boxes` are the contents before.
OtpBoxChange changeOtpBox(std::array<Text, kOtpBoxCount> boxes, int index, TextView text);

// Backspace in box `index` while it is empty: the box to focus, or -1.
int otpBackspaceFocus(int index, TextView text);

Text joinedOtp(const std::array<Text, kOtpBoxCount>& boxes);

}  // namespace app
