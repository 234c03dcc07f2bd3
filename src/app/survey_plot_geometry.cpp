/*
 * Turns samples and thresholds into pixel positions. One pass finds the rssi range and the latest
 * second, and the rssi scale is rounded outward to tens. A time step is picked from a fixed
 * ladder. Every tick, point and threshold then goes through one linear map per axis. Nothing is
 * kept between calls.
 */
#include "app/survey_plot_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRssiMargin = 5;          // dB kept free above the strongest and below the weakest value
constexpr int kEmptyLow = -110, kEmptyHigh = -50;  // the scale before anything was heard
constexpr int kMinSpan = 60;            // seconds
constexpr int kMaxTimeTicks = 6;
constexpr int kTimeSteps[] = {10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400, 28800};

// Both go through double, so negative values round down rather than toward zero: floor_to(-97, 10)
// is -100 and ceil_to(-43, 10) is -40.
int floor_to(int value, int step) { return static_cast<int>(std::floor(value / double(step))) * step; }
int ceil_to(int value, int step) { return static_cast<int>(std::ceil(value / double(step))) * step; }

int scaled(double value, double from, double to, int pixel_from, int pixel_to) {
  // A linear map from [from, to] to [pixel_from, pixel_to], rounded to the nearest pixel; to must
  // differ from from.
  return pixel_from + static_cast<int>(std::lround((value - from) * (pixel_to - pixel_from) / (to - from)));
}

}  // namespace

PlotGeometry plot_geometry(const std::vector<std::vector<PlotSample>>& series, const std::vector<int>& thresholds,
                           const PlotBox& box) {
  PlotGeometry plot;
  int low = 0, high = 0;
  double last_second = 0;
  bool any = false;
  auto include = [&](int rssi) {
    // The first value seeds both ends; when nothing is included, the fixed empty scale is used
    // below.
    low = any ? std::min(low, rssi) : rssi;
    high = any ? std::max(high, rssi) : rssi;
    any = true;
  };
  for (const auto& samples : series)
    for (const PlotSample& sample : samples) {
      include(sample.rssi);
      last_second = std::max(last_second, sample.seconds);
    }
  for (int threshold : thresholds) include(threshold);
  // For example, samples from -93 to -61 dBm give -98, rounded to -100, and -56, rounded to -50.
  plot.rssi_low = any ? floor_to(low - kRssiMargin, 10) : kEmptyLow;
  plot.rssi_high = any ? ceil_to(high + kRssiMargin, 10) : kEmptyHigh;

  const int span = std::max(kMinSpan, static_cast<int>(std::ceil(last_second)));
  int step = kTimeSteps[0];
  for (int candidate : kTimeSteps) {
    step = candidate;
    // Takes the first step that needs at most six intervals, or the largest step when none does.
    // For example, a span of 200 s needs 20 intervals at 10, 14 at 15 and 7 at 30, but 4 at 60, so
    // the step is 60 and the span becomes 240.
    if (ceil_to(span, candidate) / candidate <= kMaxTimeTicks) break;
  }
  plot.seconds_span = ceil_to(span, step);

  auto x_of = [&](double seconds) { return scaled(seconds, 0, plot.seconds_span, box.left, box.right); };
  // y runs from rssi_high at box.top down to rssi_low at box.bottom, so stronger signals sit
  // higher.
  auto y_of = [&](int rssi) { return scaled(rssi, plot.rssi_high, plot.rssi_low, box.top, box.bottom); };

  for (int seconds = 0; seconds <= plot.seconds_span; seconds += step) plot.time_ticks.push_back({x_of(seconds), seconds});
  // A scale wider than 80 dB takes 20 dB ticks. The first tick is the lowest multiple of the step
  // at or above rssi_low.
  const int rssi_step = plot.rssi_high - plot.rssi_low > 80 ? 20 : 10;
  for (int rssi = ceil_to(plot.rssi_low, rssi_step); rssi <= plot.rssi_high; rssi += rssi_step)
    plot.rssi_ticks.push_back({y_of(rssi), rssi});
  for (const auto& samples : series) {
    std::vector<PlotPoint> points;
    for (const PlotSample& sample : samples) points.push_back({x_of(sample.seconds), y_of(sample.rssi)});
    plot.series.push_back(std::move(points));
  }
  for (int threshold : thresholds) plot.threshold_ys.push_back(y_of(threshold));
  return plot;
}

std::string plot_time_label(int seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}
