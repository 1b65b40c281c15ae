/*
 * Checks the two ways text becomes an SttMode. parse_stt_mode takes a member name only as
 * wire_value writes it, while stt_mode_parse takes a setting, trims and upper-cases it and falls
 * back to ASSEMBLY. What the fallback logs is read through a Capture, which must exist before the
 * call it watches.
 */
#include "corvane/stt/stt_mode.h"

#include <gtest/gtest.h>

#include <array>

#include "base/log.h"

namespace corvane {
namespace {

TEST(SttMode, WireValuesAreTheMemberNamesAndReadBackExactly) {
  for (SttMode mode : {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC}) {
    EXPECT_EQ(parse_stt_mode(wire_value(mode)), mode);
  }
  EXPECT_EQ(wire_value(SttMode::ASSEMBLY_SYNC), "ASSEMBLY_SYNC");
  EXPECT_EQ(parse_stt_mode("mistral"), std::nullopt);
  EXPECT_EQ(parse_stt_mode(" MISTRAL"), std::nullopt);
}

TEST(SttMode, SettingIsTrimmedAndUpperCasedAndFallsBackToAssembly) {
  struct Case {
    std::optional<std::string> raw;
    SttMode expected;
    bool error_line;
  };
  const std::array cases{
      Case{std::nullopt, SttMode::ASSEMBLY, false},
      Case{"", SttMode::ASSEMBLY, false},
      Case{"   ", SttMode::ASSEMBLY, false},
      Case{"mistral", SttMode::MISTRAL, false},
      Case{"  Assembly_Sync\t", SttMode::ASSEMBLY_SYNC, false},
      Case{"ASSEMBLY", SttMode::ASSEMBLY, false},
      Case{"whisper", SttMode::ASSEMBLY, true},
      Case{"assembly-sync", SttMode::ASSEMBLY, true},
  };
  for (const auto& c : cases) {
    // A new capture per row keeps the count to this row's lines. An unset or blank setting falls
    // back silently; a name that is still unknown after trimming and upper-casing, such as
    // "assembly-sync", costs one line.
    base::log::Capture capture;
    EXPECT_EQ(stt_mode_parse(c.raw), c.expected) << c.raw.value_or("<unset>");
    EXPECT_EQ(capture.records().size(), c.error_line ? 1u : 0u) << c.raw.value_or("<unset>");
  }
}

TEST(SttMode, UnknownNameIsReportedWithItsRawValueQuoted) {
  base::log::Capture capture;
  EXPECT_EQ(stt_mode_parse(" it's "), SttMode::ASSEMBLY);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, base::log::Level::error);
  EXPECT_EQ(capture.records()[0].message, "Unknown STT_MODE=\" it's \", falling back to ASSEMBLY");
}

}  // namespace
}  // namespace corvane
