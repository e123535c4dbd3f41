#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "HeadlessView.h"
#include "RunConfig.h"

// One run of an experiment without a window, on the calling thread, with a
// society and a random source of its own. Its log lines and reports go to
// the given functions as the run makes them (either may be empty); onSlice,
// when given, is called with the round under way after every slice of
// steps. Returns false when stop was set before the run's end: a run looks
// at it often enough that even a round on the largest lattice is cut short
// within a moment.
bool RunHeadless(const TRunConfig& config, const std::string& decimalSeparator,
                 const THeadlessView::TLineSink& onLine, const THeadlessView::TReportSink& onReport,
                 const std::atomic<bool>& stop,
                 const std::function<void(std::int32_t round)>& onSlice = {});
