#include "ui/widgets/Fonts.h"

QStringList FaceFamilies(TFace face) {
  switch (face) {
    case TFace::GothicP:
      return {QStringLiteral("ＭＳ Ｐゴシック"),  QStringLiteral("MS PGothic"),
              QStringLiteral("IPAPGothic"),       QStringLiteral("VL PGothic"),
              QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")};
    case TFace::Gothic:
      return {QStringLiteral("ＭＳ ゴシック"),
              QStringLiteral("MS Gothic"),
              QStringLiteral("IPAGothic"),
              QStringLiteral("VL Gothic"),
              QStringLiteral("Noto Sans Mono CJK JP"),
              QStringLiteral("monospace")};
    case TFace::ArialBlack:
      return {QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans"),
              QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
    case TFace::TimesNewRoman:
      return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
              QStringLiteral("DejaVu Serif"), QStringLiteral("serif")};
  }
  return {};
}

QFont MakeFont(TFace face, int pixelSize, bool bold, bool underline) {
  QFont font;
  font.setFamilies(FaceFamilies(face));
  font.setPixelSize(pixelSize);
  // Arial Black is a black weight; its stand-ins are drawn as heavy as they go
  if (face == TFace::ArialBlack)
    font.setWeight(QFont::Black);
  else if (bold)
    font.setWeight(QFont::Bold);
  font.setUnderline(underline);
  return font;
}
