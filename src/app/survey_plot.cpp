/*
 * Paints what plot_geometry computes. onPaint collects the samples of each series and the rssi of
 * each threshold, and has them placed inside dataBox. It then draws the grid and scales, the
 * dashed thresholds, each series' line and dots, and the legend. setSeries and setThresholds
 * replace their data and ask for a repaint through update. dataBox and legendWidth follow the
 * normal font and the widget's present size, so the layout is worked out again on every paint.
 */
#include "app/survey_plot.h"

#include <algorithm>

FXDEFMAP(SurveyPlot) SurveyPlotMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, SurveyPlot::onPaint),
};

FXIMPLEMENT(SurveyPlot, FXFrame, SurveyPlotMap, ARRAYNUMBER(SurveyPlotMap))

namespace {

constexpr FXint kGap = 6;
constexpr FXint kSwatch = 10;
constexpr FXint kPointRadius = 2;
// Eight colours; seriesColor cycles through them, so series 8 takes the colour of series 0.
const FXColor kPalette[] = {FXRGB(0, 90, 200),  FXRGB(220, 90, 0),   FXRGB(0, 150, 60),  FXRGB(200, 0, 120),
                            FXRGB(120, 70, 20), FXRGB(90, 60, 200),  FXRGB(0, 150, 160), FXRGB(160, 150, 0)};
const FXColor kThresholdColor = FXRGB(150, 0, 0);
const FXColor kGridColor = FXRGB(225, 225, 225);

}  // namespace

SurveyPlot::SurveyPlot(FXComposite* parent, FXuint options) : FXFrame(parent, options | FRAME_SUNKEN) {
  // onPaint fills the inside of the frame with backColor before drawing the frame itself.
  backColor = FXRGB(255, 255, 255);
}

FXColor SurveyPlot::seriesColor(size_t n) { return kPalette[n % ARRAYNUMBER(kPalette)]; }

void SurveyPlot::setSeries(std::vector<PlotSeries> series) {
  series_ = std::move(series);
  update();
}

void SurveyPlot::setThresholds(std::vector<PlotThreshold> thresholds) {
  thresholds_ = std::move(thresholds);
  update();
}

FXint SurveyPlot::getDefaultWidth() { return 300; }
FXint SurveyPlot::getDefaultHeight() { return 120; }

// The legend's room is the swatch, a gap, the widest of "dBm" and the labels, and a gap on each
// side; for example, widest 40 px gives 10 + 6 + 40 + 12 = 68.
FXint SurveyPlot::legendWidth() const {
  const FXFont* font = getApp()->getNormalFont();
  FXint widest = font->getTextWidth("dBm");
  for (const PlotSeries& s : series_) widest = std::max(widest, font->getTextWidth(s.label.c_str(), s.label.size()));
  return kSwatch + kGap + widest + 2 * kGap;
}

PlotBox SurveyPlot::dataBox() const {
  const FXFont* font = getApp()->getNormalFont();
  const FXint line = font->getFontHeight();
  PlotBox box;
  // The left margin fits a "-100" label and its gaps. The top leaves half a line for the topmost
  // tick's text, and the bottom leaves a line for the time labels.
  box.left = border + kGap + font->getTextWidth("-100") + kGap;
  box.top = border + line / 2 + kGap;
  // The max keeps right beyond left and bottom below top when the widget is too small for its
  // margins and legend.
  box.right = std::max(box.left + 1, width - border - legendWidth() - kGap);
  box.bottom = std::max(box.top + 1, height - border - line - kGap);
  return box;
}

