// Pieces the character generator builds its seven scenes from: a body made of
// simple solids (ellipsoids, tapered tubes, boxes) coloured through a shared
// palette texture, a skeleton written as scene nodes, and animations keyed
// from small pose descriptions (joint angles at frames).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/SceneWriter.h"

namespace databuild {

// The palette texture's swatches. The default bodies keep the file's texture
// and all their vertex colours become white, so their colours come from
// texture coordinates at the middle of a swatch.
enum ESwatch : int32 {
  SWATCH_SKIN,
  SWATCH_SHIRT,
  SWATCH_TROUSERS,
  SWATCH_SHOE,
  SWATCH_HAIR,
  SWATCH_EYE,
  SWATCH_METAL,
  SWATCH_RED,
  SWATCH_FLAME,
  SWATCH_STEM,
  SWATCH_LEAF,
  SWATCH_PETAL,
  SWATCH_POLLEN,
  SWATCH_BARK,
  SWATCH_CROWN,
  SWATCH_CROWN_LIGHT,
  SWATCH_FAIRY_RED,
  SWATCH_FAIRY_DARK,
  SWATCH_WING,
  SWATCH_FAIRY_BLUE,
  SWATCH_FAIRY_GOLD,
  SWATCH_STONE,
  SWATCH_STONE_DARK,
  SWATCH_WHITE,
  SWATCH_COUNT
};

constexpr const char* kPaletteFile = "character-palette.dds";
constexpr int32 kPaletteCells = 8;       // swatches per row
constexpr int32 kPaletteCellPixels = 8;  // each swatch is 8 x 8 pixels

// ARGB pixels of the palette (64 x 64).
std::vector<uint32> PalettePixels();

// A closed mesh of convex solids, wound so that outside faces are front
// faces (clockwise as seen from outside).
class TBodyMesh {
 public:
  void Ellipsoid(const TVec3& centre, const TVec3& radii, int32 swatch);
  // A tube from a to b with radii ra and rb, closed by flat caps.
  void Tube(const TVec3& a, const TVec3& b, float ra, float rb, int32 swatch, int32 segments = 12);
  // An ellipsoid stretched between a and b: a limb that ends round.
  void Limb(const TVec3& a, const TVec3& b, float radius, int32 swatch);
  void Box(const TVec3& centre, const TVec3& half, int32 swatch);
  // An ellipsoid turned by yaw, pitch and roll (radians).
  void TurnedEllipsoid(const TVec3& centre, const TVec3& radii, float yaw, float pitch, float roll, int32 swatch);
  // An ellipsoid whose local axes are the rows of turn.
  void TurnedEllipsoid(const TVec3& centre, const TVec3& radii, const TMatrix& turn, int32 swatch);

  TArray<TVertWithNorm> vertices;
  TArray<uint16> indices;

 private:
  // Adds a triangle, turned around when its normal points toward inside.
  void Triangle(int32 a, int32 b, int32 c, const TVec3& inside);
  int32 Vertex(const TVec3& p, const TVec3& n, int32 swatch);
};

// One bone of a skeleton as written: its name, parent bone (-1 for "Bip01"'s
// parent "BipedRoot") and offset from the parent in the bind pose.
struct TBoneSpec {
  std::string name;
  std::string parent;  // empty for the skeleton root
  TVec3 offset;
};

// Joint angles of one pose, in degrees: x = pitch (swings forward for a limb
// that hangs down), y = yaw, z = roll; plus the root's offset from its bind
// position.
struct TPose {
  std::map<std::string, TVec3> angles;
  TVec3 rootOffset;
};

struct TPoseKey {
  int32 frame = 0;
  TPose pose;
};

// What a character scene is made of.
struct TCharacterSpec {
  std::string file;
  std::vector<TBoneSpec> bones;  // parents before children
  TBodyMesh body;
  TVec3 bodyOffset;  // the body node's place: Bip01's frame-0 position
  // The design sheet: the drawing frame polygon in sheet units (-1..1) and
  // "BindTransformer"'s frame-0 placement (scale of x' and translation).
  std::vector<TVec2> frame;
  float bindScale = 1.0f;
  TVec3 bindOffset;
  // Whether the design stands on the ground (at the scene's y = 0): its sheet
  // then shows a ground line "Ground" under "BindTransformer" where the
  // ground lies on the sheet.
  bool grounded = false;
  // Animation keys in increasing frame order (frame 0 and 1 are the bind
  // pose and are added by the writer).
  std::vector<TPoseKey> keys;
  // Extra nodes under a bone: name, parent bone, offset (the hero's
  // "_JetpackSpot").
  std::vector<TBoneSpec> attachments;
  // Fixed parts drawn with the whole instance but not skinned (the statue's
  // plinth), each shown by a node of the same name under "BipedRoot".
  std::vector<std::pair<std::string, TBodyMesh>> props;
};

// The scene file of a character.
TSceneFile BuildCharacterScene(const TCharacterSpec& sheet);

}  // namespace databuild
