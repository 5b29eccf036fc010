/*
 * Plays a video file into a texture and shows it on one quad that keeps the picture's shape.
 * TVideoTexture::Start opens a TVideoGraph first, because the player calls SetFormat while opening
 * and only then do the video size and the texture exist that the quad is built from. From there
 * DeliverFrame fills the frame buffer on the player's thread, and TVideoGraph::Update copies it
 * into the texture on the game thread, with the lock guarding the buffer between them. Each
 * failing path of Start leaves no graph and an emptied batch.
 */
#include "media/VideoTexture.h"

#include <cstring>
#include <new>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "media/Renderer.h"

// Doubles from 2 until the side fits: 640 gives 1024, 512 stays 512, and zero or a negative side
// gives 2.
int32 VideoTextureSide(int32 videoSide) {
  int32 side = 2;
  while (side < videoSide) {
    side *= 2;
  }
  return side;
}

// Compares the two aspect ratios. A 1920 × 1080 video on a 1024 × 768 screen gives g = 1.778 /
// 1.333 = 1.333, so sy becomes 0.75 and sx stays 1. A size of zero or less returns full coverage
// before any division.
TVideoLetterBox ComputeVideoLetterBox(int32 videoWidth, int32 videoHeight, int32 backWidth, int32 backHeight) {
  TVideoLetterBox box;
  if (videoWidth <= 0 || videoHeight <= 0 || backWidth <= 0 || backHeight <= 0) {
    return box;
  }
  const float g = (float(videoWidth) / float(videoHeight)) / (float(backWidth) / float(backHeight));
  if (g > 1.0f) {
    box.sy = 1.0f / g;  // wider than the screen: bars above and below
  } else {
    box.sx = g;  // narrower: bars left and right
  }
  return box;
}

// ---------------------------------------------------------------------------

bool TTextureRenderer::SetFormat(const platform::TVideoFormat& format) {
  m_lock.Enter();
  m_videoWidth = format.width;
  // The height may come in negative; only its magnitude is kept, and the row count and buffer size
  // rely on that.
  m_videoHeight = format.height < 0 ? -format.height : format.height;
  m_pitch = format.pitch;
  m_frameBuffer.SetCount(m_pitch * m_videoHeight);
  if (m_frameBuffer.Count() > 0) {
    // Until the first frame arrives the copy finds zeros, so the picture starts black.
    std::memset(m_frameBuffer.Data(), 0, size_t(m_frameBuffer.Count()));
  }
  m_lock.Leave();

  // The texture is replaced outside the lock, which DeliverFrame needs only for the frame buffer.
  m_texture.Release();
  TTexture* texture = TRenderer::Instance().CreateTexture(
      TEXFMT_X8R8G8B8, TEXKIND_DYNAMIC, VideoTextureSide(m_videoWidth), VideoTextureSide(m_videoHeight), nullptr);
  if (texture == nullptr) {
    return false;
  }
  m_texture = TRefPtr<TResTexture>(new TResTexture(texture));
  return true;
}

void TTextureRenderer::DeliverFrame(const uint8* pixels) {
  m_lock.Enter();
  // The buffer's size decides how much is read, so the player must hand over pitch × height bytes.
  // With an empty buffer the frame is dropped.
  if (m_frameBuffer.Count() > 0) {
    std::memcpy(m_frameBuffer.Data(), pixels, size_t(m_frameBuffer.Count()));
  }
  m_lock.Leave();
}

void TTextureRenderer::CopyToTexture() {
  TTexture* texture = m_texture ? m_texture->GetTexture() : nullptr;
  if (texture == nullptr || !Check(!texture->IsLocked())) {
    return;
  }
  uint8* bits = texture->Lock();
  if (bits == nullptr) {
    LogLine("TTextureRenderer::CopyToTexture(): Failed to lock rect");
    return;
  }
  // The two row lengths differ: a 640 pixel wide video in a 1024 wide texture steps 4096 bytes per
  // texture row, while the source steps by its own pitch, which may include padding. Texels beyond
  // the video's size are not written.
  const int32 texturePitch = texture->GetWidth() * 4;
  m_lock.Enter();
  const uint8* source = m_frameBuffer.Data();
  uint8* destination = bits;
  for (int32 row = 0; row < m_videoHeight; ++row) {
    const uint8* in = source;
    uint8* out = destination;
    for (int32 x = 0; x < m_videoWidth; ++x) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFF;
      in += 3;
      out += 4;
    }
    source += m_pitch;
    destination += texturePitch;
  }
  m_lock.Leave();
  texture->Unlock();
}

// ---------------------------------------------------------------------------

