#pragma once
// The post-edit prompts as the engine finds them: in a packaged build a
// table compiled into the engine from prompts/*.json (each entry encoded as
// packaged_prompt_codec.h says), and no prompt file; otherwise the profile
// files in "prompts" beside the program. Which one is the build setting
// CORVANE_PACKAGED_PROMPTS, fixed for the process.
#include <span>
#include <string_view>

#include "corvane/postedit/packaged_prompt_codec.h"
#include "corvane/postedit/prompt_loader.h"

namespace corvane {

struct PackagedPrompt {
  std::string_view profile;
  std::string_view data;  // the encoded prompt
};

// The table this build carries: empty unless it is a packaged build.
std::span<const PackagedPrompt> embedded_prompt_table();
bool is_packaged_build();

// The prompt of one entry; PromptDecodeError for an entry that fails
// Base85, zlib or UTF-8 or inflates past the limit, never a partial text.
std::string decode_packaged_prompt(std::string_view encoded);

// The entries of `table`, labelled "embedded"; an absent profile is none.
PromptSource packaged_prompt_source(std::span<const PackagedPrompt> table);

// The packaged table in a packaged build, else the files beside the program.
PromptSource engine_prompt_source();

}  // namespace corvane
