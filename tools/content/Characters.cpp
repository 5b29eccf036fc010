// The seven character scenes of the design kinds and their shared palette:
//
//   "character-hero.sce"          Vovuderir, a little figure: walk 10-30, run
//                                 40-60, idle 70-90, jump 100-120, landing
//                                 130-140, preview 160-180; "_JetpackSpot" on
//                                 its back
//   "character-jetpack.sce"       two tanks with nozzles, worn on the back
//   "character-flower.sce"        a blossom on a stem, standing on Bip01
//   "character-tree.sce"          a trunk under a round crown, standing on Bip01
//   "character-attackfairy.sce"   Derazedud, a red horned fairy facing -x
//   "character-collectfairy.sce"  Zadudire, a round blue fairy facing +x
//   "character-statue.sce"        a stone figure on a plinth, poses 10-16
//
// Units: the hero is 20 units tall (the game draws it at 0.2 world units a
// unit), feet at y = 0, facing -z; its character's left is +x. Every
// character's sheet frame maps onto its skeleton so that a drawing in the
// frame lands where the default body stands. The kinds that stand on the
// ground (hero, flower, tree, statue) show it on their sheet at the frame's
// bottom; the worn jetpack and the flying fairies have none.
#include <cmath>
#include <string>
#include <vector>

#include "tools/DataFiles.h"
#include "tools/content/CharactersKit.h"
#include "tools/content/Generator.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The biped shared by the hero and the statue.

std::vector<TBoneSpec> BipedBones() {
  std::vector<TBoneSpec> bones = {
      {"Bip01", "", {0.0f, 8.5f, 0.0f}},
      {"Bip01_Spine", "Bip01", {0.0f, 0.5f, 0.0f}},
      {"Bip01_Spine1", "Bip01_Spine", {0.0f, 2.5f, 0.0f}},
      {"Bip01_Neck", "Bip01_Spine1", {0.0f, 2.5f, 0.0f}},
      {"Bip01_Head", "Bip01_Neck", {0.0f, 1.0f, 0.0f}},
      {"Bip01_HeadNub", "Bip01_Head", {0.0f, 5.0f, 0.0f}},
  };
  for (const float side : {1.0f, -1.0f}) {
    const std::string s = side > 0.0f ? "L" : "R";
    const std::string p = "Bip01_" + s + "_";
    bones.push_back({p + "Clavicle", "Bip01_Spine1", {side * 1.0f, 2.0f, 0.0f}});
    bones.push_back({p + "UpperArm", p + "Clavicle", {side * 1.5f, 0.0f, 0.0f}});
    bones.push_back({p + "Forearm", p + "UpperArm", {side * 2.0f, -2.6f, 0.0f}});
    bones.push_back({p + "Hand", p + "Forearm", {side * 1.4f, -2.3f, 0.0f}});
    bones.push_back({p + "HandNub", p + "Hand", {side * 0.5f, -1.0f, 0.0f}});
    bones.push_back({p + "Thigh", "Bip01", {side * 1.3f, -0.5f, 0.0f}});
    bones.push_back({p + "Calf", p + "Thigh", {side * 0.1f, -4.0f, 0.0f}});
    bones.push_back({p + "Foot", p + "Calf", {0.0f, -3.5f, 0.0f}});
    bones.push_back({p + "Toe0", p + "Foot", {0.0f, -0.4f, -1.6f}});
  }
  return bones;
}

// Joint positions of the bind pose in scene space, for shaping the bodies.
struct TBipedJoints {
  TVec3 pelvis{0.0f, 8.5f, 0.0f};
  TVec3 chest{0.0f, 11.5f, 0.0f};
  TVec3 neck{0.0f, 14.0f, 0.0f};
  TVec3 head{0.0f, 17.3f, 0.0f};
  TVec3 shoulder(float side) const { return {side * 2.5f, 13.5f, 0.0f}; }
  TVec3 elbow(float side) const { return {side * 4.5f, 10.9f, 0.0f}; }
  TVec3 wrist(float side) const { return {side * 5.9f, 8.6f, 0.0f}; }
  TVec3 hip(float side) const { return {side * 1.3f, 8.0f, 0.0f}; }
  TVec3 knee(float side) const { return {side * 1.4f, 4.0f, 0.0f}; }
  TVec3 ankle(float side) const { return {side * 1.4f, 0.5f, 0.0f}; }
};

