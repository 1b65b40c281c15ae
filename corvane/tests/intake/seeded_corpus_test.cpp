// The text path's outputs over thousands of seeded dictations (commands,
// numbers, lists, editing commands, dictionary triggers, the recogniser's
// own punctuation and capitals), against outputs recorded from an earlier
// build: the chunk formatter (with and without a personal dictionary, with
// preceding text, on a re-format, without automatic punctuation), the
// pending buffer token by token and its commits (plain, after a stripped
// recogniser mark, after a final adopted, split and held back, at a turn
// end), and the matching blocks of each dictation against its formatted
// text (characters, alignment keys, words). Every line must come back byte
// for byte: a change of behaviour anywhere on the path shows here, with the
// dictation it came from.
//
// With CORVANE_RECORD_CORPUS_FIXTURE=1 the tests write the fixture from
// this build instead (scripts/record-corpus-fixture.sh).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/matching_blocks.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/records/text_provenance.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using base::Json;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kSeed = 20240611;
constexpr std::size_t kDictations = 3000;
// Each kind of output is checked in slices that run as tests of their own,
// each with a fixture file of its own, so that the sanitizer build runs
// them side by side well inside the per-test time limit. The pending
// buffer formats its whole text on every token: it takes a share of the
// dictations.
constexpr std::size_t kFormatterSlices = 6;
constexpr std::size_t kMatchingBlocksSlices = 3;
constexpr std::size_t kBufferSlices = 6;
constexpr std::size_t kBufferDictationsPerSlice = 100;
// A formatter or matching-block line stands on its own (one dictation, no
// state carried over), so each of their files is checked in parts, each a
// test of its own.
constexpr std::size_t kFormatterParts = 2;
constexpr std::size_t kMatchingBlocksParts = 4;

// The dictation numbers of `slice` of `slices` over the whole corpus.
struct SliceRange {
  std::size_t begin = 0, end = 0;
};
SliceRange slice_of(std::size_t slice, std::size_t slices) {
  return SliceRange{kDictations * slice / slices, kDictations * (slice + 1) / slices};
}

const std::vector<test::SeededDictation>& corpus() {
  static const std::vector<test::SeededDictation> dictations = test::seeded_dictations(kSeed, kDictations);
  return dictations;
}

bool recording() {
  const char* value = std::getenv("CORVANE_RECORD_CORPUS_FIXTURE");
  return value != nullptr && std::string(value) == "1";
}

// The dictations of `part` of `parts` of the dictations `file` holds, one
// line each.
SliceRange part_of(SliceRange file, std::size_t part, std::size_t parts) {
  const std::size_t size = file.end - file.begin;
  return SliceRange{file.begin + size * part / parts, file.begin + size * (part + 1) / parts};
}

fs::path fixture_path(const std::string& name) {
  return fs::path(CORVANE_SOURCE_DIR) / "tests" / "intake" / "data" / (name + ".jsonl.gz");
}

Lines read_lines(const fs::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path.string());
  std::string text;
  char buffer[1 << 16];
  for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  gzclose(in);
  Lines lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

void write_lines(const fs::path& path, const Lines& lines) {
  fs::create_directories(path.parent_path());
  gzFile out = gzopen(path.c_str(), "wb9");
  if (out == nullptr) throw std::runtime_error("cannot write " + path.string());
  for (const std::string& line : lines) {
    gzwrite(out, line.data(), static_cast<unsigned>(line.size()));
    gzputc(out, '\n');
  }
  gzclose(out);
}

// Records `lines` in record mode; otherwise checks that the recorded file
// holds `file_lines` lines and that `lines` are its lines from `first` on,
// naming the first lines that differ.
void check_against_fixture(const std::string& name, const Lines& lines, std::size_t first, std::size_t file_lines) {
  const fs::path path = fixture_path(name);
  if (recording()) {
    write_lines(path, lines);
    std::cout << "recorded " << lines.size() << " lines to " << path << "\n";
    return;
  }
  const Lines expected = read_lines(path);
  EXPECT_EQ(expected.size(), file_lines) << name;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = first + i;
    if (at < expected.size() && lines[i] == expected[at]) continue;
    if (++differing <= 3) {
      ADD_FAILURE() << name << " line " << at + 1 << "\nnow:      " << lines[i]
                    << "\nrecorded: " << (at < expected.size() ? expected[at] : "(none)");
    }
  }
  EXPECT_EQ(differing, 0u) << name << ": lines that differ from the recorded outputs";
}

// A test of one part of one fixture file: (file, part).
using FilePart = std::tuple<std::size_t, std::size_t>;

