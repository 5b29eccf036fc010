/*
 * Runs a paged dialog as a state machine: Show picks the dialog's XML node and asks for Opening,
 * which turns to the first page; Talking types the text, Idle waits, and Closing lasts one update
 * before Off. NextPage does the work of a page: it sets the picture, reads the face, lays out
 * title and text, and hides the glyphs, whose colours it keeps in glyphColors for Reveal to put
 * back. States only ask for a successor, and Update makes the switch at its start, before the
 * current state runs.
 */
#include "game/DialogBox.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Memory.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "core/String.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "platform/Audio.h"
#include "platform/KeyCodes.h"

// Both tables are indexed by face, and UpdateFace uses the same number as a row of the face
// texture, where a step of 0.25 leaves room for four rows.
const char* const TDialogBox::kSpeakers[kSpeakerCount] = {"Colonel Ziva", "Professor Dodir", "Pilot", "Bad Guy"};
const int32 TDialogBox::kSpeechSounds[kSpeakerCount] = {0, 1, 0, 0};

namespace {

constexpr const char* kDialogsFile = "dialogs.xml";

float Random01() { return TRandom::Instance().Float(1.0f); }

// The first sub-mesh's material of a mesh, or null.
TMaterial* MeshMaterial(TDynamicMesh* mesh) {
  if (mesh == nullptr || mesh->subMeshes.Count() == 0) {
    return nullptr;
  }
  return &mesh->subMeshes[0].material;
}

// Overwrites all four components of the first parameter slot. The face mesh takes its texture
// offset from x and y, while NextPage switches the display's picture on and off through w alone.
void SetParameter(TMaterial& material, float x, float y, float z, float w) {
  TMaterialParameterSlot& slot = material.parameters[0];
  slot.value[0] = x;
  slot.value[1] = y;
  slot.value[2] = z;
  slot.value[3] = w;
}

}  // namespace

// The machine keeps this box as its owner, which the states reach through Owner().
TDialogBox::TDialogBox() : machine(this) {}

void TDialogBox::CloseOnPress(int32 action) {
  machine.SetPendingState(&stateClosing);
  // The screen behind the box reads the same snapshot after the box: the
  // press that closed the box must not also act there (an Escape would leave
  // the screen, a click would pick what lies under the box).
  TInputSystem& input = TInputSystem::Instance();
  // Making the previous snapshot equal to the current one removes the change that marks a fresh
  // press. Cancel needs the same for the raw Escape key.
  input.previousActions[action] = input.actions[action];
  if (action == kCancelAction) {
    input.previousKeys[VK_ESCAPE] = input.keys[VK_ESCAPE];
  }
}

void TDialogBox::Load() {
  scene.Instantiate(TResManager::Get<TResScene>("dialogBox.sce").Get(), "ROOT");
  displayMesh = scene.FindMesh("Display");
  if (TMaterial* material = MeshMaterial(displayMesh)) {
    SetParameter(*material, 1.0f, 1.0f, 1.0f, 0.0f);
  }
  const TRefPtr<TResSound> nextPage = TResManager::Get<TResSound>("DialogNextPage.wav");
  openSound.SetSound(nextPage);
  pageSound.SetSound(nextPage);
  closeSound.SetSound(nextPage);
  speechSounds[0].SetSound(TResManager::Get<TResSound>("DialogSpeech.wav"));
  speechSounds[1].SetSound(TResManager::Get<TResSound>("DialogSpeech2.wav"));
  titleQuads.Init(1, kTitleQuads);
  messageQuads.Init(1, kMessageQuads);
  dialogs = TResManager::Get<TResXml>(kDialogsFile);
  const TXmlNode root = dialogs ? dialogs->GetRoot() : TXmlNode();
  if (std::strcmp(root.GetName(), "dialogs") != 0) {
    LogLine(TString::Formatted("\"%s\" has no root element \"dialogs\"", kDialogsFile));
    g_assertFailed = 1;
  }
  titleFont = TResManager::Get<TResFont>("debug.fnb");
  messageFont = TResManager::Get<TResFont>("debug.fnb");
  loaded = true;
  machine.SetPendingState(&stateOff);
}