// Vertices are written relative to the body node, which stands at Bip01.
TVec3 FromPelvis(const TVec3& p) { return p - TVec3{0.0f, 8.5f, 0.0f}; }

TBodyMesh HeroBody() {
  const TBipedJoints j;
  TBodyMesh body;
  const auto P = FromPelvis;
  // Head with hair, eyes and a nose on its front (-z).
  body.Ellipsoid(P(j.head), {2.5f, 2.6f, 2.4f}, SWATCH_SKIN);
  body.TurnedEllipsoid(P(j.head + TVec3{0.0f, 1.0f, 0.4f}), {2.6f, 1.9f, 2.4f}, 0.0f, 0.25f, 0.0f, SWATCH_HAIR);
  for (const float side : {1.0f, -1.0f}) {
    body.Ellipsoid(P(j.head + TVec3{side * 0.9f, 0.2f, -2.15f}), {0.35f, 0.5f, 0.3f}, SWATCH_EYE);
  }
  body.Ellipsoid(P(j.head + TVec3{0.0f, -0.6f, -2.4f}), {0.35f, 0.35f, 0.4f}, SWATCH_SKIN);
  body.Tube(P(j.neck - TVec3{0.0f, 0.4f, 0.0f}), P(j.neck + TVec3{0.0f, 1.4f, 0.0f}), 0.7f, 0.7f, SWATCH_SKIN);
  // Torso: shirt over the chest, trousers at the hips.
  body.Ellipsoid(P(TVec3{0.0f, 11.6f, 0.0f}), {2.5f, 2.8f, 1.6f}, SWATCH_SHIRT);
  body.Ellipsoid(P(TVec3{0.0f, 8.9f, 0.0f}), {2.3f, 1.4f, 1.5f}, SWATCH_TROUSERS);
  for (const float side : {1.0f, -1.0f}) {
    body.Limb(P(j.shoulder(side)), P(j.elbow(side)), 0.75f, SWATCH_SHIRT);
    body.Limb(P(j.elbow(side)), P(j.wrist(side)), 0.6f, SWATCH_SKIN);
    body.Ellipsoid(P(j.wrist(side) + TVec3{side * 0.25f, -0.5f, 0.0f}), {0.6f, 0.75f, 0.5f}, SWATCH_SKIN);
    body.Limb(P(j.hip(side)), P(j.knee(side)), 0.95f, SWATCH_TROUSERS);
    body.Limb(P(j.knee(side)), P(j.ankle(side)), 0.8f, SWATCH_TROUSERS);
    body.Ellipsoid(P(j.ankle(side) + TVec3{0.0f, 0.0f, -0.6f}), {0.8f, 0.55f, 1.5f}, SWATCH_SHOE);
  }
  return body;
}

TBodyMesh StatueBody() {
  const TBipedJoints j;
  TBodyMesh body;
  const auto P = FromPelvis;
  body.Ellipsoid(P(j.head), {2.3f, 2.5f, 2.3f}, SWATCH_STONE);
  body.TurnedEllipsoid(P(j.head + TVec3{0.0f, 1.2f, 0.3f}), {2.4f, 1.6f, 2.3f}, 0.0f, 0.2f, 0.0f, SWATCH_STONE_DARK);
  body.Tube(P(j.neck - TVec3{0.0f, 0.4f, 0.0f}), P(j.neck + TVec3{0.0f, 1.4f, 0.0f}), 0.8f, 0.7f, SWATCH_STONE);
  body.Ellipsoid(P(TVec3{0.0f, 11.6f, 0.0f}), {2.7f, 3.0f, 1.7f}, SWATCH_STONE);
  body.Ellipsoid(P(TVec3{0.0f, 8.9f, 0.0f}), {2.4f, 1.5f, 1.6f}, SWATCH_STONE_DARK);
  for (const float side : {1.0f, -1.0f}) {
    body.Limb(P(j.shoulder(side)), P(j.elbow(side)), 0.85f, SWATCH_STONE);
    body.Limb(P(j.elbow(side)), P(j.wrist(side)), 0.7f, SWATCH_STONE);
    body.Ellipsoid(P(j.wrist(side) + TVec3{side * 0.25f, -0.5f, 0.0f}), {0.65f, 0.8f, 0.55f}, SWATCH_STONE);
    body.Limb(P(j.hip(side)), P(j.knee(side)), 1.05f, SWATCH_STONE);
    body.Limb(P(j.knee(side)), P(j.ankle(side)), 0.9f, SWATCH_STONE);
    body.Ellipsoid(P(j.ankle(side) + TVec3{0.0f, 0.0f, -0.5f}), {0.85f, 0.55f, 1.5f}, SWATCH_STONE_DARK);
  }
  return body;
}

