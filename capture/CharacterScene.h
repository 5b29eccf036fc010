#pragma once
// TCharacterScene: the live character of one design kind.
//
// A character scene file holds a biped skeleton below "Bip01", a default body
// mesh "Body", and "BindTransformer", whose frame-0 pose maps the design
// sheet's drawing area onto the body and whose frame-1 pose is the printed
// sheet with its frame polygon ("FramePoint00", ...). At start-up every kind
// loads its saved body files or skins its default body; after a design sheet
// is scanned, the drawing inside the frame is inflated into a new body,
// textured with the page mask itself, skinned and bound.
//
// The scene's mesh "Body" is shared with every other user of the scene
// resource: a drawn body replaces it for the whole program.
//
// Body files are the player's work and outside bytes: SaveBody writes both
// files whole or reports failure, and LoadBody checks everything before it
// replaces the body, so a damaged file leaves the default body.
#include <span>

#include "capture/BodyFile.h"
#include "capture/DesignKind.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DeviceBuffer.h"
#include "media/Scene.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"

class TCaptureProcess;

class TCharacterScene {
 public:
  static constexpr int32 kTextureSize = 1024;
  static constexpr int32 kMaxFramePoints = 100;

  TCharacterScene();
  ~TCharacterScene();
  TCharacterScene(const TCharacterScene&) = delete;
  TCharacterScene& operator=(const TCharacterScene&) = delete;

  // Init for each row of the design-kind table, in row order, inside the
  // timed section "Init CharacterScenes".
  static void InitAll(TCharacterScene* scenes);

  // Loads the kind: its body texture, its body (saved or default) and the
  // printed sheet; returns the number of frame points.
  int32 Init(const char* displayName, const char* sceneFileName);

  // Takes the scene and finds the bind matrix, the body mesh and its node.
  // False (check flag and a log line) when the scene lacks "BindTransformer",
  // "Body" or a node showing it: the character then cannot be built and
  // stays as it was.
  bool LoadScene(TResScene* newScene);
  // The saved body, else the scene's own body skinned.
  void LoadOrDefault();
  // Skins the body mesh to the scene's skeleton (referencePoints: one per
  // vertex for a drawn body, empty for the default one) and instantiates the
  // character with the body texture on the body.
  void Bind(const TArray<TVec3>& referencePoints);
  // Builds a body from a page mask (its texture and its bytes, 255 paper,
  // 0 ink): inflates the drawing inside the frame, takes the mask as the
  // body's texture, saves the body files while Shift is held, and binds.
  // False when nothing could be inflated: the character stays as it was.
  bool BuildFromMask(const TTexture& maskTexture, std::span<const uint8> maskBytes);
  // The same from the capture process's current page mask (the last scan).
  bool BuildFromCapture(const TCaptureProcess& capture);
  // Writes "Body-<name>.msh" and "Body-<name>.png" into the data folder, both
  // whole or neither; false when either could not be written.
  bool SaveBody(const TArray<TVec3>& referencePoints) const;
  // Reads both body files; false (the body unchanged, and a log line naming
  // the file when it is damaged) unless both are whole and consistent.
  bool LoadBody();
  // The printed frame's colour: parameter 0 of the first material of the
  // "Frame" mesh, and of the "Ground" mesh, in the sheet instance, where
  // there is one.
  void SetFrameColour(const TVec3& colour);

  TSceneInstance instance;
  TString name;
  TString sceneFile;
  TSceneInstance sheetInstance;
  TRefPtr<TResScene> scene;
  TMatrix bindMatrix = g_identityMatrix;
  TSceneMesh* bodyMesh = nullptr;
  TSceneNode* bodyNode = nullptr;
  TRefPtr<TResTexture> bodyTexture;
  TArray<TVec2> framePoints;
  // Where the sheet shows the ground the design stands on: the middle of its
  // ground line (sheet units, -1..1, y up), when the sheet has one ("Ground").
  bool hasGround = false;
  TVec2 groundPoint;

 private:
  void CreateBodyTexture();
  void FindFramePoints();
  void FindGround();
  TDynamicMesh* FindBodyInInstance();
};

// "<data folder>Body-<name>.msh" and "<data folder>Body-<name>.png".
TString GetBodyMeshFileName(const char* displayName);
TString GetBodyTextureFileName(const char* displayName);
