#include "HeadlessRun.h"

#include "RunDriver.h"

namespace {

constexpr std::int64_t StepsBetweenLooks = 1 << 16;

}  // namespace

bool RunHeadless(const TRunConfig& config, const std::string& decimalSeparator,
                 const THeadlessView::TLineSink& onLine, const THeadlessView::TReportSink& onReport,
                 const std::atomic<bool>& stop,
                 const std::function<void(std::int32_t round)>& onSlice) {
  TSociety society(config.Side);
  TRandomSource random(config.Seed);
  THeadlessView view(onLine, onReport);
  TFixedNeighbourhood neighbourhood(config.Neumann);
  TRunDriver driver(society, random, view, neighbourhood, config.Settings, decimalSeparator);
  driver.Start();
  while (!driver.Advance(StepsBetweenLooks)) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (onSlice) onSlice(driver.Round());
  }
  return true;
}
