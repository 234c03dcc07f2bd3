// Where the survey plot's scales, points and threshold lines go: signal strength (dBm, up)
// over the survey's time (seconds from its start, right) inside a given box of pixels. Pure:
// the Survey tab's canvas only paints what this returns.
#pragma once

#include <string>
#include <vector>

struct PlotSample {
  double seconds = 0;  // since the survey started
  int rssi = 0;        // dBm
};

// Pixels of the data area: x from left to right, y from top (high rssi) to bottom (low rssi).
struct PlotBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct PlotPoint {
  int x = 0, y = 0;
};

struct PlotTick {
  int position = 0;  // x for time ticks, y for rssi ticks
  int value = 0;     // seconds or dBm
};

struct PlotGeometry {
  int rssi_low = 0, rssi_high = 0;  // the vertical scale, dBm (multiples of 10)
  int seconds_span = 0;             // the horizontal scale runs from 0 to this
  std::vector<PlotTick> rssi_ticks;
  std::vector<PlotTick> time_ticks;
  std::vector<std::vector<PlotPoint>> series;  // one list of points per series, in its order
  std::vector<int> threshold_ys;               // one y per threshold, in its order
};

// The scales hold every sample and every threshold with a margin, the time scale at least a
// minute; the ticks fall on round values (10 dB, 20 dB on wide scales; 10 s up to hours).
PlotGeometry plot_geometry(const std::vector<std::vector<PlotSample>>& series, const std::vector<int>& thresholds,
                           const PlotBox& box);

// A time tick's label: "0:30", "12:00", "1:05:00".
std::string plot_time_label(int seconds);
