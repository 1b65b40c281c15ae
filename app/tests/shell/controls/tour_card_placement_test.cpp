#include "app/shell/controls/tour_card_placement.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace {

using app::CaretCorner;
using app::TourCardMetrics;
using app::TourCardRequest;
using app::TourRect;

struct Caret {
  double x;
  double y;
  bool pointsDown;
};

struct PlacementCase {
  const char* name;
  TourCardRequest request;
  TourRect card;
  std::optional<Caret> caret;
  std::optional<double> relayoutHeight;
};

TourCardRequest request(double W, double H, TourRect anchor, CaretCorner caret, double w, double h,
                        TourCardMetrics metrics = {}) {
  TourCardRequest r;
  r.width = W;
  r.height = H;
  r.anchor = anchor;
  r.caret = caret;
  r.cardWidth = w;
  r.cardHeight = h;
  r.metrics = metrics;
  return r;
}

TourCardRequest beside(TourCardRequest r, bool alignBottom) {
  r.placeBeside = true;
  r.alignBesideBottom = alignBottom;
  return r;
}

const std::array kCases = {
    PlacementCase{"fits on its side, caret from the card's left corner",
                  request(800, 600, {300, 400, 400, 440}, CaretCorner::bottomLeft, 300, 200),
                  {300, 186, 600, 386}, Caret{322, 386, true}, std::nullopt},
    PlacementCase{"near the top a bottom corner flips below, caret up",
                  request(800, 600, {100, 20, 200, 60}, CaretCorner::bottomLeft, 300, 200),
                  {100, 74, 400, 274}, Caret{122, 74, false}, std::nullopt},
    PlacementCase{"right corner aligns the right edges",
                  request(800, 600, {500, 100, 600, 140}, CaretCorner::topRight, 300, 200),
                  {300, 154, 600, 354}, Caret{578, 154, false}, std::nullopt},
    PlacementCase{"clamped to the left edge, the caret still points at the anchor",
                  request(800, 600, {0, 300, 80, 330}, CaretCorner::topLeft, 300, 100),
                  {16, 344, 316, 444}, Caret{38, 344, false}, std::nullopt},
    PlacementCase{"clamped so far the caret would leave the anchor: none",
                  request(800, 600, {0, 300, 40, 330}, CaretCorner::topLeft, 300, 100),
                  {16, 344, 316, 444}, std::nullopt, std::nullopt},
    PlacementCase{"tall card squeezed to the larger side and laid out again",
                  request(800, 500, {100, 230, 200, 270}, CaretCorner::bottomLeft, 300, 400, {300, 600, 0}),
                  {100, 16, 400, 216}, Caret{122, 216, true}, 200.0},
    PlacementCase{"minimum does not fit: beside the anchor",
                  request(800, 400, {100, 180, 200, 220}, CaretCorner::bottomLeft, 300, 368, {250, 400, 50}),
                  {212, 16, 512, 384}, std::nullopt, std::nullopt},
    PlacementCase{"no room beside either: over the bottom-right corner",
                  request(400, 400, {100, 180, 200, 220}, CaretCorner::bottomLeft, 368, 368, {250, 400, 50}),
                  {16, 16, 384, 384}, std::nullopt, std::nullopt},
    PlacementCase{"window narrower than the card: x = 16",
                  request(200, 600, {150, 100, 190, 120}, CaretCorner::topRight, 500, 100),
                  {16, 134, 184, 234}, Caret{162, 134, false}, std::nullopt},
    PlacementCase{"beside, to the right, aligned at the top",
                  beside(request(800, 600, {100, 100, 200, 140}, CaretCorner::topLeft, 200, 100), false),
                  {212, 100, 412, 200}, std::nullopt, std::nullopt},
    PlacementCase{"beside, to the left when the right is full, aligned at the bottom",
                  beside(request(800, 600, {600, 300, 700, 340}, CaretCorner::topLeft, 200, 100), true),
                  {388, 240, 588, 340}, std::nullopt, std::nullopt},
};

class TourCardPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TourCardPlacementTest, PlacesTheCardAndItsCaret) {
  const PlacementCase& c = GetParam();
  const auto out = app::placeTourCard(c.request);
  EXPECT_EQ(out.card, c.card);
  EXPECT_EQ(out.relayoutHeight, c.relayoutHeight);
  ASSERT_EQ(out.caret.has_value(), c.caret.has_value());
  if (!c.caret) return;
  EXPECT_DOUBLE_EQ(out.caret->fields().x, c.caret->x);
  EXPECT_DOUBLE_EQ(out.caret->fields().y, c.caret->y);
  EXPECT_EQ(out.caret->fields().pointsDown, c.caret->pointsDown);
  // Within the card, 22 px from its corners, and 6 px inside the anchor.
  const double x = out.caret->fields().x;
  const TourRect& anchor = c.request.anchor;
  EXPECT_GE(x, out.card.left + 22);
  EXPECT_LE(x, out.card.right - 22);
  EXPECT_GE(x, std::min(anchor.left + 6, anchor.centerX()));
  EXPECT_LE(x, std::max(anchor.right - 6, anchor.centerX()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TourCardPlacementTest, ::testing::ValuesIn(kCases));

TEST(TourCardPlacementInputTest, BadNumbersNeverGiveANegativeOrNonFiniteCard) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::array requests = {
      request(10, 10, {0, 0, 5, 5}, CaretCorner::bottomRight, 50, 50),
      request(800, 600, {nan, 5000, -inf, nan}, CaretCorner::topLeft, 300, 200, {-10, nan, -5}),
      request(nan, -20, {-900, -900, -800, -800}, CaretCorner::bottomLeft, -30, inf),
      request(800, 600, {2000, 2000, 2100, 2100}, CaretCorner::topRight, 300, 200, {100, 100, inf}),
  };
  for (const TourCardRequest& r : requests) {
    const auto out = app::placeTourCard(r);
    for (double v : {out.card.left, out.card.top, out.card.right, out.card.bottom}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(out.card.width(), 0);
    EXPECT_GE(out.card.height(), 0);
    EXPECT_GE(out.card.left, 16);
    EXPECT_GE(out.card.top, 16);
    if (out.relayoutHeight) {
      EXPECT_GE(*out.relayoutHeight, 0);
    }
  }
}

}  // namespace