TVideoGraph::TVideoGraph(const TString& path) {
  LogPrintf("TVideoTexture::Create(): Creating graph from file: %s", path.CStr());
  m_renderer.reset(new (std::nothrow) TTextureRenderer());
  if (m_renderer == nullptr) {
    m_result = kVideoResultFailed;
    LogPrintf("TVideoTexture::Create(): Could not create texture renderer object:  hr=0x%x", uint32(m_result));
    return;
  }
  platform::TVideoOpenResult opened = platform::TVideoOpenResult::Unreadable;
  int32 code = 0;
  std::string error;
  // The renderer has to exist before this call, since the player keeps feeding it and calls its
  // SetFormat during the opening.
  m_player = platform::TVideoPlayer::Open(path.CStr(), m_renderer.get(), &opened, &code, &error);
  if (opened == platform::TVideoOpenResult::FileNotFound) {
    m_result = kVideoResultFileNotFound;
    LogLine("TVideoTexture::Create(): File not found");
    return;
  }
  if (m_player == nullptr) {
    // A zero code is replaced, so a failed opening cannot look like success to GetResult.
    m_result = code != 0 ? code : kVideoResultFailed;
    LogPrintf("TVideoTexture::Create(): Could not add source filter to graph: hr=0x%x", uint32(m_result));
    LogPrintf("TVideoTexture::Create(): %s", error.c_str());
    return;
  }
  LogLine("TVideoTexture::Create(): Succeeded");
  m_result = 0;
}

bool TVideoGraph::Run() { return m_player != nullptr && m_player->Run(); }

void TVideoGraph::Stop() {
  if (m_player != nullptr) {
    m_player->Stop();
  }
}

void TVideoGraph::Update() {
  // The end is taken before the copy: the player reports it only after
  // delivering the last frame, so that frame is always shown once before the
  // rewind brings the first one back.
  const bool completed = m_player != nullptr && m_player->TakeCompleted();
  if (m_renderer != nullptr) {
    m_renderer->CopyToTexture();
  }
  // No null check is needed here: completed can be true only when there is a player.
  if (completed) {
    m_player->Rewind();
  }
}

void TVideoGraph::Destroy() {
  Stop();
  m_player.reset();
}

// ---------------------------------------------------------------------------

TVideoTexture::~TVideoTexture() {
  if (graph != nullptr) {
    graph->Stop();
  }
  // Emptying the batch comes before the material lets go of the video texture and before the graph
  // goes.
  batch.Begin();
  batch.End();
  material.Release();
  graph.reset();
}

bool TVideoTexture::Start(const TString& name) {
  const TString path = GetExeDirectory() + name;
  graph.reset();
  // Until a frame can play, the batch shows nothing (not an earlier video).
  if (batch.GetEntryCount() != 1 || batch.GetQuadsPerEntry() != 1) {
    batch.Init(1, 1);
  }
  batch.Begin();
  batch.End();
  material.Release();
  graph = std::make_unique<TVideoGraph>(path);
  if (graph->GetResult() != 0) {
    graph.reset();
    return false;
  }

  const TRenderer& renderer = TRenderer::Instance();
  const TTextureRenderer& video = *graph->GetRenderer();
  if (const TResSceneMaterial* source = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD)) {
    material.Init(*source, renderer.GetDefaultMaterialsScene());
  }
  // Set after Init, so the video texture is what remains in slot 0.
  material.textures[0].texture = video.GetTexture();

  const float tw = float(video.GetTexture()->GetWidth());
  const float th = float(video.GetTexture()->GetHeight());
  const float vw = float(video.GetVideoWidth());
  const float vh = float(video.GetVideoHeight());
  const float bw = float(renderer.GetWidth());
  const float bh = float(renderer.GetHeight());
  const TVideoLetterBox box =
      ComputeVideoLetterBox(video.GetVideoWidth(), video.GetVideoHeight(), renderer.GetWidth(), renderer.GetHeight());

  // Clip space is 2 wide, so 1 / bw is half a screen pixel. The texture coordinates stay one texel
  // inside the picture, from 1/1024 to 639/1024 for a 640 wide video, so that filtering does not
  // mix in the unwritten texels beyond it.
  batch.Begin();
  const int32 entry = batch.AddEntry(material);
  // The frame buffer's first row is the picture's bottom row, and it lands in
  // the texture's first row: that row goes along the quad's bottom edge.
  batch.AddQuad(entry, TVec3{1.0f / bw - box.sx, -box.sy - 1.0f / bh, 0.0f},
                TVec3{box.sx - 1.0f / bw, box.sy + 1.0f / bh, 0.0f}, TVec2{1.0f / tw, 1.0f / th},
                TVec2{(vw - 1.0f) / tw, (vh - 1.0f) / th}, 0xffffffffu);
  batch.End();

  if (!graph->Run()) {
    LogPrintf("TVideoTexture::Start(): Could not render DirectShow graph: hr=0x%x", uint32(kVideoResultFailed));
    graph.reset();
    // The quad was already added above, so it has to be taken out again for the batch to show
    // nothing.
    batch.Begin();
    batch.End();
    material.Release();
    return false;
  }
  return true;
}
