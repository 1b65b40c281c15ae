// The shared controls' rules: the slow-network text by quality and the
// centred page's side margin.
#include "app/shell/controls/shared_control_rules.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(SharedControlRules, TheSlowNetworkTextByQuality) {
  const struct {
    NetworkQuality quality;
    const char* text;
  } rows[] = {
      {NetworkQuality::excellent, "Good connection"},
      {NetworkQuality::good, "Good connection"},
      {NetworkQuality::moderate, "Network may be slow"},
      {NetworkQuality::poor, "Poor network connection detected. Try switching networks."},
      {NetworkQuality::unknown, "Checking network quality…"},
  };
  for (const auto& row : rows) EXPECT_EQ(networkQualityText(row.quality), QString::fromUtf8(row.text));
  EXPECT_EQ(SharedControlRules().networkQualityText("no such quality"), "Checking network quality…");
}

TEST(SharedControlRules, TheCentredPageKeepsAtMost1024) {
  const struct {
    double width;
    double margin;
  } rows[] = {{600, 0}, {1000, 0}, {1024, 0}, {1224, 100}, {2048, 512}};
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(centeredPageMargin(row.width), row.margin) << row.width;
}

}  // namespace
}  // namespace app
