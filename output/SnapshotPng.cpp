#include "output/SnapshotPng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// Rows of agents packed together before they are encoded: the society
// stores agents column by column, so a band of rows is read one short
// stretch per column instead of one cache line per agent.
constexpr int BandRows = 64;

// What the libpng callbacks share with the encoder. libpng leaves its
// routines through longjmp, so the frames it may skip hold no objects with
// destructors: the sink's exception is kept by the caller, out of reach.
struct TPngState {
  const TPngSink* Sink = nullptr;
  std::exception_ptr* SinkError = nullptr;
  char Message[256] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngState*>(png_get_error_ptr(png));
  std::snprintf(state->Message, sizeof state->Message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings leave a readable picture; the standard error stream stays quiet.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<TPngState*>(png_get_io_ptr(png));
  bool accepted = false;
  try {
    accepted = (*state->Sink)(data, length);
  } catch (...) {
    *state->SinkError = std::current_exception();
  }
  // Outside the handler: png_error does not return.
  if (!accepted) png_error(png, "the output did not take the encoded bytes");
}

void OnPngFlush(png_structp) {}

// Trait 1 of agent rows top .. top + count - 1, one packed pixel row each.
void PackBand(const TSociety& society, int top, int count, int scale, std::uint8_t* rows,
              std::size_t rowBytes) {
  std::memset(rows, 0, rowBytes * static_cast<std::size_t>(count));
  for (int x = 1; x <= society.Size(); ++x) {
    const int left = (x - 1) * scale;
    for (int j = 0; j < count; ++j) {
      // Or-ing in zeros for a clear trait: no branch on the lattice's values.
      const auto fill =
          static_cast<std::uint8_t>(society.Trait1Column(x)[top + j - 1] != 0 ? 0xFF : 0);
      std::uint8_t* row = rows + rowBytes * static_cast<std::size_t>(j);
      // The square's pixels a byte at a time, the leftmost pixel in the top bit.
      for (int p = left, end = left + scale; p < end;) {
        const int bit = p & 7;
        const int take = std::min(8 - bit, end - p);
        const unsigned mask = (0xFFu >> bit) & ~(0xFFu >> (bit + take));
        row[p >> 3] |= static_cast<std::uint8_t>(mask & fill);
        p += take;
      }
    }
  }
}

// Everything libpng may leave by longjmp runs below this frame, and none of
// these frames holds an object with a destructor. Returns false on failure,
// with the message in the state.
bool EncodeRows(png_structp png, png_infop info, const TSociety& society, std::uint8_t* rows,
                std::size_t rowBytes) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const int scale = SnapshotScale(society.Size());
  const auto width = static_cast<png_uint_32>(society.Size() * scale);
  png_set_IHDR(png, info, width, width, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Index 0 blue for a clear trait, 1 magenta for a set one.
  png_color palette[2] = {{0, 0, 255}, {255, 0, 255}};
  png_set_PLTE(png, info, palette, 2);
  // zlib's fastest level, with a window of a few rows and a small hash:
  // its default state, some 270 kB zeroed for every picture, costs more
  // than a small picture's whole encoding.
  png_set_compression_level(png, 1);
  png_set_compression_window_bits(png, 13);
  png_set_compression_mem_level(png, 5);
  // Filters do not help palette pictures and cost time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int top = 1; top <= society.Size(); top += BandRows) {
    const int count = std::min(BandRows, society.Size() - top + 1);
    PackBand(society, top, count, scale, rows, rowBytes);
    for (int j = 0; j < count; ++j) {
      const std::uint8_t* row = rows + rowBytes * static_cast<std::size_t>(j);
      for (int s = 0; s < scale; ++s) png_write_row(png, row);
    }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void WriteSnapshotPng(const TSociety& society, const TPngSink& sink) {
  const std::size_t width = static_cast<std::size_t>(society.Size()) *
                            static_cast<std::size_t>(SnapshotScale(society.Size()));
  const std::size_t rowBytes = (width + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(BandRows));
  std::exception_ptr sinkError;
  TPngState state;
  state.Sink = &sink;
  state.SinkError = &sinkError;

  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) throw std::runtime_error("PNG encoding failed: libpng could not start");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("PNG encoding failed: libpng could not start");
  }
  png_set_write_fn(png, &state, OnPngWrite, OnPngFlush);
  const bool encoded = EncodeRows(png, info, society, rows.data(), rowBytes);
  png_destroy_write_struct(&png, &info);
  if (sinkError) std::rethrow_exception(sinkError);
  if (!encoded) throw std::runtime_error(std::string("PNG encoding failed: ") + state.Message);
}

std::vector<std::uint8_t> EncodeSnapshotPng(const TSociety& society) {
  std::vector<std::uint8_t> bytes;
  WriteSnapshotPng(society, [&bytes](const std::uint8_t* data, std::size_t count) {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  });
  return bytes;
}
