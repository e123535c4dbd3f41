#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Society.h"
#include "output/SnapshotPng.h"
#include "tests/model/LatticeText.h"

namespace {

using TPicture = std::vector<std::string>;
using TRgb = std::array<std::uint8_t, 3>;

constexpr TRgb Magenta{255, 0, 255};
constexpr TRgb Blue{0, 0, 255};

// A PNG read back with libpng's reader: the header as stored, the pixels
// as RGB whatever the stored format.
struct TDecoded {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  int BitDepth = 0;
  int ColourType = 0;
  std::vector<std::uint8_t> Rgb;

  TRgb At(std::uint32_t column, std::uint32_t row) const {
    const std::size_t i = (static_cast<std::size_t>(row) * Width + column) * 3;
    return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
  }
};

std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

TDecoded Decode(const std::vector<std::uint8_t>& png) {
  if (png.size() < 33 || png_sig_cmp(png.data(), 0, 8) != 0) {
    throw std::runtime_error("not a PNG signature");
  }
  // The first chunk is IHDR: length 13, then width, height, bit depth, colour type.
  if (BigEndian(png, 8) != 13 || std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
    throw std::runtime_error("IHDR is not the first chunk");
  }
  TDecoded decoded;
  decoded.BitDepth = png[24];
  decoded.ColourType = png[25];

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    throw std::runtime_error(std::string("libpng cannot read it: ") + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  decoded.Rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.Rgb.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("libpng cannot decode it: " + message);
  }
  decoded.Width = image.width;
  decoded.Height = image.height;
  return decoded;
}

// ------------------------------------------------------- pictures of lattices

struct TSnapshotCase {
  int Side;
  int Width;         // of the picture, in pixels
  TPicture Lattice;  // drawn, or empty for a random lattice
};

void PrintTo(const TSnapshotCase& c, std::ostream* os) {
  *os << "side " << c.Side;
}

const TSnapshotCase SnapshotCases[] = {
    {3, 402, {"# # .", ". . .", ". # #"}},
    {7,
     406,
     {"# # . . . . .", "# . . . . . #", ". . . # . . .", ". . # # # . .", ". . . # . . .",
      ". . . . . . .", "# . . . . . #"}},
    {50, 400, {}},
    {400, 400, {}},
    {401, 401, {}},
    {MaxGridSize, MaxGridSize, {}},
};

class Snapshot : public testing::TestWithParam<TSnapshotCase> {
 protected:
  TSociety Lattice() const {
    const TSnapshotCase& c = GetParam();
    TSociety society(c.Side);
    if (!c.Lattice.empty()) {
      LatticeText::Paint(society, c.Lattice);
    } else {
      TRandomSource random(static_cast<std::uint32_t>(c.Side));
      for (int x = 1; x <= c.Side; ++x) {
        for (int y = 1; y <= c.Side; ++y) society.SetTrait(x, y, 1, random.NextReal() < 0.5);
      }
    }
    return society;
  }
};

// Every pixel has the colour of the agent whose square it lies in, the
// squares being whole pixels that make the picture at least 400 wide.
TEST_P(Snapshot, EveryPixelShowsItsAgent) {
  const TSnapshotCase& c = GetParam();
  const TSociety society = Lattice();
  testing::internal::CaptureStderr();
  const std::vector<std::uint8_t> png = EncodeSnapshotPng(society);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const TDecoded picture = Decode(png);
  EXPECT_EQ(picture.BitDepth, 1);
  EXPECT_EQ(picture.ColourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(picture.Width, static_cast<std::uint32_t>(c.Width));
  ASSERT_EQ(picture.Height, static_cast<std::uint32_t>(c.Width));
  const std::uint32_t square = picture.Width / static_cast<std::uint32_t>(c.Side);
  ASSERT_EQ(square * static_cast<std::uint32_t>(c.Side), picture.Width);

  int wrong = 0;
  for (std::uint32_t row = 0; row < picture.Height && wrong < 5; ++row) {
    for (std::uint32_t column = 0; column < picture.Width && wrong < 5; ++column) {
      const int x = static_cast<int>(column / square) + 1, y = static_cast<int>(row / square) + 1;
      const TRgb expected = society.At(x, y).Trait(1) != 0 ? Magenta : Blue;
      if (picture.At(column, row) != expected) {
        ADD_FAILURE() << "pixel (" << column << ", " << row << ") of agent (" << x << ", " << y
                      << ")";
        ++wrong;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, Snapshot, testing::ValuesIn(SnapshotCases),
                         [](const testing::TestParamInfo<TSnapshotCase>& param) {
                           return "Side" + std::to_string(param.param.Side);
                         });

// The corners and edges of squares, read straight off the drawing: x runs
// left to right, y top to bottom, 134 pixels per agent at side 3.
TEST(SnapshotLayout, SquaresSitWhereTheDrawingPutsThem) {
  TSociety society(3);
  LatticeText::Paint(society, {"# # .", ". . .", ". # #"});
  const TDecoded picture = Decode(EncodeSnapshotPng(society));
  EXPECT_EQ(picture.At(0, 0), Magenta);      // (1, 1)
  EXPECT_EQ(picture.At(133, 133), Magenta);  // (1, 1)
  EXPECT_EQ(picture.At(134, 0), Magenta);    // (2, 1)
  EXPECT_EQ(picture.At(268, 0), Blue);       // (3, 1)
  EXPECT_EQ(picture.At(0, 134), Blue);       // (1, 2)
  EXPECT_EQ(picture.At(401, 134), Blue);     // (3, 2)
  EXPECT_EQ(picture.At(134, 268), Magenta);  // (2, 3)
  EXPECT_EQ(picture.At(401, 401), Magenta);  // (3, 3)
  EXPECT_EQ(picture.At(0, 401), Blue);       // (1, 3)
}

// ------------------------------------------------------------------ failures

// The sink takes `allowed` bytes and then refuses.
struct TRefusingSink {
  std::size_t Allowed = 0;
  std::size_t Taken = 0;
  bool operator()(const std::uint8_t*, std::size_t count) {
    if (Taken + count > Allowed) return false;
    Taken += count;
    return true;
  }
};

struct TSinkBroke : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure inside libpng's writing, at its first write or in the middle
// of the rows, comes back as an exception naming the cause; libpng prints
// nothing, and the next snapshot is whole.
TEST(SnapshotFailure, RefusedOutputIsReportedNotPrinted) {
  TSociety society(50);
  TRandomSource random(5u);
  society.DefaultValues(0.5, 2, random);
  const std::size_t whole = EncodeSnapshotPng(society).size();
  ASSERT_GT(whole, 200u);

  testing::internal::CaptureStderr();
  for (const std::size_t allowed : {std::size_t{0}, std::size_t{8}, whole / 2, whole - 1}) {
    TRefusingSink sink{allowed};
    try {
      WriteSnapshotPng(society, std::ref(sink));
      ADD_FAILURE() << "no error after " << allowed << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                "PNG encoding failed: the output did not take the encoded bytes")
          << "after " << allowed << " bytes";
    }
    EXPECT_LE(sink.Taken, allowed);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Decode(EncodeSnapshotPng(society)).Width, 400u);
}

TEST(SnapshotFailure, SinkExceptionComesOutUnchanged) {
  TSociety society(7);
  testing::internal::CaptureStderr();
  int calls = 0;
  EXPECT_THROW(WriteSnapshotPng(society,
                                [&calls](const std::uint8_t*, std::size_t) -> bool {
                                  if (++calls == 3) throw TSinkBroke("disk full");
                                  return true;
                                }),
               TSinkBroke);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
