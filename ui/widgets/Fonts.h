#pragma once

#include <QFont>
#include <QStringList>

// The faces the window's layout names, each followed by free faces of the
// same kind, so the window looks alike where the named faces are missing:
// Debian's IPA Gothics stand in for the Japanese ones, Liberation for the
// Windows core fonts.
enum class TFace {
  GothicP,  // proportional Japanese Gothic
  Gothic,   // its fixed-pitch sibling
  ArialBlack,
  TimesNewRoman,
};

QStringList FaceFamilies(TFace face);

// Sizes are character heights in pixels.
QFont MakeFont(TFace face, int pixelSize, bool bold = false, bool underline = false);
