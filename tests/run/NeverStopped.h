#pragma once

#include <atomic>

// The stop flag of a run that nothing stops.
inline const std::atomic<bool> NeverStopped{false};
