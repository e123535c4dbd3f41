#include "ui/widgets/JpegImage.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder instead of ending the process.
struct TJpegErrors {
  jpeg_error_mgr Manager{};
  std::jmp_buf Resume{};
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
  std::longjmp(errors->Resume, 1);
}

extern "C" void JpegSilence(j_common_ptr) {}

// Fills rgb with width * height * 3 bytes. Holds no objects with destructors
// between setjmp and a possible longjmp; rgb lives in the caller.
bool DecodeRgb(const unsigned char* data, unsigned long size, std::vector<unsigned char>& rgb,
               int& width, int& height) {
  jpeg_decompress_struct cinfo{};
  TJpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JpegErrorExit;
  errors.Manager.output_message = JpegSilence;
  if (setjmp(errors.Resume) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  rgb.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row =
        rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data) {
  std::vector<unsigned char> rgb;
  int width = 0, height = 0;
  if (data.isEmpty() || !DecodeRgb(reinterpret_cast<const unsigned char*>(data.constData()),
                                   static_cast<unsigned long>(data.size()), rgb, width, height)) {
    return {};
  }
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    const unsigned char* source = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x)
      row[x] = qRgb(source[3 * x], source[3 * x + 1], source[3 * x + 2]);
  }
  return picture;
}
