// The built-in roots at boot: every one trusted, one rejected and named,
// and this build's set (two carried, two not).
#include "app/shell/boot/trusted_roots.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using base::BundledRoot;

struct RootsCase {
  const char* name;
  std::vector<BundledRoot> roots;
  app::RootAdder add;
  int added;
  std::vector<std::string> lines;
};

const std::vector<BundledRoot> kFour{{"ISRG Root X1", base::ISRG_ROOT_X1_PEM},
                                     {"ISRG Root X2", base::ISRG_ROOT_X2_PEM},
                                     {"ISRG Root YR", base::ISRG_ROOT_X1_PEM},
                                     {"ISRG Root YE", base::ISRG_ROOT_X2_PEM}};

TEST(TrustedRoots, TheSummaryCountsWhatWasAddedAndNamesWhatWasNot) {
  const RootsCase cases[] = {
      {"all four accepted", kFour, [](const BundledRoot&) {}, 4,
       {"[TLS] Trusted 4 of 4 bundled root certificates"}},
      {"one rejected", kFour,
       [](const BundledRoot& root) {
         if (std::string(root.name) == "ISRG Root X2") throw std::runtime_error("bad certificate");
       },
       3,
       {"[TLS] Could not trust bundled root ISRG Root X2: bad certificate",
        "[TLS] Trusted 3 of 4 bundled root certificates"}},
      {"a PEM that is no certificate", {{"ISRG Root X1", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}},
       app::addToDefaultTrust, 0,
       {"[TLS] Could not trust bundled root ISRG Root X1: not one PEM certificate",
        "[TLS] Trusted 0 of 1 bundled root certificates"}},
      {"this build", {base::BUNDLED_ROOTS.begin(), base::BUNDLED_ROOTS.end()}, app::addToDefaultTrust, 2,
       {"[TLS] Could not trust bundled root ISRG Root YR: not carried in this build",
        "[TLS] Could not trust bundled root ISRG Root YE: not carried in this build",
        "[TLS] Trusted 2 of 4 bundled root certificates"}},
  };
  for (const RootsCase& c : cases) {
    std::vector<std::string> lines;
    const int added =
        app::trustBuiltInRootCertificates([&lines](std::string_view line) { lines.emplace_back(line); }, c.roots, c.add);
    EXPECT_EQ(added, c.added) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

}  // namespace
