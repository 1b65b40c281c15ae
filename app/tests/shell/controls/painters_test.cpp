#include "app/shell/controls/painters.h"

#include "app/shell/controls/painted_items.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

template <class Paint>
QImage painted(int w, int h, Paint paint) {
  QImage image = canvas(w, h);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The painted height of column x: its coverage summed over the rows.
double paintedRows(const QImage& image, int x) {
  double rows = 0;
  for (int y = 0; y < image.height(); ++y) rows += alphaAt(image, x, y) / 255.0;
  return rows;
}

TEST(LevelBarsPainterTest, BarsRunFromFivePxToTheFullHeightInsideTheMeter) {
  const std::vector<double> levels = {0.0, 1.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 7.0, -3.0,
                                      std::numeric_limits<double>::infinity()};
  const QImage image = painted(155, 40, [&](QPainter& p) { app::paintLevelBars(p, QSizeF(155, 40), levels); });
  // Bar j spans x = 10j .. 10j + 5; its middle column is 10j + 2.
  EXPECT_NEAR(paintedRows(image, 2), 5, 0.6);    // level 0
  EXPECT_NEAR(paintedRows(image, 12), 40, 0.6);  // level 1
  EXPECT_NEAR(paintedRows(image, 22), 20, 0.6);  // level 0.5
  EXPECT_NEAR(paintedRows(image, 32), 5, 0.6);   // NaN as 0
  EXPECT_NEAR(paintedRows(image, 42), 40, 0.6);  // above 1 clamped
  EXPECT_NEAR(paintedRows(image, 52), 5, 0.6);   // below 0 clamped
  EXPECT_NEAR(paintedRows(image, 62), 40, 0.6);  // infinity clamped
  EXPECT_EQ(paintedRows(image, 7), 0.0) << "the gap between bars stays clear";
  EXPECT_EQ(qRed(image.pixel(12, 20)), 255) << "opaque white";
}

TEST(LevelBarsPainterTest, AnyCountOfLevelsDrawsWithinTheMeter) {
  for (std::size_t count : {0u, 16u, 40u}) {
    const std::vector<double> levels(count, 1.0);
    // A larger canvas: nothing may land outside the 155 x 40 meter at its
    // top-left.
    QImage image = canvas(300, 80);
    {
      QPainter p(&image);
      app::paintLevelBars(p, QSizeF(155, 40), levels);
    }
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 300; ++x) {
        if (x >= 155 || y >= 40) {
          ASSERT_EQ(alphaAt(image, x, y), 0) << count << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(SpotlightPainterTest, TheHoleAndItsMarginStayClear) {
  const QColor scrim(0, 0, 0, 200);
  const QImage plain = painted(200, 120, [&](QPainter& p) { app::paintSpotlight(p, QSizeF(200, 120), {}, scrim); });
  EXPECT_EQ(alphaAt(plain, 100, 60), 200);
  EXPECT_EQ(alphaAt(plain, 0, 0), 200);

  const QRectF hole(60, 40, 80, 40);
  const QImage holed =
      painted(200, 120, [&](QPainter& p) { app::paintSpotlight(p, QSizeF(200, 120), hole, scrim); });
  EXPECT_EQ(alphaAt(holed, 100, 60), 0);
  EXPECT_EQ(alphaAt(holed, 56, 60), 0) << "6 px of margin left of the hole";
  EXPECT_EQ(alphaAt(holed, 100, 35), 0) << "and above it";
  EXPECT_EQ(alphaAt(holed, 50, 60), 200);
  EXPECT_EQ(alphaAt(holed, 5, 5), 200);
}

TEST(GradientRingPainterTest, AWholeTurnDrawsTheSamePicture) {
  const std::array colors = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
  auto ring = [&](double angle) {
    return painted(120, 48, [&](QPainter& p) { app::paintGradientRing(p, QSizeF(120, 48), angle, colors); });
  };
  EXPECT_EQ(ring(0), ring(2 * std::numbers::pi));
  EXPECT_NE(ring(0), ring(std::numbers::pi / 2));
  EXPECT_EQ(alphaAt(ring(0), 60, 24), 0) << "only the ring is stroked";
}

// The screens' 2.4 s clock runs the ring's angle from 0 to 360: one turn.
TEST(GradientRingPainterTest, TheScreenPieceTurnsOnceOverThreeHundredSixtyDegrees) {
  app::GradientRingItem item;
  item.setSize(QSizeF(120, 48));
  auto ring = [&](double degrees) {
    item.setAngle(degrees);
    return painted(120, 48, [&](QPainter& p) { item.paint(&p); });
  };
  const std::array colors = {QColor(128, 68, 255), QColor(38, 112, 255), QColor(0, 200, 255)};
  auto painter = [&](double radians) {
    return painted(120, 48, [&](QPainter& p) { app::paintGradientRing(p, QSizeF(120, 48), radians, colors); });
  };
  EXPECT_EQ(ring(360), ring(0));
  EXPECT_EQ(ring(90), painter(std::numbers::pi / 2));
  EXPECT_NE(ring(90), ring(0));
}

TEST(GradientBorderPainterTest, TheFocusBorderStaysInsideItsBox) {
  for (const std::optional<double> radius : {std::optional<double>(), std::optional<double>(10.0)}) {
    QImage image = canvas(100, 60);
    {
      QPainter p(&image);
      app::paintGradientFocusBorder(p, QRectF(10, 10, 80, 40), 1.5, radius);
    }
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= 10 && x < 90 && y >= 10 && y < 50;
        if (!inside) {
          ASSERT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
        }
      }
    }
    if (!radius) {
      EXPECT_GT(alphaAt(image, 10, 10), 128) << "square corners";
    } else {
      EXPECT_EQ(alphaAt(image, 10, 10), 0) << "rounded corners";
    }
    // Left end purple, right end blue.
    EXPECT_GT(qRed(image.pixel(10, 30)), qRed(image.pixel(89, 30)));
  }
}

TEST(GradientBorderPainterTest, AGivenGradientRunsFromTheLeftEdgeToTheRightOne) {
  const QColor first(122, 68, 255);
  const QColor last(0, 200, 255);
  QImage image = canvas(200, 60);
  {
    QPainter p(&image);
    app::paintGradientFocusBorder(p, QRectF(0, 0, 200, 60), 2, 16.0,
                                  app::evenStops({first, QColor(38, 112, 255), last}));
  }
  const QColor left = image.pixelColor(1, 30);
  const QColor right = image.pixelColor(198, 30);
  EXPECT_GT(left.alpha(), 128);
  EXPECT_GT(right.alpha(), 128);
  EXPECT_NEAR(left.red(), first.red(), 12);
  EXPECT_NEAR(right.green(), last.green(), 12);
  EXPECT_NEAR(right.red(), last.red(), 12);
  EXPECT_EQ(alphaAt(image, 100, 30), 0) << "only the edge is drawn";
  EXPECT_EQ(app::evenStops({first, last}), (QGradientStops{{0.0, first}, {1.0, last}}));
}

TEST(GradientBorderPainterTest, TheTopBorderIsOneStrokeAlongTheTop) {
  QImage image = canvas(100, 20);
  {
    QPainter p(&image);
    app::paintGradientTopBorder(p, QRectF(0, 0, 100, 20), app::brandGradientStops(), 2);
  }
  EXPECT_GT(alphaAt(image, 50, 0), 128);
  EXPECT_GT(alphaAt(image, 50, 1), 128);
  EXPECT_EQ(alphaAt(image, 50, 3), 0);
}

TEST(UpCaretPainterTest, PointsUpFromTheBottomCorners) {
  const QImage image = painted(12, 6, [](QPainter& p) { app::paintUpCaret(p, QSizeF(12, 6), Qt::black); });
  EXPECT_GT(alphaAt(image, 6, 5), 128);
  EXPECT_EQ(alphaAt(image, 0, 0), 0);
  EXPECT_EQ(alphaAt(image, 11, 0), 0);
}

}  // namespace
