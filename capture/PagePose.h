#pragma once
// Where the printed page lies in front of the camera.
//
// The page's five red dots sit at its four corners and on its top edge a
// quarter of the width from the top-left corner. The search looks for three
// blobs on one line in the ratio of the top edge, pairs them with two more
// for the bottom corners, solves the pose of each candidate from its four
// corner dots and keeps the one whose re-projection fits best. The found
// corners are steadied from frame to frame.
#include "core/Matrix.h"
#include "core/Vector.h"

class TDotDetector;

struct TPoseSolution {
  TVec3 corners[4];
  float error = 0.0f;
  TMatrix projection;
  TMatrix frame;  // page frame in camera space: x towards corner 3, z towards corner 1
  float focalLength = 0.0f;
  float fieldOfView = 0.0f;
  bool valid = false;
};

class TPagePose {
 public:
  static constexpr float kInitialFocalLength = 2.3561945f;
  static constexpr float kNoFit = 1000.0f;
  static constexpr float kImageAspect = 0.75f;  // height / width of the camera picture
  static constexpr float kPageWidth = 4.0f;
  // The largest fit error taken as the page (see TryQuad for why).
  static constexpr float kMaxAcceptedFit = 0.06f;

  // Four zero corners in every array (counts 4), fit error kNoFit, the initial
  // focal length and the projection that focal length gives.
  TPagePose();

  // Finds the page among the detector's usable blobs; a and b are the page's
  // width and height ratios (5 and 6). False when there are four or fewer
  // usable blobs; the pose is then left as it was with fitError kNoFit.
  bool Search(const TDotDetector& detector, float a, float b);

  // Solves one candidate (image points in page-corner order) and keeps it
  // when its error is not above best and below kMaxAcceptedFit; best is
  // lowered to it.
  // The error adds how far the middle dot of the top edge lies from a
  // quarter of the way along it; without one, that miss is zero.
  void TryQuad(float& best, const TVec2 candidate[4], float a, float b);
  void TryQuad(float& best, const TVec2 candidate[4], const TVec2& quarterDot, float a, float b);

  // Where the page point (s, t) (0..1 from the top-left corner across and
  // down) lands in the picture, for the four corners in page order: the
  // projective map that is exact for a flat page at any focal length.
  static TVec2 PageToImage(const TVec2 corners[4], float s, float t);

  // A planar four-point pose with unknown focal length. Image points are in
  // image units (0..1), aspect is the picture's height / width. The error is
  // the miss of a page of the given size through a pinhole of the focal
  // length that fits the points best (half-image units, summed over the
  // corners).
  static TPoseSolution Solve(float pageWidth, float pageHeight, const TVec2 points[4], float aspect,
                             float previousFocalLength);

  // Until the first accepted fit the corners are zero points: nothing may be
  // drawn through them.
  bool HasFit() const { return fitAccepted; }
  // Whether this frame's search took a page.
  bool FoundThisFrame() const { return fitError < kMaxAcceptedFit; }

  TVec2 prevImageCorners[4];
  int32 prevImageCornerCount = 4;
  TVec3 prevCorners[4];
  int32 prevCornerCount = 4;
  TVec2 imageCorners[4];  // image units, page-corner order: 0 TL, 1 TR, 2 BR, 3 BL
  int32 imageCornerCount = 4;
  TVec3 corners[4];       // camera space, page-corner order
  int32 cornerCount = 4;
  float fitError = kNoFit;
  float focalLength = kInitialFocalLength;
  TMatrix projection;
  bool fitAccepted = false;

 private:
  // A fit good enough to be the page, kept until the search has weighed
  // every candidate of the frame.
  struct TAcceptable {
    TVec2 imageCorners[4];
    TPoseSolution solution;
    float area = 0.0f;  // in the picture, square image widths
    int32 dots[5] = {};  // the search's indices of its blobs
  };
  static constexpr int32 kMaxAcceptable = 32;
  // The quarter dot's largest distance from the line of the two top corner
  // dots, as a share of the top edge.
  static constexpr float kMaxQuarterDotMiss = 0.02f;
  // Fits within this factor of the frame's best, or within kFitNoise of it,
  // are all taken for the page, and the largest of them wins.
  static constexpr float kSameFitRatio = 2.5f;
  static constexpr float kFitNoise = 0.01f;

  // The candidate's error (kNoFit when it cannot be solved) and solution.
  float Evaluate(const TVec2 candidate[4], const TVec2& quarterDot, float a, float b, TPoseSolution& solution) const;
  void Take(const TVec2 candidate[4], const TPoseSolution& solution);
  // The search's TryQuad: acceptable fits are kept aside, not taken.
  void Consider(float& best, const TVec2 candidate[4], const TVec2& quarterDot, float a, float b,
                const int32 dots[5]);
  void TakeLargestOfTheBest(float best);
  void Steady();

  TAcceptable acceptable[kMaxAcceptable];
  int32 acceptableCount = 0;
};