// A sheet frame: the rectangle x0..x1, y0..y1 of the sheet (-1..1, y up),
// corners in order around it.
std::vector<TVec2> Rectangle(float x0, float y0, float x1, float y1) {
  return {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// The sheet placement that puts the frame's area onto the character's body:
// sheet x' in x0..x1 and y' in y0..y1 land on the body from yBottom upward,
// centred on x = 0, at scale s (x) and 1.2 s (y).
void PlaceFrame(TCharacterSpec& sheet, float x0, float y0, float x1, float y1, float scale, float yBottom) {
  sheet.frame = Rectangle(x0, y0, x1, y1);
  sheet.bindScale = scale;
  sheet.bindOffset = TVec3{-(x0 + x1) * 0.5f * scale, yBottom - y0 * 1.2f * scale, 0.0f};
}

// ---------------------------------------------------------------------------
// Biped animation: poses from a few joint angles. Thigh and calf pitch swing
// a leg forward (+) and bend the knee (calf −); the pelvis is lowered so the
// lower foot stays on the ground.

struct TLegs {
  float leftThigh = 0.0f, leftCalf = 0.0f, rightThigh = 0.0f, rightCalf = 0.0f;
};

float LegReach(float thigh, float calf) {
  constexpr float kRad = 3.14159265f / 180.0f;
  return 4.0f * std::cos(thigh * kRad) + 3.5f * std::cos((thigh + calf) * kRad);
}

TPose BipedPose(const TLegs& legs, float armSwing, float elbowBend, float lean, float lift) {
  TPose pose;
  pose.angles["Bip01_L_Thigh"] = {legs.leftThigh, 0.0f, 0.0f};
  pose.angles["Bip01_L_Calf"] = {legs.leftCalf, 0.0f, 0.0f};
  pose.angles["Bip01_R_Thigh"] = {legs.rightThigh, 0.0f, 0.0f};
  pose.angles["Bip01_R_Calf"] = {legs.rightCalf, 0.0f, 0.0f};
  // Feet stay level with the ground.
  pose.angles["Bip01_L_Foot"] = {-(legs.leftThigh + legs.leftCalf), 0.0f, 0.0f};
  pose.angles["Bip01_R_Foot"] = {-(legs.rightThigh + legs.rightCalf), 0.0f, 0.0f};
  // Arms swing against the legs.
  pose.angles["Bip01_L_UpperArm"] = {-armSwing, 0.0f, 0.0f};
  pose.angles["Bip01_R_UpperArm"] = {armSwing, 0.0f, 0.0f};
  pose.angles["Bip01_L_Forearm"] = {elbowBend, 0.0f, 0.0f};
  pose.angles["Bip01_R_Forearm"] = {elbowBend, 0.0f, 0.0f};
  pose.angles["Bip01_Spine"] = {-lean * 0.5f, 0.0f, 0.0f};
  pose.angles["Bip01_Spine1"] = {-lean * 0.5f, armSwing * 0.15f, 0.0f};
  pose.angles["Bip01_Head"] = {lean , 0.0f, 0.0f};
  const float reach = std::fmax(LegReach(legs.leftThigh, legs.leftCalf), LegReach(legs.rightThigh, legs.rightCalf));
  pose.rootOffset = TVec3{0.0f, reach - 7.5f + lift, 0.0f};
  return pose;
}

// A stride cycle of 20 frames from first: contact with the left leg
// forward, passing, contact with the right leg forward, passing, and the
// first pose again so the cycle wraps.
void AddStride(std::vector<TPoseKey>& keys, int32 first, float stride, float knee, float armSwing, float elbow,
               float lean, float bounce) {
  const TLegs contactLeft{stride, -5.0f, -stride * 0.8f, -knee * 0.4f};
  const TLegs passingLeft{-stride * 0.1f, -knee * 0.15f, stride * 0.45f, -knee};
  const TLegs contactRight{-stride * 0.8f, -knee * 0.4f, stride, -5.0f};
  const TLegs passingRight{stride * 0.45f, -knee, -stride * 0.1f, -knee * 0.15f};
  keys.push_back({first, BipedPose(contactLeft, armSwing, elbow, lean, 0.0f)});
  keys.push_back({first + 5, BipedPose(passingLeft, 0.0f, elbow, lean, bounce)});
  keys.push_back({first + 10, BipedPose(contactRight, -armSwing, elbow, lean, 0.0f)});
  keys.push_back({first + 15, BipedPose(passingRight, 0.0f, elbow, lean, bounce)});
  keys.push_back({first + 20, BipedPose(contactLeft, armSwing, elbow, lean, 0.0f)});
}

TPose Standing() { return BipedPose(TLegs{}, 0.0f, 10.0f, 0.0f, 0.0f); }

// Arms raised sideways by raise degrees (the left arm rolls +, the right −).
void RaiseArms(TPose& pose, float left, float right) {
  pose.angles["Bip01_L_UpperArm"].z += left;
  pose.angles["Bip01_R_UpperArm"].z -= right;
}

std::vector<TPoseKey> HeroKeys() {
  std::vector<TPoseKey> keys;
  // Walk 10-30: a moderate stride, upright, arms swinging gently.
  AddStride(keys, 10, 28.0f, 45.0f, 22.0f, 15.0f, 4.0f, 0.35f);
  // Run 40-60: a long stride, leaning forward, knees high, elbows bent.
  AddStride(keys, 40, 50.0f, 95.0f, 45.0f, 75.0f, 20.0f, 0.9f);
  // Idle 70-90: breathing and a slight sway, back to the start.
  for (const auto& [frame, breath] : std::vector<std::pair<int32, float>>{{70, 0.0f}, {80, 1.0f}, {90, 0.0f}}) {
    TPose pose = BipedPose(TLegs{}, 0.0f, 10.0f + 4.0f * breath, 1.5f * breath, -0.12f * breath);
    RaiseArms(pose, 3.0f * breath, 3.0f * breath);
    pose.angles["Bip01_Head"].y = 6.0f * breath;
    keys.push_back({frame, pose});
  }
  // Jump 100-120: crouch, push off fully extended with the arms thrown up,
  // tuck at the top, open up to land.
  {
    TPose crouch = BipedPose(TLegs{60.0f, -100.0f, 60.0f, -100.0f}, -35.0f, 20.0f, 25.0f, 0.0f);
    crouch.angles["Bip01_L_UpperArm"] = {-40.0f, 0.0f, 0.0f};
    crouch.angles["Bip01_R_UpperArm"] = {-40.0f, 0.0f, 0.0f};
    keys.push_back({100, crouch});
    TPose extend = BipedPose(TLegs{-8.0f, 0.0f, -8.0f, 0.0f}, 0.0f, 5.0f, -5.0f, 0.6f);
    extend.angles["Bip01_L_UpperArm"] = {150.0f, 0.0f, 20.0f};
    extend.angles["Bip01_R_UpperArm"] = {150.0f, 0.0f, -20.0f};
    extend.angles["Bip01_L_Foot"] = {35.0f, 0.0f, 0.0f};
    extend.angles["Bip01_R_Foot"] = {35.0f, 0.0f, 0.0f};
    keys.push_back({105, extend});
    TPose tuck = BipedPose(TLegs{55.0f, -80.0f, 35.0f, -60.0f}, 0.0f, 40.0f, 10.0f, 2.0f);
    RaiseArms(tuck, 70.0f, 70.0f);
    keys.push_back({112, tuck});
    TPose fall = BipedPose(TLegs{25.0f, -25.0f, 10.0f, -15.0f}, 0.0f, 20.0f, 0.0f, 0.5f);
    RaiseArms(fall, 55.0f, 55.0f);
    keys.push_back({120, fall});
  }
  // Landing 130-140: the knees take the impact, then stand up.
  {
    TPose impact = BipedPose(TLegs{50.0f, -85.0f, 50.0f, -85.0f}, 0.0f, 30.0f, 20.0f, 0.0f);
    RaiseArms(impact, 35.0f, 35.0f);
    keys.push_back({130, impact});
    TPose rise = BipedPose(TLegs{15.0f, -25.0f, 15.0f, -25.0f}, 0.0f, 15.0f, 5.0f, 0.0f);
    RaiseArms(rise, 10.0f, 10.0f);
    keys.push_back({135, rise});
    keys.push_back({140, Standing()});
  }
  // Preview 160-180: a cheerful wave with the right hand and a little bounce.
  for (int32 i = 0; i <= 4; ++i) {
    const float side = (i % 2 == 0) ? 1.0f : -1.0f;
    TPose pose = BipedPose(TLegs{}, 0.0f, 10.0f, 0.0f, i % 2 == 0 ? 0.0f : 0.25f);
    pose.angles["Bip01_R_UpperArm"] = {0.0f, 0.0f, -125.0f};
    pose.angles["Bip01_R_Forearm"] = {0.0f, 0.0f, side * 30.0f};
    pose.angles["Bip01_L_UpperArm"].z += 8.0f;
    pose.angles["Bip01_Head"] = {0.0f, -10.0f, side * 5.0f};
    keys.push_back({160 + 5 * i, pose});
  }
  return keys;
}

std::vector<TPoseKey> StatueKeys() {
  std::vector<TPoseKey> keys;
  // 10: victory, both arms up.
  TPose victory = Standing();
  RaiseArms(victory, 150.0f, 150.0f);
  keys.push_back({10, victory});
  // 11 (the preview): pointing ahead into the distance.
  TPose point = BipedPose(TLegs{15.0f, -5.0f, -10.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f);
  point.angles["Bip01_R_UpperArm"] = {95.0f, 0.0f, -35.0f};
  point.angles["Bip01_R_Forearm"] = {0.0f, 0.0f, 25.0f};
  point.angles["Bip01_Head"] = {-5.0f, 10.0f, 0.0f};
  keys.push_back({11, point});
  // 12: the thinker, chin on a fist.
  TPose thinker = BipedPose(TLegs{}, 0.0f, 0.0f, 12.0f, 0.0f);
  thinker.angles["Bip01_R_UpperArm"] = {60.0f, 0.0f, 10.0f};
  thinker.angles["Bip01_R_Forearm"] = {0.0f, 0.0f, -130.0f};
  thinker.angles["Bip01_Head"] = {20.0f, 0.0f, 0.0f};
  keys.push_back({12, thinker});
  // 13: hands on the hips.
  TPose hips = Standing();
  hips.angles["Bip01_L_UpperArm"] = {0.0f, 0.0f, 20.0f};
  hips.angles["Bip01_R_UpperArm"] = {0.0f, 0.0f, -20.0f};
  hips.angles["Bip01_L_Forearm"] = {0.0f, 0.0f, -110.0f};
  hips.angles["Bip01_R_Forearm"] = {0.0f, 0.0f, 110.0f};
  keys.push_back({13, hips});
  // 14: one fist raised.
  TPose fist = Standing();
  RaiseArms(fist, 160.0f, 0.0f);
  keys.push_back({14, fist});
  // 15: a bow.
  TPose bow = BipedPose(TLegs{}, 0.0f, 0.0f, 50.0f, 0.0f);
  bow.angles["Bip01_L_UpperArm"] = {-20.0f, 0.0f, 0.0f};
  bow.angles["Bip01_R_UpperArm"] = {60.0f, 0.0f, -10.0f};
  keys.push_back({15, bow});
  // 16: a heroic stride.
  TPose stride = BipedPose(TLegs{35.0f, -10.0f, -25.0f, -15.0f}, 30.0f, 20.0f, 8.0f, 0.0f);
  keys.push_back({16, stride});
  return keys;
}

TCharacterSpec Hero() {
  TCharacterSpec sheet;
  sheet.file = "character-hero.sce";
  sheet.bones = BipedBones();
  sheet.body = HeroBody();
  sheet.bodyOffset = {0.0f, 8.5f, 0.0f};
  // Sheet x' -0.62..0.62, y' -0.82..0.82: a 20-unit figure from the feet up.
  PlaceFrame(sheet, -0.62f, -0.82f, 0.62f, 0.82f, 20.0f / (1.2f * 1.64f), 0.0f);
  sheet.grounded = true;
  sheet.keys = HeroKeys();
  // On the back between the shoulder blades.
  sheet.attachments.push_back({"_JetpackSpot", "Bip01_Spine1", {0.0f, 0.6f, 1.5f}});
  return sheet;
}

TCharacterSpec Statue() {
  TCharacterSpec sheet;
  sheet.file = "character-statue.sce";
  sheet.bones = BipedBones();
  sheet.body = StatueBody();
  sheet.bodyOffset = {0.0f, 8.5f, 0.0f};
  PlaceFrame(sheet, -0.62f, -0.82f, 0.62f, 0.82f, 20.0f / (1.2f * 1.64f), 0.0f);
  sheet.grounded = true;
  // The plinth stays put whatever the pose, and under a drawn statue too.
  TBodyMesh plinth;
  plinth.Box({0.0f, -1.0f, 0.0f}, {4.5f, 1.0f, 3.5f}, SWATCH_STONE_DARK);
  plinth.Box({0.0f, -2.4f, 0.0f}, {5.2f, 0.4f, 4.2f}, SWATCH_STONE);
  sheet.props.push_back({"Plinth", plinth});
  sheet.keys = StatueKeys();
  return sheet;
}

// ---------------------------------------------------------------------------
// The kinds that stand still: a skeleton of a few bones, frame 0 only.

TCharacterSpec Jetpack() {
  TCharacterSpec sheet;
  sheet.file = "character-jetpack.sce";
  // Origin where it sits on the wearer's back; the pack reaches back (+z).
  sheet.bones = {{"Bip01", "", {0.0f, 0.0f, 0.0f}},
                {"Bip01_Tanks", "Bip01", {0.0f, 3.0f, 1.8f}},
                {"Bip01_Nozzles", "Bip01_Tanks", {0.0f, -6.0f, 0.0f}}};
  TBodyMesh& body = sheet.body;
  body.Box({0.0f, 0.0f, 0.4f}, {2.6f, 3.0f, 0.4f}, SWATCH_SHOE);  // the back plate
  for (const float side : {1.0f, -1.0f}) {
    const float x = side * 1.5f;
    body.Tube({x, -2.8f, 1.9f}, {x, 2.6f, 1.9f}, 1.3f, 1.3f, SWATCH_METAL, 16);
    body.Ellipsoid({x, 2.6f, 1.9f}, {1.3f, 1.4f, 1.3f}, SWATCH_RED);
    body.Tube({x, -4.2f, 1.9f}, {x, -2.8f, 1.9f}, 0.9f, 0.6f, SWATCH_SHOE, 12);
    body.Ellipsoid({x, -4.6f, 1.9f}, {0.7f, 0.5f, 0.7f}, SWATCH_FLAME);
  }
  body.Tube({-1.5f, 1.0f, 1.9f}, {1.5f, 1.0f, 1.9f}, 0.35f, 0.35f, SWATCH_METAL, 8);
  sheet.bodyOffset = {0.0f, 0.0f, 0.0f};
  PlaceFrame(sheet, -0.55f, -0.55f, 0.55f, 0.65f, 9.1f / (1.2f * 1.2f), -5.1f);
  return sheet;
}

TCharacterSpec Flower() {
  TCharacterSpec sheet;
  sheet.file = "character-flower.sce";
  sheet.bones = {{"Bip01", "", {0.0f, 0.0f, 0.0f}},
                {"Bip01_Stem", "Bip01", {0.0f, 8.0f, 0.0f}},
                {"Bip01_Blossom", "Bip01_Stem", {0.0f, 10.0f, 0.0f}},
                {"Bip01_BlossomNub", "Bip01_Blossom", {0.0f, 6.0f, 0.0f}}};
  TBodyMesh& body = sheet.body;
  body.Tube({0.0f, 0.0f, 0.0f}, {0.0f, 19.0f, 0.0f}, 0.55f, 0.4f, SWATCH_STEM);
  body.TurnedEllipsoid({2.6f, 6.5f, 0.0f}, {2.8f, 0.9f, 1.3f}, 0.0f, 0.0f, 0.5f, SWATCH_LEAF);
  body.TurnedEllipsoid({-2.4f, 10.0f, 0.0f}, {2.6f, 0.8f, 1.2f}, 0.0f, 0.0f, -0.5f, SWATCH_LEAF);
  const TVec3 centre{0.0f, 21.0f, -0.3f};
  for (int32 i = 0; i < 8; ++i) {
    const float angle = float(i) * 3.14159265f / 4.0f;
    const TVec3 out{std::cos(angle) * 3.0f, std::sin(angle) * 3.0f, 0.0f};
    body.TurnedEllipsoid(centre + out, {1.4f, 2.6f, 0.6f}, 0.0f, 0.0f, angle - 3.14159265f / 2.0f, SWATCH_PETAL);
  }
  body.Ellipsoid(centre + TVec3{0.0f, 0.0f, -0.5f}, {1.9f, 1.9f, 1.1f}, SWATCH_POLLEN);
  sheet.bodyOffset = {0.0f, 0.0f, 0.0f};
  PlaceFrame(sheet, -0.45f, -0.85f, 0.45f, 0.85f, 24.0f / (1.2f * 1.7f), 0.0f);
  sheet.grounded = true;
  return sheet;
}

TCharacterSpec Tree() {
  TCharacterSpec sheet;
  sheet.file = "character-tree.sce";
  sheet.bones = {{"Bip01", "", {0.0f, 0.0f, 0.0f}},
                {"Bip01_Trunk", "Bip01", {0.0f, 14.0f, 0.0f}},
                {"Bip01_Crown", "Bip01_Trunk", {0.0f, 18.0f, 0.0f}},
                {"Bip01_CrownNub", "Bip01_Crown", {0.0f, 14.0f, 0.0f}}};
  TBodyMesh& body = sheet.body;
  body.Tube({0.0f, 0.0f, 0.0f}, {0.0f, 26.0f, 0.0f}, 3.2f, 2.0f, SWATCH_BARK, 14);
  body.Tube({0.0f, 16.0f, 0.0f}, {-7.0f, 25.0f, 0.0f}, 1.2f, 0.8f, SWATCH_BARK, 10);
  body.Tube({0.0f, 19.0f, 0.0f}, {7.5f, 27.0f, 0.0f}, 1.2f, 0.8f, SWATCH_BARK, 10);
  body.Ellipsoid({0.0f, 34.0f, 0.0f}, {11.0f, 10.0f, 9.0f}, SWATCH_CROWN);
  body.Ellipsoid({-8.5f, 27.5f, -1.0f}, {6.5f, 5.5f, 6.0f}, SWATCH_CROWN_LIGHT);
  body.Ellipsoid({8.5f, 29.0f, -1.0f}, {6.5f, 6.0f, 6.0f}, SWATCH_CROWN_LIGHT);
  body.Ellipsoid({2.0f, 41.0f, -2.0f}, {6.0f, 5.0f, 5.0f}, SWATCH_CROWN_LIGHT);
  sheet.bodyOffset = {0.0f, 0.0f, 0.0f};
  PlaceFrame(sheet, -0.7f, -0.82f, 0.7f, 0.82f, 46.0f / (1.2f * 1.64f), 0.0f);
  sheet.grounded = true;
  return sheet;
}

// A fairy facing along dir.x (−1 or +1) with its wings behind it.
TCharacterSpec Fairy(const char* file, float facing, int32 dress, int32 trim, bool horns) {
  TCharacterSpec sheet;
  sheet.file = file;
  sheet.bones = {{"Bip01", "", {0.0f, 0.0f, 0.0f}},
                {"Bip01_Head", "Bip01", {0.0f, 2.0f, 0.0f}},
                {"Bip01_HeadNub", "Bip01_Head", {0.0f, 3.5f, 0.0f}},
                {"Bip01_Wings", "Bip01", {-facing * 1.5f, 1.0f, 0.0f}},
                {"Bip01_WingsNub", "Bip01_Wings", {-facing * 4.0f, 3.0f, 0.0f}}};
  TBodyMesh& body = sheet.body;
  // Dress, head and face; centred on Bip01.
  body.Tube({0.0f, -4.0f, 0.0f}, {0.0f, 1.5f, 0.0f}, 2.4f, 0.9f, dress, 14);
  body.Ellipsoid({0.0f, 3.6f, 0.0f}, {2.0f, 2.0f, 2.0f}, SWATCH_SKIN);
  body.Ellipsoid({0.0f, 4.4f, 0.3f}, {2.1f, 1.5f, 2.0f}, trim);
  body.Ellipsoid({facing * 1.75f, 3.7f, -0.6f}, {0.35f, 0.45f, 0.35f}, SWATCH_EYE);
  body.Ellipsoid({facing * 1.75f, 3.7f, 0.6f}, {0.35f, 0.45f, 0.35f}, SWATCH_EYE);
  if (horns) {
    body.Tube({0.4f * facing, 5.3f, -0.8f}, {1.0f * facing, 7.2f, -1.0f}, 0.45f, 0.05f, SWATCH_FAIRY_DARK, 8);
    body.Tube({0.4f * facing, 5.3f, 0.8f}, {1.0f * facing, 7.2f, 1.0f}, 0.45f, 0.05f, SWATCH_FAIRY_DARK, 8);
  } else {
    body.Ellipsoid({0.0f, 6.6f, 0.0f}, {0.7f, 0.7f, 0.7f}, SWATCH_FAIRY_GOLD);
  }
  // Two pairs of wings behind, spread to both sides (z).
  for (const float side : {1.0f, -1.0f}) {
    body.TurnedEllipsoid({-facing * 2.6f, 2.8f, side * 2.8f}, {0.25f, 2.6f, 3.2f}, side * 0.35f, 0.0f,
                         facing * 0.5f, SWATCH_WING);
    body.TurnedEllipsoid({-facing * 2.2f, -0.6f, side * 2.2f}, {0.25f, 1.6f, 2.2f}, side * 0.35f, 0.0f,
                         -facing * 0.4f, SWATCH_WING);
  }
  // Arms reaching forward.
  body.Limb({facing * 0.6f, 0.8f, -1.0f}, {facing * 3.0f, 0.4f, -1.3f}, 0.4f, SWATCH_SKIN);
  body.Limb({facing * 0.6f, 0.8f, 1.0f}, {facing * 3.0f, 0.4f, 1.3f}, 0.4f, SWATCH_SKIN);
  sheet.bodyOffset = {0.0f, 0.0f, 0.0f};
  PlaceFrame(sheet, -0.6f, -0.6f, 0.6f, 0.6f, 12.0f / (1.2f * 1.2f), -4.5f);
  return sheet;
}

bool WriteCharacter(const fs::path& data, const TCharacterSpec& sheet) {
  const TSceneFile file = BuildCharacterScene(sheet);
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return WriteBytes(data / sheet.file, bytes.Data(), size_t(bytes.Count()));
}

bool GenerateCharacters(const fs::path& data) {
  bool ok = WriteDds(data / kPaletteFile, kPaletteCells * kPaletteCellPixels, kPaletteCells * kPaletteCellPixels,
                     PalettePixels());
  const TCharacterSpec specs[] = {
      Hero(),
      Jetpack(),
      Flower(),
      Tree(),
      Fairy("character-attackfairy.sce", -1.0f, SWATCH_FAIRY_RED, SWATCH_FAIRY_DARK, true),
      Fairy("character-collectfairy.sce", 1.0f, SWATCH_FAIRY_BLUE, SWATCH_FAIRY_GOLD, false),
      Statue(),
  };
  for (const TCharacterSpec& sheet : specs) {
    ok = WriteCharacter(data, sheet) && ok;
  }
  return ok;
}

const TGeneratorRegistration kRegistration("characters", GenerateCharacters);

}  // namespace

}  // namespace databuild
