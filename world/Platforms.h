#pragma once
// TPlatforms: the drawn level. Each platform marker claims the innermost
// drawn region under it that no earlier marker took; that region becomes a
// TPlatform, a slab whose top follows the region's outline at the marker's
// height (flat or a ramp). Platforms nest (a platform inside another's region
// is its child, cuts a hole into its top and may count its height from it),
// stand on columns and are entered into the level's static collision grid.
// TPlatforms also owns the planet scene, the ground with its pits and the
// ground-shadow targets.
//
// A level:
//   platforms.LoadPlanet("planet.sce");                    // once
//   platforms.Build(pageMatrix, mask, markers, n, root, jetpack);  // each start
//   platform.SetRaise(x); platform.GetAttachPoint(a);      // laser intro
//   platforms.Render();                                    // every frame
//
// Page coordinates are page-mask pixels (x right, y down). A pixel (x, y) at
// height h is the world point pageMatrix . ((x / width - 0.5) * 2, h,
// (y / height - 0.5) * -2); heights are world units, marker heights are in
// units of heightUnit world units.
#include "capture/Outline.h"
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DynamicMesh.h"
#include "media/Material.h"
#include "media/SceneCollision.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"
#include "world/Marker.h"
#include "world/PlatformProfile.h"

class TQuadBatch;

class TPlatforms {
 public:
  static constexpr int32 kMaxPlatforms = 20;
  static constexpr int32 kMaxColumns = 40;
  static constexpr int32 kPlatformVertexRoom = 4096;
  static constexpr int32 kGroundVertexRoom = 8192;
  static constexpr int32 kShadowTargetSize = 256;

  struct TColumn {
    TMatrix top = g_identityMatrix;
    TMatrix base = g_identityMatrix;
  };

  class TPlatform {
   public:
    static constexpr int32 kMaxChildren = kMaxPlatforms - 1;

    // Starts the platform on a region with the page copies of `platforms`.
    void Init(const TMarker& marker, const TOutline* region, const TPlatforms& platforms);
    // Moves the platform into p's children (out of its former parent's).
    void SetParent(TPlatform* p);
    // Heights (in height units) and the ramp axis of this platform and its
    // descendants. A total below 0 is clamped to 0 with a log line.
    void ComputeHeights();
    // World height of the surface over a page pixel; never below 0.
    float GetHeightAt(const TVec2& pagePoint) const;
    TVec3 PageToWorld(const TVec2& pagePoint, float height) const;
    // The surface point at arc length a of the outline, or for a < 0 the
    // point 1.5 above the marker at the platform's current (raised) height.
    TVec3 GetAttachPoint(float a) const;
    // Low when the topmost ancestor's maxHeight is below 3: such platforms
    // get a skirt down to the ground instead of a floating slab.
    bool IsLow() const;
    // Builds the drawn mesh and appends the collision triangles to the open
    // build of grid. False when the region cannot be meshed or does not fit;
    // the grid is then left empty and closed.
    bool CreateMesh(TResSceneCollision& grid, const TMaterial& material);
    // Redraws the platform `offset` world units above its rest height, with
    // the travelling sag of a rising platform.
    void SetRaise(float offset);
    // Not being raised: drawn where it rests (a raise of 0). Only such
    // platforms, and their columns, count as standing still for the shadow
    // map's kept copy.
    bool IsAtRest() const { return raise == 0.0f; }

    // The marker's pixel on the page.
    TVec2 MarkerPixel() const { return {width * marker.x, height * marker.y}; }

    int32 minHeight = 0;
    int32 maxHeight = 0;
    int32 ringSize = 0;
    TVec3 attach;
    float restY = 0.0f;
    float raise = 0.0f;  // the offset of the last SetRaise
    TMarker marker;
    TPlatform* parent = nullptr;
    float perimeter = 0.0f;
    const TOutline* region = nullptr;
    TMatrix pageMatrix = g_identityMatrix;
    TMatrix inversePageMatrix = g_identityMatrix;
    float width = 512.0f;
    float height = 512.0f;
    float heightUnit = 4.0f;
    TDynamicMesh mesh;
    TVec2 rampStart;
    TVec2 rampEnd;
    const TPlatformProfile* profile = nullptr;
    TPlatform* children[kMaxChildren] = {};
    int32 childCount = 0;
    // Why the last CreateMesh failed ("" after success), for reports.
    const char* failure = "";