// A pending state does not count: right after Show this is still false, as it is before the first
// switch, when there is no current state at all.
bool TDialogBox::IsOpen() const {
  const TState* current = machine.CurrentState();
  return current != nullptr && current != &stateOff;
}

const char* TDialogBox::DialogName() const {
  const char* name = dialog.GetString("name", "");
  return name != nullptr ? name : "";
}

void TDialogBox::Show(const char* name) {
  const char* wanted = name != nullptr ? name : "";
  if (wanted[0] == '\0') {
    g_assertFailed = 1;
  }
  const TXmlNode root = dialogs ? dialogs->GetRoot() : TXmlNode();
  TXmlNode found;
  TXmlNode lastError;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode child = root.GetChild(i);
    if (child.IsAttribute() || std::strcmp(child.GetName(), "dialog") != 0) {
      continue;
    }
    const char* childName = child.GetString("name", "");
    if (childName == nullptr) {
      continue;
    }
    // The first dialog with the wanted name wins, whereas for "ERROR" the last one does, so the
    // loop has to run through all children.
    if (found.IsEmpty() && std::strcmp(childName, wanted) == 0) {
      found = child;
    }
    if (std::strcmp(childName, "ERROR") == 0) {
      lastError = child;
    }
  }
  if (found.IsEmpty()) {
    LogLine(TString::Formatted("Dialog \"%s\" not found: showing \"ERROR\"", wanted));
    found = lastError;
  }
  // No "ERROR" either leaves the empty dialog: it opens and closes at once.
  dialog = found;
  modal = dialog.GetBool("modal", true);
  // The cast gives both branches one type, since the two state classes are related only through
  // TState.
  machine.SetPendingState(loaded ? static_cast<TState*>(&stateOpening) : &stateOff);
}

int32 TDialogBox::ReadFace(const TXmlNode& page, const char* dialogName) {
  // A missing "face" key reads as 4, so it takes the same path as a bad one: it is logged and
  // becomes 3, while -2 would become 0.
  const int32 value = page.GetInt("face", kSpeakerCount);
  if (value >= 0 && value < kSpeakerCount) {
    return value;
  }
  // The speaker, face and speech tables have one row per speaker; a page
  // without a valid face shows the nearest row rather than reading past
  // them.
  LogLine(TString::Formatted("Dialog \"%s\": page face %i is not 0-3", dialogName, value));
  g_assertFailed = 1;
  return std::clamp(value, 0, kSpeakerCount - 1);
}

