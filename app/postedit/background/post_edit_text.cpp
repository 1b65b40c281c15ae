#include "app/postedit/background/post_edit_text.h"

#include "base/regex.h"

namespace app {

const base::Regex& placeholderPattern() {
  static const base::Regex regex(U"\\{\\{[^}\\n]*\\}\\}|\\[[^\\]\\n]*\\]");
  return regex;
}

}  // namespace app
