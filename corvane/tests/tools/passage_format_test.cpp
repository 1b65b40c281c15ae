// The main job's expected passages are what this system's formatter,
// command processor and local rules for bare spoken marks make of their
// transcripts, typed as the app types commits: one stretch of speech at a
// time, each formatted after the text already typed, with the list commands'
// prefixes in place. A stretch that ends as a forced cut gets the mark the
// shadow matched there on its formatted text, placed as the engine places it
// on the turn's last commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commands/definitions.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/cut_mark_verdict.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/tools/app/typed_text.h"

namespace corvane::tools {
namespace {

namespace fs = std::filesystem;

fs::path passage_dir() { return fs::path(CORVANE_SOURCE_DIR).parent_path() / "scripts" / "passage"; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PassageStretch {
  std::string words;
  // The mark a matched cut at the stretch's end places; empty: none.
  std::string cut_mark = {};
};

// The mark of a "cut match ... mark=M ..." annotation; empty for any other
// outcome or without a mark.
std::string matched_cut_mark(const std::string& annotation) {
  std::istringstream fields(annotation);
  std::string field;
  if (!(fields >> field) || field != "cut" || !(fields >> field) || field != OUTCOME_MATCH) return {};
  while (fields >> field) {
    if (field.starts_with("mark=")) return field.substr(5);
  }
  return {};
}

// The stretches as the passage script reads them: '#' starts a comment,
// blank lines are skipped, blank runs are one blank. A stretch is what its
// final holds when it has one ("words => final"), else its words without
// their early forms ("word{early}"); a cut annotation ("|| cut ...") ends
// the line.
std::vector<PassageStretch> stretches_of(const std::string& source) {
  std::vector<PassageStretch> out;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::string cut_mark;
    if (const auto bars = line.find("||"); bars != std::string::npos) {
      cut_mark = matched_cut_mark(line.substr(bars + 2));
      line.erase(bars);
    }
    if (const auto arrow = line.find("=>"); arrow != std::string::npos) line = line.substr(arrow + 2);
    for (auto open = line.find('{'); open != std::string::npos; open = line.find('{')) {
      line.erase(open, line.find('}', open) - open + 1);
    }
    std::istringstream words(line);
    std::string word;
    std::string stretch;
    while (words >> word) stretch += (stretch.empty() ? "" : " ") + word;
    if (!stretch.empty()) out.push_back({stretch, cut_mark});
  }
  return out;
}

std::string formatted_passage(const std::vector<PassageStretch>& stretches) {
  commands::RegistryOptions options;
  options.client_owned_triggers.assign(commands::SCRATCHPAD_CLIENT_TRIGGERS.begin(),
                                       commands::SCRATCHPAD_CLIENT_TRIGGERS.end());
  auto registry = std::make_shared<const commands::CommandRegistry>(std::move(options));
  const RegexFormatter formatter(std::make_shared<commands::CommandProcessor>(registry));
  TypedText typed(registry->get_pass_through_structural_phrases());
  for (const PassageStretch& stretch : stretches) {
    const FormattedText formatted =
        formatter.format_tagged(base::utf8_to_u32(" " + stretch.words), false, false, typed.text32());
    // A bare "colon" or "period" is judged against the text before it, and
    // a commit the rules changed is formatted again after the typed text, as
    // the commit path's post-processor does before it types.
    std::u32string text = formatted.text;
    if (contains_ambiguous_spoken_punctuation(text)) {
      const std::u32string resolved =
          resolve_ambiguous_spoken_punctuation(text, {.context_before = typed.text32()}).text;
      if (resolved != text) text = formatter.format_tagged(resolved, true, true, typed.text32()).text;
    }
    if (!stretch.cut_mark.empty()) text = place_cut_mark(text, {}, base::utf8_to_u32(stretch.cut_mark)).text;
    base::Json commit = base::Json::object();
    commit["text"] = base::u32_to_utf8(text);
    commit["prefix_action"] = "keep_space";
    typed.apply_commit(commit);
  }
  // The list commands' sentinels become their item prefixes, which the item's
  // words follow after the prefix's own blank.
  std::u32string text = typed.text32();
  for (std::size_t at = text.find(U'\x03'); at != std::u32string::npos; at = text.find(U'\x03', at + 1)) {
    while (at + 1 < text.size() && text[at + 1] == U' ') text.erase(at + 1, 1);
  }
  return base::u32_to_utf8(ListStateTracker::expand_sentinels(text));
}

TEST(PassageFormatTest, EachExpectedPassageIsWhatTheFormatterMakesOfItsTranscript) {
  for (const char* name : {"main", "short"}) {
    const fs::path source = passage_dir() / (std::string(name) + ".txt");
    const fs::path expected = passage_dir() / (std::string(name) + ".expected.txt");
    ASSERT_TRUE(fs::exists(source)) << source;
    ASSERT_TRUE(fs::exists(expected)) << expected;
    std::string want = read(expected);
    // The file ends with one line feed that is not part of the passage.
    ASSERT_TRUE(want.ends_with("\n")) << expected;
    want.pop_back();
    EXPECT_EQ(formatted_passage(stretches_of(read(source))), want) << name;
  }
}

}  // namespace
}  // namespace corvane::tools