bool TDialogBox::NextPage() {
  const int32 count = dialog.GetChildCount();
  TXmlNode page;
  // The index moves before it is read, which is why Opening resets it to -1. Children that are not
  // pages are skipped: with one attribute followed by two pages, the calls stop at 1, then 2, then
  // run out. From then on the index stays at count and further calls find no page.
  while (pageIndex < count) {
    ++pageIndex;
    if (pageIndex >= count) {
      break;
    }
    const TXmlNode child = dialog.GetChild(pageIndex);
    if (!child.IsAttribute() && std::strcmp(child.GetName(), "page") == 0) {
      page = child;
      break;
    }
  }
  if (page.IsEmpty()) {
    closeSound.Play(1.0f);
    machine.SetPendingState(&stateClosing);
    return false;
  }

  if (TMaterial* material = MeshMaterial(displayMesh)) {
    const char* image = page.GetString("image", "");
    if (image == nullptr || image[0] == '\0') {
      material->parameters[0].value[3] = 0.0f;
    } else {
      // The member takes its reference to the new picture before the purge runs, so the purge
      // finds that picture in use.
      pageImage = TResManager::Get<TResTexture>(image);
      TResManager::Instance().PurgeUnused();
      material->textures[0].texture = pageImage;
      material->parameters[0].value[3] = 1.0f;
    }
  }

  // The face must be known before the title is drawn, because DrawTitle looks up the speaker's
  // name with it.
  face = ReadFace(page, DialogName());
  DrawTitle();
  const char* text = page.GetString("text", "");
  DrawMessage(text != nullptr ? text : "");

  // Every glyph starts hidden; typing gives each its colour back. The font
  // emits a text's glyphs last character first, so reading order runs from
  // the last quad to the first.
  const int32 quads = messageQuads.GetUsedEntries() > 0 ? messageQuads.GetEntry(0).vertexCount / 4 : 0;
  glyphCount = std::min(quads, kMaxGlyphs);
  messageQuads.Lock();
  const TQuadBatchEntry& entry = messageQuads.GetEntry(0);
  for (int32 k = 0; k < glyphCount; ++k) {
    const int32 quad = glyphCount - 1 - k;
    // The first of a quad's four vertices stands for the whole glyph. Its colour has to be saved
    // before the next line clears it. With 5 glyphs, k = 0 is quad 4, whose first vertex is 16.
    glyphColors[k] = entry.vertices != nullptr ? entry.vertices[4 * quad].color : 0xffffffffu;
    messageQuads.SetQuadColour(0, quad, 0);
  }
  messageQuads.Unlock();

  mouthOpen = false;
  UpdateFace();
  return true;
}

void TDialogBox::DrawTitle() {
  titleQuads.Begin();
  if (titleFont) {
    const int32 entry = titleQuads.AddEntry(titleFont->GetMaterial());
    TTextBox box;
    box.scale = kTitleScale;
    box.bounded = 0;
    box.alignX = TTextBox::ALIGN_LEFT;
    box.alignY = TTextBox::ALIGN_CENTRE_Y;
    TMatrix shadow = g_identityMatrix;
    // The dark copy goes in first, shifted 2 units left and down, so that the grey name added
    // after it lies on top.
    shadow.SetRow(3, TVec3{-2.0f, -2.0f, 0.0f});
    titleQuads.SetMatrix(shadow);
    titleFont->DrawText(kSpeakers[face], box, entry, titleQuads, 0xff202030u);
    titleQuads.SetMatrix(g_identityMatrix);
    titleFont->DrawText(kSpeakers[face], box, entry, titleQuads, 0xff808080u);
  }
  titleQuads.End();
}

void TDialogBox::DrawMessage(const char* text) {
  messageQuads.Begin();
  if (messageFont) {
    const int32 entry = messageQuads.AddEntry(messageFont->GetMaterial());
    TTextBox box;
    box.scale = kMessageScale;
    box.bounded = 1;
    box.minX = 0.0f;
    // The box hangs below the spot: its top edge is at 0 and its bottom edge at -500.
    box.minY = -kMessageHeight;
    box.maxX = kMessageWidth;
    box.maxY = 0.0f;
    box.alignX = TTextBox::ALIGN_LEFT;
    box.alignY = TTextBox::ALIGN_TOP;
    messageFont->DrawText(text, box, entry, messageQuads, 0xffffffffu);
  }
  messageQuads.End();
}

// Clamps the range to the glyphs of the page, so callers may pass a count past the end. Showing a
// glyph twice is harmless, since the saved colour is simply written again.
void TDialogBox::Reveal(int32 from, int32 to) {
  const int32 end = std::min(to, glyphCount);
  if (from >= end) {
    return;
  }
  messageQuads.Lock();
  for (int32 k = std::max(from, 0); k < end; ++k) {
    messageQuads.SetQuadColour(0, glyphCount - 1 - k, glyphColors[k]);
  }
  messageQuads.Unlock();
}

