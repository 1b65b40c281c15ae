/*
 * Picks where the engine's prompts come from, the compiled-in table or the JSON files, and decodes
 * table entries on demand. Each lookup decodes its entry anew, so a broken entry throws only when
 * its profile is asked for.
 */
#include "corvane/postedit/packaged_prompts.h"

#include <string>

#include "base/utf.h"
#include "corvane/config/install_paths.h"

namespace corvane {

std::string decode_packaged_prompt(std::string_view encoded) {
  std::string text = decode_packaged_prompt_bytes(encoded);
  if (!base::is_valid_utf8(text)) throw PromptDecodeError("packaged prompt is not valid UTF-8");
  return text;
}

// The returned source captures only a span, so the table must outlive it. If a profile appears
// twice, the first entry wins.
PromptSource packaged_prompt_source(std::span<const PackagedPrompt> table) {
  return {"embedded", [table](std::string_view profile) -> std::optional<std::string> {
            for (const PackagedPrompt& entry : table) {
              if (entry.profile == profile) return decode_packaged_prompt(entry.data);
            }
            return std::nullopt;
          }};
}

PromptSource engine_prompt_source() {
  if (is_packaged_build()) return packaged_prompt_source(embedded_prompt_table());
  return json_prompt_source(engine_base_dir() / "prompts");
}

}  // namespace corvane
