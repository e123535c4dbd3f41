/*
 * Checks the bundled pictures at two levels: the raw file bytes show that an asset has the
 * expected encoding, and the decoded pixels show that it comes out right.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ui/widgets/JpegImage.h"

namespace {

// A file that cannot be opened gives an empty array, which the size assertions in the photograph
// and glyph tests catch before indexing.
QByteArray ReadResource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PicturesTest, PhotographIsABaselineJpegDecodedAt120By160) {
  const QByteArray data = ReadResource(QStringLiteral(":/ui/assets/Parrot.jpg"));
  ASSERT_GT(data.size(), 2);
  // SOI, then a baseline frame header (SOF0) and no progressive one (SOF2)
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
  // Within JPEG scan data 0xFF is followed by 0x00 or a restart marker, so this search cannot
  // mistake compressed data for a frame header.
  EXPECT_TRUE(data.contains(QByteArray("\xFF\xC0", 2)));
  EXPECT_FALSE(data.contains(QByteArray("\xFF\xC2", 2)));

  const QImage picture = DecodeJpeg(data);
  ASSERT_EQ(picture.size(), QSize(120, 160));
  // the parrot's red breast in the middle, sky at the top
  const QRgb breast = picture.pixel(52, 80);
  EXPECT_GT(qRed(breast), 150);
  EXPECT_LT(qGreen(breast), 90);
  const QRgb sky = picture.pixel(60, 4);
  EXPECT_GT(qBlue(sky), qRed(sky));
}

TEST(PicturesTest, DataThatIsNoJpegGivesANullPicture) {
  EXPECT_TRUE(DecodeJpeg(QByteArray()).isNull());
  EXPECT_TRUE(DecodeJpeg(QByteArray("not a picture at all")).isNull());
  QByteArray broken = ReadResource(QStringLiteral(":/ui/assets/Parrot.jpg")).left(40);
  // SOI stays intact, so unlike the two inputs above this one starts as a JPEG does.
  broken[2] = '\x00';  // no valid marker after SOI
  EXPECT_TRUE(DecodeJpeg(broken).isNull());
}

TEST(PicturesTest, GlyphsAre36By18With24BitsAndAnOliveBackground) {
  for (const char* name : {"StartGlyph.bmp", "EndGlyph.bmp"}) {
    SCOPED_TRACE(name);
    const QByteArray data = ReadResource(QStringLiteral(":/ui/assets/") + QLatin1String(name));
    ASSERT_GE(data.size(), 54);
    EXPECT_TRUE(data.startsWith("BM"));
    EXPECT_EQ(static_cast<unsigned char>(data[28]), 24);  // bits per pixel
    const QImage glyph = QImage::fromData(data, "BMP");
    ASSERT_EQ(glyph.size(), QSize(36, 18));
    // The two 18-pixel halves are each sampled in a corner: bottom left, then top left.
    EXPECT_EQ(glyph.pixel(0, 17), qRgb(128, 128, 0));
    EXPECT_EQ(glyph.pixel(18, 0), qRgb(128, 128, 0));
  }
}

}  // namespace