// Takes k in reading order and mirrors it as Reveal does. An index out of range gives 0, the same
// as a hidden glyph.
uint32 TDialogBox::GlyphColorShown(int32 k) const {
  if (k < 0 || k >= glyphCount || messageQuads.GetUsedEntries() == 0) {
    return 0;
  }
  // Buffers keep their bytes on the CPU; locking for a read leaves them as
  // they are.
  TQuadBatch& quads = const_cast<TQuadBatch&>(messageQuads);
  quads.Lock();
  const TQuadBatchEntry& entry = quads.GetEntry(0);
  const uint32 color = entry.vertices != nullptr ? entry.vertices[4 * (glyphCount - 1 - k)].color : 0;
  quads.Unlock();
  return color;
}

void TDialogBox::UpdateFace() {
  TDynamicMesh* mesh = scene.FindMesh("Face");
  if (mesh == nullptr) {
    return;
  }
  TMaterial* material = MeshMaterial(mesh);
  if (material == nullptr || material->parameterCount < 1) {
    g_assertFailed = 1;
    return;
  }
  // Columns run open eyes, open eyes with open mouth, closed eyes, closed eyes with open mouth.
  // Face 2 with closed eyes and open mouth is column 3, so the offset is (0.75, 0.5).
  const int32 column = (eyesOpen ? 0 : 2) + (mouthOpen ? 1 : 0);
  SetParameter(*material, float(column) * 0.25f, float(face) * 0.25f, 0.0f, 0.0f);
}

void TDialogBox::Update(float step, bool covered) {
  dt = step;
  m_covered = covered;
  // A dialog shown under another box would be read by nobody (and would
  // take the clicks meant for that box): it waits until the box has gone.
  if (covered && machine.PendingState() == &stateOpening) {
    return;
  }
  machine.SwitchToPending();
  if (TState* current = machine.CurrentState()) {
    current->Update();
  }
  if (!IsOpen()) {
    return;
  }
  // Coming after the state's own update, cancel overrides whatever state that update asked for.
  // Closing is left out because asking for it again would replace its request for Off.
  if (TakesPress(kCancelAction) && machine.CurrentState() != &stateClosing) {
    CloseOnPress(kCancelAction);
  }
  blinkTime -= dt;
  if (blinkTime < 0.0f) {
    // The time is chosen before the flag flips, so open eyes pick the short closed time. A random
    // value of 0.5 gives 0.175 s closed or 5.5 s open.
    blinkTime = eyesOpen ? 0.1f + 0.15f * Random01() : 3.0f + 5.0f * Random01();
    eyesOpen = !eyesOpen;
    UpdateFace();
  }
  scene.Update(g_identityMatrix);
}

void TDialogBox::Render() {
  if (!RenderScene(IsOpen())) {
    return;
  }
  DrawAtSpot(titleQuads, "TitleSpot");
  DrawAtSpot(messageQuads, "MessageSpot");
}

// --- states ---------------------------------------------------------------

void TDialogBox::TState_Opening::Enter() {
  TDialogBox& box = *Owner();
  box.pageIndex = -1;
  box.blinkTime = 3.0f + 5.0f * Random01();
  // Set before NextPage, which draws the face with it.
  box.eyesOpen = true;
  t = 0.0f;
  box.NextPage();
  box.SetFrame(10.0f);
  box.scene.Update(g_identityMatrix);
  box.openSound.Play(1.0f);
}

void TDialogBox::TState_Opening::Update() {
  TDialogBox& box = *Owner();
  // A dialog without pages is already closing; nothing here may call it
  // back.
  if (box.machine.PendingState() == &box.stateClosing) {
    return;
  }
  // The box opens in a quarter of a second, slowly at first: t = 0.5 gives frame 15 and t = 1
  // would give 30.
  box.SetFrame(10.0f + 20.0f * t * t);
  t += 4.0f * box.dt;
  // Accept during the opening shows the whole page and skips Talking, so no speech sound plays.
  if (box.TakesPress(kAcceptAction)) {
    box.Reveal(0, box.glyphCount);
    box.machine.SetPendingState(&box.stateIdle);
  } else if (t >= 1.0f) {
    box.machine.SetPendingState(&box.stateTalking);
  }
}

