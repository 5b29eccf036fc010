#pragma once
// The video texture: a video file played into a dynamic texture that one
// letter-boxed quad shows over the whole back buffer (the kiosk trailer).
//
// The platform's video player decodes on a thread of its own and hands each
// frame, when it is due, to TTextureRenderer, which keeps the newest one in
// its frame buffer. Once per game frame the game thread converts that frame
// into the texture. Both copies hold the renderer's lock for their whole
// length, so the texture never receives a half-written frame. The video
// loops: when it reports its end it is rewound.
//
//   TVideoTexture video;                          // lives as long as the main loop
//   if (video.Start(settings.trailerFile)) {...}  // logs why when it cannot play
//   every frame: if (video.graph) video.graph->Update(); then draw video.batch
//                with g_identityCamera
//   leaving: video.graph->Stop(); video.batch.Begin(); video.batch.End();
//            video.material.Release();
#include <memory>

#include "core/Array.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Thread.h"
#include "core/Types.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/Texture.h"
#include "platform/Video.h"

// Result numbers of a graph, logged in hexadecimal: 0 is success.
constexpr int32 kVideoResultFileNotFound = int32(0x80040216u);
constexpr int32 kVideoResultFailed = int32(0x80004005u);

// The sides of the texture that holds a video side: the smallest power of
// two, at least 2, not below it.
int32 VideoTextureSide(int32 videoSide);

// How much of clip space (-1..1 on both axes) the picture covers so that it
// keeps its shape on the back buffer: the full width with bars above and
// below, or the full height with bars left and right.
struct TVideoLetterBox {
  float sx = 1.0f;
  float sy = 1.0f;
};
TVideoLetterBox ComputeVideoLetterBox(int32 videoWidth, int32 videoHeight, int32 backWidth, int32 backHeight);

// Receives the player's frames and converts the newest into the texture.
class TTextureRenderer : public platform::TVideoSink {
 public:
  TTextureRenderer() = default;
  ~TTextureRenderer() override = default;
  TTextureRenderer(const TTextureRenderer&) = delete;
  TTextureRenderer& operator=(const TTextureRenderer&) = delete;

  // Game thread, while the player opens the file: takes the size, makes the
  // frame buffer and a new texture (X8R8G8B8, dynamic, power-of-two sides).
  // False when the texture cannot be made.
  bool SetFormat(const platform::TVideoFormat& format) override;
  // Player's thread: copies the frame into the frame buffer under the lock.
  void DeliverFrame(const uint8* pixels) override;
  // Game thread, once a frame: the frame buffer's rows, in their stored
  // order, into the texture's rows, each pixel of blue, green, red becoming
  // the word 0xFFRRGGBB.
  void CopyToTexture();

  int32 GetVideoWidth() const { return m_videoWidth; }
  int32 GetVideoHeight() const { return m_videoHeight; }
  int32 GetPitch() const { return m_pitch; }
  const TRefPtr<TResTexture>& GetTexture() const { return m_texture; }

 private:
  int32 m_videoWidth = 0;
  int32 m_videoHeight = 0;
  int32 m_pitch = 0;
  TArray<uint8> m_frameBuffer;  // pitch × height bytes, under m_lock
  TRefPtr<TResTexture> m_texture;
  TCriticalSection m_lock;
};

// One playing file: the renderer and the player that feeds it.
class TVideoGraph {
 public:
  // Opens the file and logs how that went; GetResult tells.
  explicit TVideoGraph(const TString& path);
  ~TVideoGraph() { Destroy(); }
  TVideoGraph(const TVideoGraph&) = delete;
  TVideoGraph& operator=(const TVideoGraph&) = delete;

  // 0 when the file opened; kVideoResultFileNotFound, or another non-zero number.
  int32 GetResult() const { return m_result; }

  // Starts (or resumes) playing. False when it cannot.
  bool Run();
  // Stops playing; Run resumes.
  void Stop();
  // Once a game frame: the newest frame into the texture, and back to the
  // start once the video has reached its end.
  void Update();
  // Stops and lets go of the player.
  void Destroy();

  TTextureRenderer* GetRenderer() const { return m_renderer.get(); }

 private:
  std::unique_ptr<TTextureRenderer> m_renderer;
  std::unique_ptr<platform::TVideoPlayer> m_player;  // made after, gone before the renderer
  int32 m_result = 0;
};

class TVideoTexture {
 public:
  TVideoTexture() = default;
  ~TVideoTexture();
  TVideoTexture(const TVideoTexture&) = delete;
  TVideoTexture& operator=(const TVideoTexture&) = delete;

  // Plays the file named relative to the program's folder, replacing any
  // graph before; false, logged, when it cannot be played (no graph is kept
  // then, and the batch shows nothing).
  bool Start(const TString& name);

  std::unique_ptr<TVideoGraph> graph;  // null when none plays
  TQuadBatch batch;                    // one entry of one quad
  TMaterial material;                  // "diffuse-quad" showing the video texture
};
