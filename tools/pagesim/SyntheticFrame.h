#pragma once
// Synthetic camera frames of the printed page, for tests and benchmarks.
//
// A 5 : 6 page with its five red dots and some ink is placed in front of a
// pinhole camera at a known pose and rendered into a 640 x 480 RGB frame with
// uneven lighting, sensor noise and a little blur. Rows come top first, the
// order in which the camera kit hands them over; the camera connection
// reverses them, and ReverseRows does the same here.
#include "core/Array.h"
#include "core/Types.h"

namespace pagesim {

constexpr int32 kFrameWidth = 640;
constexpr int32 kFrameHeight = 480;
constexpr int32 kPrintedWidth = 792;
constexpr int32 kPrintedHeight = 1024;

// A dark shape drawn on the page. Positions are page units of the dot
// rectangle (0 at the top-left dot, 1 at the right or bottom dots); sizes are
// fractions of the page width.
struct TInkShape {
  enum TKind : int32 { kDisk, kRing, kStroke };
  TKind kind = kDisk;
  float x0 = 0.5f, y0 = 0.5f;  // centre, or the start of a stroke
  float x1 = 0.5f, y1 = 0.5f;  // the end of a stroke
  float radius = 0.05f;        // disk and ring radius
  float width = 0.01f;         // ring and stroke width
  uint8 colour[3] = {28, 28, 34};  // the pen's colour in full light
};

// A marker icon the game prints on a task page: a near-white shape tinted
// light yellow, light cyan or peach, laid over the paper like the print's
// ink (the tint filters the paper's colour). Position and size as for ink;
// size is the icon's width, angle turns it on the page.
struct TPrintedIcon {
  enum TShape : int32 { kStar, kBlock, kArrow };
  TShape shape = kStar;
  float x = 0.5f, y = 0.5f;
  float size = 0.085f;  // 64 of the page's 750 units
  float angleDegrees = 0.0f;
  uint32 tint = 0xFFFFFF40u;  // ARGB
};

// The print tints of the marker icons, and the deeper yellow a printer may
// make of the light one.
constexpr uint32 kIconYellow = 0xFFFFFF40u;
constexpr uint32 kIconCyan = 0xFFE0FFFFu;
constexpr uint32 kIconPeach = 0xFFFFE0C0u;
constexpr uint32 kIconSaturatedYellow = 0xFFFFD800u;

// A red object somewhere in the room, in frame pixels (top-left origin):
// a disk, or an axis-aligned box when halfHeight is above 0.
struct TClutter {
  float x = 0.0f, y = 0.0f;
  float radius = 10.0f;
  float halfHeight = 0.0f;
  uint8 r = 200, g = 30, b = 30;
};

struct TFrameParams {
  // Pose: the page centre sits `distance` in front of the camera (the page is
  // 4.0 units wide and 4.8 tall), moved sideways by offsetX and offsetY
  // (same units, y up); it leans back by tilt (top away from the camera),
  // turns by turn about its vertical axis and rolls by roll in the picture.
  // The default is a page held by hand: never quite square to the camera
  // (the pose search cannot tell the focal length of a page seen exactly
  // face on).
  float distance = 9.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float tiltDegrees = 15.0f;
  float turnDegrees = 8.0f;
  float rollDegrees = 5.0f;
  // In half image widths, as the page pose counts it.
  float focalLength = 2.3561945f;

  bool drawPage = true;
  float dotRadius = 0.025f;    // page widths
  float paperMargin = 0.07f;   // paper beyond the dots, page widths
  TArray<TInkShape> ink;       // empty: nothing drawn
  // A printed page picture in the print layout (kPrintedWidth x
  // kPrintedHeight RGB, rows from the top, the dots' rectangle from column
  // 20 to 770 and row 104 to 1004) seen on the paper in place of the plain
  // dots; the ink is drawn over it. Null: plain paper with dots.
  const uint8* printedPage = nullptr;
  TArray<TClutter> clutter;
  TArray<TPrintedIcon> icons;  // printed below the ink

  // Light falls off linearly from lightHigh to lightLow across the frame
  // along the direction lightAngleDegrees (0 = left to right).
  float lightHigh = 1.0f;
  float lightLow = 0.6f;
  float lightAngleDegrees = 30.0f;
  // The light's colour as the camera sees it after its own white balance:
  // red, green and blue gains (a tungsten lamp is warm, 1.0 / 0.85 / 0.65).
  float whiteBalance[3] = {1.0f, 1.0f, 1.0f};
  // A hard-edged cast shadow (a hand, a head): the frame to the left of the
  // line from (shadowX0, shadowY0) to (shadowX1, shadowY1), frame pixels
  // with y down, gets shadowLight of the light. 1: no shadow.
  float shadowLight = 1.0f;
  float shadowX0 = 0.0f, shadowY0 = 0.0f, shadowX1 = 0.0f, shadowY1 = 1.0f;
  // A sheet held by one edge bends about its vertical axis: the top edge
  // bows by this share of the page's width (positive towards the camera).
  float bow = 0.0f;
  // The printed dots' colour as the camera sees it in full light.
  uint8 dotColour[3] = {214, 38, 44};
  // A second page in the room, seen where this one does not cover it (its
  // own pose, ink and dots; its light, shadow and noise are this frame's).
  const TFrameParams* otherPage = nullptr;
  float noise = 3.0f;     // standard deviation of the sensor noise, in levels
  int32 blurRadius = 1;   // box blur radius in pixels; 0 = sharp
  uint32 seed = 1;
};

// What was rendered: the frame and, in frame pixel coordinates (pixel
// centres at whole numbers, origin at the top left), where the dot centres
// went. dots[0..4] are the top-left, quarter, top-right, bottom-right and
// bottom-left dots, corners[0..3] the page corners in page-corner order.
struct TSyntheticFrame {
  TArray<uint8> rgb;  // kFrameWidth * kFrameHeight * 3, rows top first
  float dots[5][2] = {};
  float corners[4][2] = {};
  bool pageInFront = false;  // every dot lies in front of the camera
};

// A few shapes of every kind spread over the page.
TArray<TInkShape> DefaultInk();
// Red objects of several sizes scattered over the room, round and square,
// none overlapping the page of the default pose.
TArray<TClutter> DefaultClutter();

// One icon of the given shape and tint beside each of the five dots, its
// centre `distance` page widths from the dot's centre, in the direction from
// the dot towards the middle of the page turned by angleDegrees (clockwise
// on the page).
TArray<TPrintedIcon> IconsNearDots(TPrintedIcon::TShape shape, uint32 tint, float distance, float angleDegrees);

// The printer's picture of a page (kPrintedWidth x kPrintedHeight, blue,
// green, red, bottom row first) as the paper colours `printedPage` takes:
// red, green, blue with the top row first.
TArray<uint8> PaperFromPrintImage(const TArray<uint8>& printImage);

void RenderFrame(const TFrameParams& params, TSyntheticFrame& frame);

// The row order the camera connection produces: out row i = in row h - 1 - i.
void ReverseRows(const uint8* in, int32 width, int32 height, int32 bytesPerPixel, uint8* out);

// The distance from the point (px, py) to the segment from a to b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by);
TArray<uint8> ReverseRows(const TArray<uint8>& rgb, int32 width, int32 height, int32 bytesPerPixel);

}  // namespace pagesim