void TDialogBox::TState_Opening::Exit() { Owner()->SetFrame(0.0f); }

void TDialogBox::TState_Talking::Enter() {
  TDialogBox& box = *Owner();
  mouthMin = 0.05f;
  mouthMax = 0.3f;
  rate = 40.0f;
  revealed = 0.0f;
  box.mouthTime = 0.05f + 0.25f * Random01();
  box.mouthOpen = true;
  box.UpdateFace();
  box.speechSounds[kSpeechSounds[box.face]].Play(1.0f);
}

void TDialogBox::TState_Talking::Update() {
  TDialogBox& box = *Owner();
  box.mouthTime -= box.dt;
  if (box.mouthTime < 0.0f) {
    box.mouthTime = mouthMin + Random01() * (mouthMax - mouthMin);
    box.mouthOpen = !box.mouthOpen;
    box.UpdateFace();
  }
  // Only whole glyphs are shown, and the fraction carries over between frames. At 40 glyphs a
  // second, a step of 0.025 s adds exactly one.
  const int32 old = int32(revealed);
  revealed += box.dt * rate;
  int32 now = int32(revealed);
  if (box.TakesPress(kAcceptAction)) {
    if (box.modal) {
      now = box.glyphCount;
    } else {
      // The turned page is typed within this same state, without another Enter, so the count
      // restarts here. The return below matters because old and now still count glyphs of the page
      // before.
      if (box.NextPage()) {
        box.pageSound.Play(1.0f);
        revealed = 0.0f;
      } else {
        box.CloseOnPress(kAcceptAction);
      }
      return;
    }
  }
  box.Reveal(old, now);
  // A page without text has no glyphs and passes on to Idle in its first update.
  if (now >= box.glyphCount) {
    box.machine.SetPendingState(&box.stateIdle);
  }
}

void TDialogBox::TState_Talking::Exit() {
  TDialogBox& box = *Owner();
  // A page turned while talking may have changed the face: stop both.
  platform::AudioChannelStop(box.speechSounds[0].handle);
  platform::AudioChannelStop(box.speechSounds[1].handle);
  box.mouthOpen = false;
  box.UpdateFace();
}

void TDialogBox::TState_Idle::Enter() {
  rate = 2.0f;
  t = 0.0f;
}

void TDialogBox::TState_Idle::Update() {
  TDialogBox& box = *Owner();
  // At rate 2, t counts half seconds, so frames 39 and 40 alternate twice a second and the limit
  // of 10 below means 5 seconds.
  box.SetFrame(float(39 + int32(t) % 2));
  t += box.dt * rate;
  const bool accept = box.TakesPress(kAcceptAction);
  if (accept || (!box.modal && t > 10.0f)) {
    // NextPage must come before the switch, because Talking's Enter picks the speech sound by the
    // new face. When it fails it has already asked for Closing; only a press still has to be used
    // up.
    if (box.NextPage()) {
      box.pageSound.Play(1.0f);
      box.machine.SetPendingState(&box.stateTalking);
    } else if (accept) {
      box.CloseOnPress(kAcceptAction);
    }
  }
}

void TDialogBox::TState_Idle::Exit() { Owner()->SetFrame(0.0f); }

void TDialogBox::TState_Closing::Enter() { Owner()->SetFrame(0.0f); }

void TDialogBox::TState_Closing::Update() {
  TDialogBox& box = *Owner();
  // Logged so that a run of the game can be followed in "Log.txt".
  LogLine(TString::Formatted("Dialog \"%s\" closed", box.DialogName()));
  // Off takes over at the start of the next update, so the box still counts as open, and is drawn,
  // for the rest of this frame.
  box.machine.SetPendingState(&box.stateOff);
}

void TDialogBox::TState_Closing::Exit() { Owner()->SetFrame(0.0f); }
