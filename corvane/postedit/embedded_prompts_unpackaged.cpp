// An unpackaged build carries no prompt table: its prompts are the files
// the build copies beside the program. A packaged build compiles the
// generated table in place of this file.
#include "corvane/postedit/packaged_prompts.h"

namespace corvane {

std::span<const PackagedPrompt> embedded_prompt_table() { return {}; }
bool is_packaged_build() { return false; }

}  // namespace corvane