// Runs `line_of` over the dictations of `part` of `parts` of file `slice`
// of `slices` and checks the lines against that file.
template <typename LineOf>
void check_part(const std::string& name, std::size_t slice, std::size_t slices, std::size_t part,
                std::size_t parts, LineOf line_of) {
  // Recording writes whole files, so part 0 records the file and the other
  // parts have nothing of their own to record.
  if (recording() && part != 0) GTEST_SKIP() << "recording: part 0 writes the whole file";
  const SliceRange file = slice_of(slice, slices);
  const SliceRange range = recording() ? file : part_of(file, part, parts);
  Lines lines;
  for (std::size_t n = range.begin; n < range.end; ++n) lines.push_back(line_of(n));
  check_against_fixture(name + "_" + std::to_string(slice), lines, range.begin - file.begin, file.end - file.begin);
}

std::string line(const Json& value) { return base::canonical_json(value, base::JsonSpacing::compact); }

Json text_json(std::u32string_view text) { return base::u32_to_utf8(text); }

Json formatted_json(const FormattedText& f) {
  return Json{{"text", text_json(f.text)},
              {"command_positions", f.command_positions},
              {"closing_quote_positions", f.closing_quote_positions}};
}

// The engine's formatters: built-in commands, a list-state probe the
// corpus sets per dictation, and one with a personal dictionary.
struct Formatters {
  Formatters() {
    dictionary.update_personal_dictionary(test::dictionary_entries(500));
    no_auto_punctuation.update_personal_dictionary(test::dictionary_entries(500));
    no_auto_punctuation.no_auto_punctuation = true;
  }
  std::shared_ptr<bool> list_active = std::make_shared<bool>(false);
  std::shared_ptr<const commands::CommandProcessor> processor = std::make_shared<const commands::CommandProcessor>(
      std::make_shared<const commands::CommandRegistry>(), [flag = list_active] { return *flag; });
  RegexFormatter commands{processor};
  RegexFormatter dictionary{processor};
  RegexFormatter no_auto_punctuation{processor};
};

Formatters& formatters() {
  static Formatters instance;
  return instance;
}

class SeededCorpusFormatter : public ::testing::TestWithParam<FilePart> {};

TEST_P(SeededCorpusFormatter, OutputsMatchTheRecordedOnes) {
  const auto [slice, part] = GetParam();
  Formatters& f = formatters();
  check_part("seeded_corpus_formatter", slice, kFormatterSlices, part, kFormatterParts, [&f](std::size_t n) {
    const test::SeededDictation& d = corpus()[n];
    *f.list_active = n % 3 == 0;
    Json record{{"n", n},
                {"text", text_json(d.text)},
                {"preceding", text_json(d.preceding_text)},
                {"list_active", *f.list_active},
                {"commands", formatted_json(f.commands.format_tagged(d.text, false, false, d.preceding_text))},
                {"dictionary", formatted_json(f.dictionary.format_tagged(d.text))}};
    if (n % 5 == 0) {
      record["reformat"] = formatted_json(f.dictionary.format_tagged(d.text, true, true, d.preceding_text));
    }
    if (n % 7 == 0) record["no_auto_punctuation"] = formatted_json(f.no_auto_punctuation.format_tagged(d.text));
    return line(record);
  });
}

INSTANTIATE_TEST_SUITE_P(Slices, SeededCorpusFormatter,
                         ::testing::Combine(::testing::Range<std::size_t>(0, kFormatterSlices),
                                            ::testing::Range<std::size_t>(0, kFormatterParts)));

Json commit_json(PendingBufferManager& manager, std::optional<BoundaryKind> kind) {
  const InjectCommit commit = manager.build_commit("corpus", kind, 1);
  Json out = inject_commit_payload(commit, 0);
  out.erase("commit_id");  // random
  out["ambiguous_command_positions"] = commit.ambiguous_command_positions;
  out["closing_quote_positions"] =
      commit.formatted ? Json(commit.formatted->closing_quote_positions) : Json(nullptr);
  out["list_actions"] = manager.pending().pending_list_actions;
  out["spoken_period"] = commit.spoken_period;
  out["at_turn_end"] = commit.at_turn_end;
  out["applied_leading_join"] = commit.applied_leading_join;
  return out;
}

