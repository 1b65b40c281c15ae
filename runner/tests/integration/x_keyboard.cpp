#include "runner/tests/integration/x_keyboard.h"

#include "base/utf.h"

namespace runner::testing {

bool XKeyboard::type(std::string_view utf8) { return keys_.typeText(base::utf8_to_u32(utf8)); }

}  // namespace runner::testing
