/*
 * Covers choosing a profile, reading its system prompt from a JSON file and falling back to
 * `sealed_local`. The fixture gives each test an empty directory, writes prompt files into it and
 * loads through a source bound to that directory. Log lines are compared as well as results, since
 * they show which path was taken. A missing profile file leads to the fallback, while a file that
 * exists but is broken raises an error.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/log.h"
#include "corvane/postedit/prompt_loader.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(PromptLoader, ProfilesResolve) {
  // Missing, empty and blank names all resolve to the default. Matching is case-sensitive after
  // trimming, so "Owned_Cleanup" falls back as any unknown name does.
  const std::array<std::pair<std::optional<std::string_view>, const char*>, 8> cases{{
      {std::nullopt, "sealed_local"},
      {"", "sealed_local"},
      {"  \t", "sealed_local"},
      {" owned_cleanup ", "owned_cleanup"},
      {"Owned_Cleanup", "sealed_local"},
      {"document_background", "sealed_local"},
      {"macro", "sealed_local"},
      {"other", "sealed_local"},
  }};
  for (const auto& [profile, resolved] : cases) {
    EXPECT_EQ(normalize_prompt_profile(profile), resolved) << profile.value_or("<none>");
  }
}

class PromptFilesTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side apart. The directory is cleared first
  // because an aborted run with the same id may have left files behind.
  PromptFilesTest() : dir_(fs::temp_directory_path() / ("prompt_loader_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PromptFilesTest() override { fs::remove_all(dir_); }

  // Binary mode writes the bytes as given, which the invalid UTF-8 case relies on. The temporary
  // stream is closed at the end of the statement, so a following `load` sees the complete file.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string load(std::optional<std::string_view> profile) {
    return load_document_post_edit_system_prompt(profile, json_prompt_source(dir_));
  }

  fs::path dir_;
};

TEST_F(PromptFilesTest, ProfileFileOrFallback) {
  write("owned_cleanup.json", R"({"system_prompt": "clean \u00b5", "other": 1})");
  write("sealed_local.json", R"({"system_prompt": "sealed"})");
  base::log::Capture capture;
  EXPECT_EQ(load("owned_cleanup"), "clean \u00b5");
  // "clean µ" is 7 characters but 8 bytes, so the logged count is in characters.
  EXPECT_EQ(capture.messages("corvane.prompt_loader"),
            std::vector<std::string>{"Loaded post-edit prompt profile=owned_cleanup (source=json, chars=7)"});

  fs::remove(dir_ / "owned_cleanup.json");
  // Without clearing, the lines of the first load would also be in the second comparison.
  capture.clear();
  EXPECT_EQ(load("owned_cleanup"), "sealed");
  EXPECT_EQ(capture.messages("corvane.prompt_loader"),
            (std::vector<std::string>{
                "Prompt profile 'owned_cleanup' not found (source=json) - falling back to sealed_local",
                "Loaded fallback post-edit prompt profile=sealed_local (source=json)"}));
}

TEST_F(PromptFilesTest, NoFilesAreNotFoundErrors) {
  // The wording depends on the request: "Default" when `sealed_local` itself was asked for,
  // "Fallback" when another profile was tried first.
  const std::array<std::pair<const char*, const char*>, 2> cases{{
      {"sealed_local", "Default prompt profile 'sealed_local' not found in json source"},
      {"owned_cleanup", "Fallback prompt profile 'sealed_local' not found in json source"},
  }};
  for (const auto& [profile, message] : cases) {
    try {
      load(profile);
      ADD_FAILURE() << profile;
    } catch (const PromptNotFoundError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST_F(PromptFilesTest, FalseLikePromptsAreEmptyAndBrokenFilesFail) {
  // A present key with an empty, null or zero value is a valid empty prompt. It neither raises an
  // error nor triggers the fallback.
  for (const char* text : {R"({"system_prompt": ""})", R"({"system_prompt": null})", R"({"system_prompt": 0})"}) {
    write("sealed_local.json", text);
    base::log::Capture capture;
    EXPECT_EQ(load("sealed_local"), "") << text;
    EXPECT_EQ(capture.messages("corvane.prompt_loader").back(),
              "Loaded post-edit prompt profile=sealed_local (source=json, chars=0)");
  }
  // A usable fallback is put in place so that the broken files below must fail by themselves.
  // Silently loading "sealed" instead would reach ADD_FAILURE.
  write("sealed_local.json", R"({"system_prompt": "sealed"})");
  // A null message means that only the exception type is checked, as for the JSON that breaks off
  // halfway.
  const std::array<std::pair<std::string, const char*>, 4> broken{{
      {R"(["system_prompt"])", "Prompt file owned_cleanup.json must be a JSON object with a 'system_prompt' key"},
      {R"({"prompt": "x"})", "Prompt file owned_cleanup.json must be a JSON object with a 'system_prompt' key"},
      {R"({"system_prompt": )", nullptr},
      {"{\"system_prompt\": \"\xff\"}", "Prompt file owned_cleanup.json is not valid UTF-8"},
  }};
  for (const auto& [text, message] : broken) {
    write("owned_cleanup.json", text);
    try {
      load("owned_cleanup");
      ADD_FAILURE() << text;
    } catch (const PromptFileError& error) {
      if (message) {
        EXPECT_STREQ(error.what(), message);
      }
    }
  }
  // The prompt text alone fills the limit, so the JSON around it pushes the file over.
  write("owned_cleanup.json", "{\"system_prompt\": \"" + std::string(kPromptFileLimit, 'a') + "\"}");
  EXPECT_THROW(load("owned_cleanup"), PromptFileError);
}

TEST(PromptLoader, TheShippedPromptFilesLoad) {
  const fs::path dir = fs::path(CORVANE_SOURCE_DIR) / "postedit" / "prompts";
  for (const char* profile : {"sealed_local", "owned_cleanup"}) {
    // Reads the real files under the source directory, whose path the build supplies as a macro.
    // The assertion stops the test before an empty optional is dereferenced.
    const std::optional<std::string> prompt = load_prompt_from_json(dir, profile);
    ASSERT_TRUE(prompt.has_value()) << profile;
    EXPECT_GT(prompt->size(), 100u) << profile;
  }
}

}  // namespace
}  // namespace corvane
