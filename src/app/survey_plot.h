// The Survey tab's plot: signal strength over time of the selected meters, one colour each,
// with a legend and the verdict thresholds as dashed lines. Where things go is computed by
// plot_geometry (app/survey_plot_geometry.h); this widget only paints it.
#pragma once

#include <fx.h>

#include <string>
#include <vector>

#include "app/survey_plot_geometry.h"

struct PlotSeries {
  std::string label;  // the legend's text
  std::vector<PlotSample> samples;
};

struct PlotThreshold {
  std::string label;
  int rssi = 0;
};

class SurveyPlot : public FXFrame {
  FXDECLARE(SurveyPlot)

 public:
  SurveyPlot(FXComposite* parent, FXuint options);
  long onPaint(FXObject*, FXSelector, void*);

  void setSeries(std::vector<PlotSeries> series);
  void setThresholds(std::vector<PlotThreshold> thresholds);
  const std::vector<PlotSeries>& series() const { return series_; }
  // The colour of the n-th series (legend and points).
  static FXColor seriesColor(size_t n);
  // The data area for the widget's present size and font.
  PlotBox dataBox() const;

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;

 protected:
  SurveyPlot() {}

 private:
  FXint legendWidth() const;
  std::vector<PlotSeries> series_;
  std::vector<PlotThreshold> thresholds_;
};