   private:
    float SurfaceHeight(const TVec2& pagePoint) const;
    float RowHeight(const TPlatformProfile::TRow& row, const TVec2& pagePoint) const;
    void FailGrid(TResSceneCollision& grid, const char* why);
  };

  // Constructs the meshes and buffers, fills the profiles, opens the flat
  // stand-in grid and instantiates "column.sce".
  TPlatforms();
  TPlatforms(const TPlatforms&) = delete;
  TPlatforms& operator=(const TPlatforms&) = delete;

  // The planet scene, its three materials and the white shadow targets.
  void LoadPlanet(const char* sceneName);
  // Builds platforms, columns, ground, collision grid and ground shadow for
  // one level; false when a platform cannot be meshed (the grid is then left
  // empty and closed).
  bool Build(const TMatrix& page, TResTexture* mask, const TMarker* markers, int32 markerCount, const TOutline& root,
             bool jetpack);
  void Render() const;
  // Places a platform for one marker in the innermost free region of node's
  // subtree that contains the marker's pixel.
  bool FindRegion(const TMarker& marker, const TOutline& node);
  // Fills groundMesh; false when it does not fit.
  bool CreateGroundMesh(TResTexture* mask);
  // Renders the ground and platform shadows into their targets.
  void CreateGroundShadow(const TMarker* markers, int32 markerCount);
  // Renders the ground's page (the mask's paper in red, the ground shadow at
  // each of its texels in green) and gives it to the ground and the pits.
  // Without the ground shadow's pass they keep the mask.
  void CreateGroundPage(TResTexture* mask);

  // The first steps of Build: takes the page, lets every platform marker
  // claim its region (the rest go to `unplaced`), links parents and computes
  // the heights. No mesh is touched.
  void PlaceAll(const TMatrix& page, TResTexture* mask, const TMarker* markers, int32 markerCount,
                const TOutline& root, bool jetpack);
  // The page point of a marker at height h, in world space.
  TVec3 MarkerToWorld(const TMarker& marker, float h) const;

  TMatrix pageMatrix = g_identityMatrix;
  TMatrix inversePageMatrix = g_identityMatrix;
  float width = 512.0f;
  float height = 512.0f;
  float heightUnit = 4.0f;
  TMaterial platformMaterial;
  TMaterial groundMaterial;
  TMaterial undergroundMaterial;
  int32 platformCount = 0;
  TResSceneCollision collision;
  TColumn columns[kMaxColumns];
  int32 columnCount = 0;
  TPlatform platforms[kMaxPlatforms];
  TSceneInstance columnScene;
  TDynamicMesh* poleMesh = nullptr;
  TDynamicMesh* baseMesh = nullptr;
  TSceneInstance planetScene;
  TMatrix planetMatrix = g_identityMatrix;
  TDynamicMesh groundMesh;
  TRefPtr<TResTexture> shadowScratchTarget;
  TRefPtr<TResTexture> platformShadowTarget;
  TRefPtr<TResTexture> groundShadowTarget;
  // Of the page mask's size; the ground and the pits read it in slot 1.
  TRefPtr<TResTexture> groundPageTarget;

  // Markers that found no region in the last build (each has a column).
  TMarker unplaced[kMaxColumns];
  int32 unplacedCount = 0;
  // The platform that failed to mesh in the last build, or -1.
  int32 badPlatform = -1;

 private:
  static void SetTextureSlot(TMaterial& material, int32 slot, TResTexture* texture);
  void AddColumn(const TVec3& top);
  void BuildCollision(TResTexture* mask);
};

// The sag of a rising platform at a world point, 0..1.
float RaiseWave(const TVec3& p);

// One quad over the whole current 256 x 256 target, moved by half a texel so
// each target texel samples its own source texel.
void DrawFullTargetQuad(TQuadBatch& batch, const TMaterial& material);
