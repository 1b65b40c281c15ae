#pragma once
// The reference alignments of base/tests/data/matching_blocks_reference.json
// (scripts/make-matching-blocks-fixture.py): pairs of sequences with the
// blocks an independent implementation gave for them. Read by the
// matching-blocks test and benchmark.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/matching_blocks.h"
#include "base/utf.h"

namespace base::test {

// One case as the engine's callers align it: "chars" (the characters of two
// texts), "words" (two word lists) or "keys" (one alignment key per
// character, handed to the matcher as element ids the way the position
// remap does: a one-character key is its code point, a longer key gets an
// id above the code-point range).
struct MatchingBlocksCase {
  std::string name;
  std::string kind;
  std::u32string a_text, b_text;
  std::vector<std::u32string> a_words, b_words;
  std::vector<std::uint32_t> a_ids, b_ids;
  std::vector<MatchingBlock> expected;

  std::vector<MatchingBlock> align() const {
    if (kind == "chars") return matching_blocks(a_text, b_text);
    if (kind == "words") return matching_blocks(a_words, b_words);
    return matching_blocks_of_ids(a_ids, b_ids);
  }
};

inline std::filesystem::path matching_blocks_fixture_path() {
  return std::filesystem::path(REPO_SOURCE_DIR) / "base" / "tests" / "data" / "matching_blocks_reference.json";
}

inline std::vector<MatchingBlocksCase> read_matching_blocks_fixture() {
  std::ifstream in(matching_blocks_fixture_path(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + matching_blocks_fixture_path().string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Json document = Json::parse(bytes);
  std::map<std::u32string, std::uint32_t> long_keys;
  const auto words = [](const Json& list) {
    std::vector<std::u32string> out;
    for (const Json& w : list) out.push_back(utf8_to_u32(w.get<std::string>()));
    return out;
  };
  // Keys that are all one character long come as one string.
  const auto ids = [&long_keys, &words](const Json& keys) {
    std::vector<std::uint32_t> out;
    if (keys.is_string()) {
      for (const char32_t c : utf8_to_u32(keys.get<std::string>())) out.push_back(c);
      return out;
    }
    for (const std::u32string& key : words(keys)) {
      if (key.size() == 1) {
        out.push_back(key[0]);
      } else {
        const auto [it, inserted] = long_keys.try_emplace(key, 0x110000u + static_cast<std::uint32_t>(long_keys.size()));
        out.push_back(it->second);
      }
    }
    return out;
  };
  std::vector<MatchingBlocksCase> cases;
  for (const Json& c : document.at("cases")) {
    MatchingBlocksCase out;
    out.name = c.at("name").get<std::string>();
    out.kind = c.at("kind").get<std::string>();
    if (out.kind == "chars") {
      out.a_text = utf8_to_u32(c.at("a").get<std::string>());
      out.b_text = utf8_to_u32(c.at("b").get<std::string>());
    } else if (out.kind == "words") {
      out.a_words = words(c.at("a"));
      out.b_words = words(c.at("b"));
    } else if (out.kind == "keys") {
      out.a_ids = ids(c.at("a"));
      out.b_ids = ids(c.at("b"));
    } else {
      throw std::runtime_error("unknown case kind " + out.kind);
    }
    for (const Json& block : c.at("blocks")) {
      out.expected.push_back(
          MatchingBlock{block.at(0).get<std::size_t>(), block.at(1).get<std::size_t>(), block.at(2).get<std::size_t>()});
    }
    cases.push_back(std::move(out));
  }
  return cases;
}

}  // namespace base::test