long SurveyPlot::onPaint(FXObject*, FXSelector, void* ptr) {
  FXDCWindow dc(this, static_cast<FXEvent*>(ptr));
  FXFont* font = getApp()->getNormalFont();
  const FXint ascent = font->getFontAscent();
  dc.setFont(font);
  dc.setForeground(backColor);
  dc.fillRectangle(border, border, width - 2 * border, height - 2 * border);
  drawFrame(dc, 0, 0, width, height);

  const PlotBox box = dataBox();
  std::vector<std::vector<PlotSample>> samples;
  for (const PlotSeries& s : series_) samples.push_back(s.samples);
  std::vector<int> threshold_rssi;
  for (const PlotThreshold& t : thresholds_) threshold_rssi.push_back(t.rssi);
  const PlotGeometry plot = plot_geometry(samples, threshold_rssi, box);

  // Scales: grid lines at the ticks, their values left of and below the data area.
  for (const PlotTick& tick : plot.rssi_ticks) {
    dc.setForeground(kGridColor);
    dc.drawLine(box.left, tick.position, box.right, tick.position);
    const FXString text = FXStringVal(tick.value);
    dc.setForeground(FXRGB(0, 0, 0));
    // Rssi labels end kGap left of the box and are lowered by half the ascent, which centres them
    // on their grid line.
    dc.drawText(box.left - kGap - font->getTextWidth(text), tick.position + ascent / 2, text);
  }
  for (const PlotTick& tick : plot.time_ticks) {
    dc.setForeground(kGridColor);
    dc.drawLine(tick.position, box.top, tick.position, box.bottom);
    const FXString text = plot_time_label(tick.value).c_str();
    dc.setForeground(FXRGB(0, 0, 0));
    const FXint x = std::min(tick.position - font->getTextWidth(text) / 2, box.right - font->getTextWidth(text) / 2);
    dc.drawText(x, box.bottom + kGap / 2 + ascent, text);
  }
  dc.setForeground(FXRGB(0, 0, 0));
  dc.drawRectangle(box.left, box.top, box.right - box.left, box.bottom - box.top);

  // The verdict thresholds: dashed lines named at their right end.
  dc.setForeground(kThresholdColor);
  dc.setLineStyle(LINE_ONOFF_DASH);
  for (size_t n = 0; n < thresholds_.size(); ++n) {
    // threshold_ys holds one y per threshold in the same order, so index n matches thresholds_[n].
    const FXint y = plot.threshold_ys[n];
    dc.drawLine(box.left, y, box.right, y);
    const FXString text = thresholds_[n].label.c_str();
    // The label sits two pixels above its line, right-aligned a gap inside the box.
    dc.drawText(box.right - font->getTextWidth(text) - kGap, y - 2, text);
  }
  dc.setLineStyle(LINE_SOLID);

  // Each meter: its samples joined by a line, each sample a dot.
  for (size_t n = 0; n < plot.series.size(); ++n) {
    const std::vector<PlotPoint>& points = plot.series[n];
    dc.setForeground(seriesColor(n));
    dc.setLineWidth(2);
    // Segments join consecutive samples in their order, so a series with a single sample gets a
    // dot and no line.
    for (size_t i = 1; i < points.size(); ++i) dc.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    dc.setLineWidth(1);
    for (const PlotPoint& p : points)
      dc.fillRectangle(p.x - kPointRadius, p.y - kPointRadius, 2 * kPointRadius + 1, 2 * kPointRadius + 1);
  }

  // The legend beside the data area: the unit, then one swatch and name per meter, as many as fit.
  const FXint line = font->getFontHeight() + 2;
  // Legend rows are a font height plus 2 apart; the first meter's row starts a row and a gap below
  // the unit.
  const FXint legend_x = box.right + kGap * 2;
  dc.setForeground(FXRGB(0, 0, 0));
  dc.drawText(legend_x, box.top + ascent, "dBm");
  FXint y = box.top + line + kGap;
  for (size_t n = 0; n < series_.size(); ++n, y += line) {
    // When a row would pass the box's bottom and more than one series is left, a count replaces
    // the rest. For example, 7 series with room for 4 rows show 4 swatches, then "+3 more". The
    // last series is drawn even when its row overruns.
    if (y + line > box.bottom && n + 1 < series_.size()) {
      dc.setForeground(FXRGB(0, 0, 0));
      dc.drawText(legend_x, y + ascent, FXStringFormat("+%u more", static_cast<unsigned>(series_.size() - n)));
      break;
    }
    dc.setForeground(seriesColor(n));
    dc.fillRectangle(legend_x, y + (line - kSwatch) / 2, kSwatch, kSwatch);
    dc.setForeground(FXRGB(0, 0, 0));
    dc.drawText(legend_x + kSwatch + kGap, y + ascent, series_[n].label.c_str());
  }
  // With no series, a hint is centred in the data area in place of points.
  if (series_.empty()) {
    const FXString hint = "Select meters in the table to plot them";
    dc.drawText(box.left + (box.right - box.left - font->getTextWidth(hint)) / 2, (box.top + box.bottom) / 2, hint);
  }
  return 1;
}
