#pragma once

#include <QColor>
#include <QRgb>
#include <cstdint>

// The platform colour value of the window's layout: red in the lowest byte,
// then green, then blue. A top byte of 0x80 names a system colour by its index
// in the low byte; those follow the desktop's palette.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clOlive = 0x008080;

constexpr TColor clScrollBar = 0x80000000;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clHighlightText = 0x8000000E;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clInfoBk = 0x80000018;
// No colour at all; never drawn.
constexpr TColor clNone = 0x1FFFFFFF;

constexpr bool IsSystemColor(TColor color) {
  return (color & 0xFF000000u) == 0x80000000u;
}

// The colour as shown: system colours are looked up in the application's
// palette where a role matches and take a fixed value elsewhere.
QColor ToQColor(TColor color);
// ToQColor as an opaque 0xAARRGGBB pixel value.
QRgb ToRgb(TColor color);
