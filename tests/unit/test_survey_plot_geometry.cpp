// Where the Survey tab's plot puts its scales, points and threshold lines.
#include <gtest/gtest.h>

#include "app/survey_plot_geometry.h"

namespace {

// The box's edges are 40 at the left, 440 at the right, 10 at the top and 210 at the bottom. The
// pixel values below are counted from these edges.
const PlotBox kBox{40, 10, 440, 210};  // 400 x 200 pixels

TEST(SurveyPlotGeometry, ScalesHoldEverySampleAndThresholdWithAMargin) {
  // There are two series, the second a single sample at 60 s, and two thresholds. The latest
  // sample, at 60 s, sets the time span, and the strongest and weakest values, -64 and -97, set
  // the signal scale.
  const PlotGeometry plot = plot_geometry({{{0, -64}, {30, -80}}, {{60, -97}}}, {-85, -95}, kBox);
  EXPECT_EQ(plot.rssi_low, -110);   // -97 - 5, down to a multiple of 10
  EXPECT_EQ(plot.rssi_high, -50);   // -64 + 5, up to a multiple of 10
  EXPECT_EQ(plot.seconds_span, 60);
  ASSERT_EQ(plot.series.size(), 2u);
  ASSERT_EQ(plot.series[0].size(), 2u);
  EXPECT_EQ(plot.series[0][0].x, kBox.left);
  // 40 + 400 x 30 / 60 = 240.
  EXPECT_EQ(plot.series[0][1].x, 240);  // 30 of 60 s
  // 10 + 200 x 30 / 60 = 110, counted down from the top edge.
  EXPECT_EQ(plot.series[0][1].y, 110);  // -80 dBm: half-way between -50 and -110
  EXPECT_EQ(plot.series[1][0].x, kBox.right);
  EXPECT_LT(plot.series[0][0].y, plot.series[0][1].y) << "stronger is higher";
  for (const auto& points : plot.series)
    for (const PlotPoint& p : points) {
      EXPECT_GE(p.y, kBox.top);
      EXPECT_LE(p.y, kBox.bottom);
    }
  ASSERT_EQ(plot.threshold_ys.size(), 2u);
  // Adding the top edge gives 126.7, so positions are rounded to the nearest pixel rather than cut
  // down to 126.
  EXPECT_EQ(plot.threshold_ys[0], 127);  // -85 dBm: 35 of 60 dB below the top, 116.7 pixels
  EXPECT_GT(plot.threshold_ys[1], plot.threshold_ys[0]);
}

TEST(SurveyPlotGeometry, TicksFallOnRoundValuesAtTheirPlaces) {
  // Samples of -70 and -90 with no thresholds get margins of -65 and -95, widened to -60 and -100:
  // a 40 dB scale ticked every 10 dB.
  const PlotGeometry plot = plot_geometry({{{0, -70}, {30, -90}}}, {}, kBox);
  std::vector<int> rssi_values, rssi_ys;
  for (const PlotTick& tick : plot.rssi_ticks) {
    rssi_values.push_back(tick.value);
    rssi_ys.push_back(tick.position);
  }
  EXPECT_EQ(rssi_values, (std::vector<int>{-100, -90, -80, -70, -60}));
  EXPECT_EQ(rssi_ys.front(), kBox.bottom);
  EXPECT_EQ(rssi_ys.back(), kBox.top);
  ASSERT_FALSE(plot.time_ticks.empty());
  EXPECT_EQ(plot.time_ticks.front().position, kBox.left);
  EXPECT_EQ(plot.time_ticks.back().position, kBox.right);
  EXPECT_EQ(plot.time_ticks.back().value, plot.seconds_span);
}

TEST(SurveyPlotGeometry, TimeScaleGrowsWithTheSurveyInRoundSteps) {
  const struct {
    double last_second;
    int span, step;
  } cases[] = {
      {0, 60, 10}, {59.5, 60, 10}, {61, 75, 15}, {170, 180, 30}, {3599, 3600, 600}, {3 * 3600, 3 * 3600, 1800},
  };
  for (const auto& c : cases) {
    const PlotGeometry plot = plot_geometry({{{0, -80}, {c.last_second, -80}}}, {}, kBox);
    EXPECT_EQ(plot.seconds_span, c.span) << c.last_second;
    ASSERT_GE(plot.time_ticks.size(), 2u);
    EXPECT_EQ(plot.time_ticks[1].value, c.step) << c.last_second;
    // Seven ticks are six steps, as with 60 s in 10 s steps or 10800 s in 1800 s steps.
    EXPECT_LE(plot.time_ticks.size(), 7u) << c.last_second;
  }
}

TEST(SurveyPlotGeometry, NothingHeardGivesTheDefaultScaleAndNoPoints) {
  const PlotGeometry plot = plot_geometry({}, {}, kBox);
  EXPECT_EQ(plot.rssi_low, -110);
  EXPECT_EQ(plot.rssi_high, -50);
  EXPECT_EQ(plot.seconds_span, 60);
  EXPECT_TRUE(plot.series.empty());
  EXPECT_FALSE(plot.rssi_ticks.empty());
}

TEST(SurveyPlotGeometry, WideScalesTickEveryTwentyDecibels) {
  // -30 + 5 rounds up to -20 and -125 - 5 down to -130, a 110 dB scale, so the step widens to 20.
  const PlotGeometry plot = plot_geometry({{{0, -30}, {10, -125}}}, {}, kBox);
  ASSERT_GE(plot.rssi_ticks.size(), 2u);
  EXPECT_EQ(plot.rssi_ticks[1].value - plot.rssi_ticks[0].value, 20);
}

TEST(SurveyPlotGeometry, TimeLabels) {
  EXPECT_EQ(plot_time_label(0), "0:00");
  EXPECT_EQ(plot_time_label(30), "0:30");
  EXPECT_EQ(plot_time_label(720), "12:00");
  // Past an hour the hours come first, so 3900 s is 1 h 5 min.
  EXPECT_EQ(plot_time_label(3900), "1:05:00");
}

}  // namespace
