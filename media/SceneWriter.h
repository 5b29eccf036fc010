#pragma once
// TSceneFile: a scene as plain records with indices, and its writer.
//
// The game never writes scenes; the data builder and the tests do, through
// this one writer, so the bytes they make are the bytes the loader reads.
// Records refer to each other by index exactly as the file does, and nothing
// is checked here: a test can write a damaged file on purpose.
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Scene.h"
#include "media/TransformTracks.h"
#include "media/DeviceBuffer.h"

struct TSceneFileMaterial {
  TString name;
  TString effect;
  TArray<TStringPair> textures;
  TArray<TSceneMaterialParameter> parameters;

  void AddTexture(const char* sampler, const char* file);
  void AddParameter(const char* name, float x, float y, float z, float w);
};

struct TSceneFileSubMesh {
  int32 material = 0;
  TArray<uint16> indices;
};

struct TSceneFileMesh {
  TString name;
  TArray<TVertWithNorm> vertices;
  TArray<TSceneFileSubMesh> subMeshes;
  TVec3 sphereCentre;
  float sphereRadius = 0.0f;
  TVec3 boxMin;
  TVec3 boxMax;

  // Sets the box around the vertices and the sphere around the box's centre
  // that holds every vertex.
  void ComputeBounds();
};

struct TSceneFileNode {
  TString name;
  int32 parent = -1;
  int32 mesh = -1;
  TTransformTracks tracks;
};

struct TSceneFileCamera {
  TString name;
  int32 node = 0;
  int32 target = -1;
  float nearPlane = 1.0f;
  float farPlane = 1000.0f;
  TArray<TFloatKey> fovKeys;
};

struct TSceneFileTriangle {
  uint16 index[3] = {0, 0, 0};
  TVec3 normal;
};

struct TSceneFileGrid {
  TVec3 boundsMin;
  TVec3 boundsMax;
  TVec3 cellSize;
  int32 cellsX = 0;
  int32 cellsY = 0;
  int32 cellsZ = 0;
  TArray<TVec3> vertices;
  TArray<TSceneFileTriangle> triangles;
  TArray<uint16> ids;
  TArray<uint16> cellCounts;  // one per cell, z fastest
};

struct TSceneFile {
  int32 version = TResScene::kVersion;
  TArray<TSceneFileMaterial> materials;
  TArray<TSceneFileMesh> meshes;
  TArray<TSceneFileNode> nodes;
  TArray<TSceneFileCamera> cameras;
  TArray<TSceneFileGrid> grids;

  // The whole file, version word first.
  void WriteBytes(TArray<uint8>& out) const;
  // Writes the file whole or not at all; false (and a log line) on failure.
  bool Write(const TString& path) const;
};
