#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/Society.h"

// Snapshots of the lattice as PNG pictures: agents whose trait 1 is set in
// magenta (255, 0, 255), the others in blue (0, 0, 255), one square of whole
// pixels per agent, agent (x, y) at column x from the left and row y from the
// top. The picture is a two-colour palette image of one bit per pixel,
// encoded row by row at zlib's fastest level, so that encoding keeps a few
// rows in memory whatever the lattice's side.

// The narrowest a snapshot may be, in pixels.
constexpr int SnapshotMinWidth = 400;

// Pixels along the side of an agent's square: the fewest whole pixels that
// make a lattice of the given side at least SnapshotMinWidth pixels wide.
constexpr int SnapshotScale(int side) {
  return (SnapshotMinWidth + side - 1) / side;
}

// Takes the encoded bytes in order, piece by piece; returns false to stop.
using TPngSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Encodes a snapshot of the society and hands its bytes to the sink.
// Throws std::runtime_error, naming the cause, when libpng fails or the sink
// returns false; an exception thrown by the sink comes out unchanged. libpng
// writes nothing to the standard streams, and nothing is left allocated.
void WriteSnapshotPng(const TSociety& society, const TPngSink& sink);

// The whole snapshot in memory, for the caller to store as it sees fit.
std::vector<std::uint8_t> EncodeSnapshotPng(const TSociety& society);
