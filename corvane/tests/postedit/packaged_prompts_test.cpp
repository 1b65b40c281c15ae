// The packaged prompt table: Base85 and zlib against vectors made by an
// independent implementation, the round trip, entries that must fail whole,
// the loader over a table, and the source this build gives the engine.
//
// The vectors come from Python's standard library:
//   python3 -c "import base64; print(base64.b85encode(b'hello'))"
//   python3 -c "import base64, zlib; print(base64.b85encode(zlib.compress(
//     'Proofread: café — 5 mg\n'.encode(), 9)))"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/postedit/packaged_prompts.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(PackagedPrompts, Base85MatchesTheReferenceVectors) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Four bytes make five digits, and a last group of n bytes makes n + 1, so "hello" becomes
  // "Xk~0{" and "Zv". Four zero bytes are written out as "00000" with no short form, and four 0xff
  // bytes give the largest group that fits 32 bits. The std::string(count, char) form is needed
  // for the zeros, since a literal would end at the first one.
  const Case cases[] = {
      {"", ""},
      {"h", "Xa"},
      {"he", "Xk`"},
      {"hel", "Xk}~"},
      {"hell", "Xk~0{"},
      {"hello", "Xk~0{Zv"},
      {std::string(4, '\0'), "00000"},
      {std::string(4, '\xff'), "|NsC0"},
      {std::string(5, '\xff'), "|NsC0{{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base85_encode(c.bytes), c.text);
    EXPECT_EQ(base85_decode(c.text), c.bytes);
  }
}

TEST(PackagedPrompts, AKnownEntryDecodesAndOurOwnEncodingRoundTrips) {
  const std::string text = "Proofread: caf\u00e9 \u2014 5 mg\n";
  // Only decoding is compared with the fixed vector. Another zlib build may compress the same text
  // to different bytes, so our own encoding is checked by the round trip instead.
  EXPECT_EQ(decode_packaged_prompt("c-jjn%Fj<LN=;0$Qb<lrJG@fiQNt7kQ-$1gE&z-w3H$"), text);
  for (const std::string& prompt : {text, std::string(), std::string(200'000, 'x')}) {
    EXPECT_EQ(decode_packaged_prompt(encode_packaged_prompt(prompt)), prompt);
  }
}

// An entry either decodes whole or fails: never a partial prompt.
TEST(PackagedPrompts, ABrokenEntryFailsWhole) {
  const std::string good = encode_packaged_prompt("a prompt of some length, repeated: a prompt of some length");
  // Six bytes hold the zlib header and only the beginning of the data. The Base85 around them is
  // valid, so the failure has to come from the decompressor.
  const std::string cut_stream = base85_encode(zlib_compress("x y z x y z").substr(0, 6));
  // The stream itself is complete here, so the decoder must notice the input left over after its
  // end.
  const std::string trailing = base85_encode(zlib_compress("x") + "junk");
  // Repeated letters compress to a small entry, so the limit has to apply to the decoded size, one
  // byte over in this case.
  const std::string big = encode_packaged_prompt(std::string(kPackagedPromptLimit + 1, 'a'));
  // A lone 0xe9 starts a multi-byte UTF-8 sequence that never continues. The encoder takes it as
  // plain bytes; the decoder is what refuses it.
  const std::string not_utf8 = encode_packaged_prompt("caf\xe9");
  struct Case {
    const char* name;
    std::string entry;
  };
  // In "~~~~~" each digit is 84, the highest, which makes 85^5 - 1 = 4437053124, more than the
  // 32-bit maximum of 4294967295.
  const Case cases[] = {
      {"a quote outside the alphabet", "Xk~0\"Zv"},
      {"a group over 32 bits", "~~~~~"},
      {"a last group of one digit", good + "0"},
      {"not zlib", base85_encode("plain text, not a stream")},
      {"a cut stream", cut_stream},
      {"bytes after the stream", trailing},
      {"past the limit", big},
      {"not UTF-8", not_utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(decode_packaged_prompt(c.entry), PromptDecodeError);
  }
}

TEST(PackagedPrompts, TheLoaderReadsATableAndFallsBackOnAMissingEntry) {
  const std::string sealed = encode_packaged_prompt("sealed prompt");
  const std::string owned = encode_packaged_prompt("owned prompt");
  const PackagedPrompt both[] = {{"sealed_local", sealed}, {"owned_cleanup", owned}};
  const PackagedPrompt only_default[] = {{"sealed_local", sealed}};
  base::log::Capture capture;
  // The profile name is trimmed before the lookup, so the spaces around it do not cause a
  // fallback.
  EXPECT_EQ(load_document_post_edit_system_prompt(" owned_cleanup ", packaged_prompt_source(both)), "owned prompt");
  EXPECT_EQ(load_document_post_edit_system_prompt("owned_cleanup", packaged_prompt_source(only_default)),
            "sealed prompt");
  // The first load logs one line and the fallback two. This check comes before the later loads
  // because the capture keeps gathering. The 12 characters are the length of "owned prompt".
  EXPECT_EQ(capture.messages("corvane.prompt_loader"),
            (std::vector<std::string>{
                "Loaded post-edit prompt profile=owned_cleanup (source=embedded, chars=12)",
                "Prompt profile 'owned_cleanup' not found (source=embedded) - falling back to sealed_local",
                "Loaded fallback post-edit prompt profile=sealed_local (source=embedded)"}));
  // An unknown name is treated as sealed_local, so with an empty table there is nothing left to
  // fall back on, and the error names the default instead of "macro". A try block is used because
  // the message is checked as well as the type.
  try {
    load_document_post_edit_system_prompt("macro", packaged_prompt_source({}));
    ADD_FAILURE();
  } catch (const PromptNotFoundError& error) {
    EXPECT_STREQ(error.what(), "Default prompt profile 'sealed_local' not found in embedded source");
  }
  // Fallback is for a missing entry only. A broken one must throw even though a good sealed_local
  // entry stands next to it; otherwise a damaged prompt would be silently replaced by another.
  const PackagedPrompt broken[] = {{"owned_cleanup", "~~~~~"}, {"sealed_local", sealed}};
  EXPECT_THROW(load_document_post_edit_system_prompt("owned_cleanup", packaged_prompt_source(broken)),
               PromptDecodeError);
}

// Whichever way this build carries its prompts, the engine's source gives
// each profile the prompt of its file in the tree.
TEST(PackagedPrompts, TheEngineSourceGivesTheTreesPrompts) {
  const PromptSource source = engine_prompt_source();
  EXPECT_EQ(source.label, is_packaged_build() ? "embedded" : "json");
  // The embedded table is filled exactly when the build is packaged, so the two ways of carrying
  // prompts never mix.
  EXPECT_EQ(embedded_prompt_table().empty(), !is_packaged_build());
  for (const char* profile : {"sealed_local", "owned_cleanup"}) {
    SCOPED_TRACE(profile);
    // The expected text is read from the source tree while the test runs. In a packaged build, a
    // table made from older prompt files therefore fails here.
    std::ifstream in(fs::path(CORVANE_SOURCE_DIR) / "postedit" / "prompts" / (std::string(profile) + ".json"));
    std::stringstream file;
    file << in.rdbuf();
    const std::string expected = base::parse_json(file.str())["system_prompt"].get<std::string>();
    EXPECT_EQ(load_document_post_edit_system_prompt(profile, source), expected);
  }
}

}  // namespace
}  // namespace corvane