// Each slice starts with a fresh buffer and corrector, at the first
// dictations of the corpus.
class SeededCorpusPendingBuffer : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SeededCorpusPendingBuffer, TokensAndCommitsMatchTheRecordedOnes) {
  const std::size_t slice = GetParam();
  Formatters& f = formatters();
  PhoneticIndex index;
  PhoneticCorrector corrector(index, double_metaphone_encoder(), 0.6, true);
  corrector.replace_terms(test::phonetic_terms());
  std::int64_t now_ms = 0;
  PendingBufferManager manager(
      f.dictionary, &corrector, [&f](std::u32string_view word) { return f.dictionary.would_personal_dict_match(word); },
      [&now_ms] { return now_ms += 7; });
  Lines lines;
  for (std::size_t n = slice * kBufferDictationsPerSlice; n < (slice + 1) * kBufferDictationsPerSlice; ++n) {
    const test::SeededDictation& d = corpus()[n];
    *f.list_active = n % 3 == 0;
    manager.reset();
    Json tokens = Json::array();
    for (std::size_t t = 0; t < d.tokens.size(); ++t) {
      const bool turn_end = n % 4 == 3 && t + 1 == d.tokens.size();
      const FormattedText formatted = manager.append_token(d.tokens[t], turn_end);
      Json token = formatted_json(formatted);
      token["phonetic_text"] = text_json(manager.pending().phonetic_text);
      token["list_actions"] = manager.pending().pending_list_actions;
      tokens.push_back(std::move(token));
    }
    Json commits = Json::array();
    Json record{{"n", n}, {"tokens", std::move(tokens)}};
    const std::u32string& raw = manager.pending().raw_text;
    switch (n % 5) {
      case 0:
        commits.push_back(commit_json(manager, BoundaryKind::SENTENCE_END));
        break;
      case 1:
        record["stripped"] = text_json(manager.strip_trailing_stt_punct());
        commits.push_back(commit_json(manager, BoundaryKind::HARD_PAUSE));
        break;
      case 2: {
        // The recogniser's final for the turn: its own capital and mark.
        std::u32string final_text(base::unicode::strip(raw));
        if (!final_text.empty()) final_text[0] = base::unicode::to_upper(final_text.substr(0, 1))[0];
        record["adopted"] = formatted_json(manager.replace_raw_text(U" " + final_text + U"."));
        commits.push_back(commit_json(manager, BoundaryKind::SOFT_PAUSE));
        break;
      }
      case 3: {
        // A split at a token boundary near the middle; the rest is held
        // back into the next buffer, which a spoken period closes.
        std::size_t cut = 0;
        for (std::size_t t = 0; t < d.tokens.size() / 2; ++t) cut += d.tokens[t].size();
        const std::u32string commit_part = raw.substr(0, std::min(cut, raw.size()));
        const std::u32string held_back = raw.substr(commit_part.size());
        manager.prepare_split_commit(commit_part);
        commits.push_back(commit_json(manager, BoundaryKind::MAX_AGE));
        manager.reset();
        manager.seed_held_back(held_back, true);
        record["held_back"] = formatted_json(manager.append_token(U" period"));
        commits.push_back(commit_json(manager, BoundaryKind::SENTENCE_END));
        break;
      }
      default:
        manager.note_spoken_period();
        manager.note_turn_end();
        commits.push_back(commit_json(manager, std::nullopt));
        break;
    }
    record["commits"] = std::move(commits);
    lines.push_back(line(record));
  }
  Json stats = Json::object();
  for (const auto& [name, value] : manager.list_sentinel_stats()) stats[name] = value;
  lines.push_back(line(Json{{"list_sentinel_stats", stats}}));
  check_against_fixture("seeded_corpus_pending_buffer_" + std::to_string(slice), lines, 0, lines.size());
}

INSTANTIATE_TEST_SUITE_P(Slices, SeededCorpusPendingBuffer, ::testing::Range<std::size_t>(0, kBufferSlices));

Json blocks_json(const std::vector<base::MatchingBlock>& blocks) {
  Json out = Json::array();
  for (const base::MatchingBlock& b : blocks) out.push_back(Json::array({b.a, b.b, b.size}));
  return out;
}

std::vector<std::u32string> whitespace_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (const char32_t c : text) {
    if (base::unicode::is_whitespace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

class SeededCorpusMatchingBlocks : public ::testing::TestWithParam<FilePart> {};

TEST_P(SeededCorpusMatchingBlocks, OfEachDictationAndItsFormattedTextMatchTheRecordedOnes) {
  const auto [slice, part] = GetParam();
  Formatters& f = formatters();
  check_part("seeded_corpus_matching_blocks", slice, kMatchingBlocksSlices, part, kMatchingBlocksParts,
             [&f](std::size_t n) {
               const std::u32string& spoken = corpus()[n].text;
               *f.list_active = n % 3 == 0;
               const std::u32string formatted = f.dictionary.format_tagged(spoken).text;
               return line(Json{
                   {"n", n},
                   {"chars", blocks_json(base::matching_blocks(spoken, formatted))},
                   {"keys", blocks_json(base::matching_blocks(alignment_keys(spoken), alignment_keys(formatted)))},
                   {"words",
                    blocks_json(base::matching_blocks(whitespace_words(spoken), whitespace_words(formatted)))}});
             });
}

INSTANTIATE_TEST_SUITE_P(Slices, SeededCorpusMatchingBlocks,
                         ::testing::Combine(::testing::Range<std::size_t>(0, kMatchingBlocksSlices),
                                            ::testing::Range<std::size_t>(0, kMatchingBlocksParts)));

}  // namespace
}  // namespace corvane
