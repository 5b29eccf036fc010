#pragma once
// The fixed names the code compares hashes against: menu items and labels,
// entity events and design kinds. A menu hands back HashName of the picked
// item's id, an entity receives HashName of an event's name, and each design
// kind carries HashName of its upper-case key; callers compare those with the
// constants here.
//
// Every constant is computed by the compiler, so all of them hold their value
// before any code runs, static initialisers included. Each constant is named
// kId_ followed by the name exactly as it is hashed. The identifiers live in
// the core because the capture code (design kinds), the world (entity events)
// and the game flow (menus) all need them.
#include "core/HashName.h"
#include "core/Types.h"

constexpr uint32 kId_Test = HashName("Test");
constexpr uint32 kId_Event_EndLevel = HashName("Event_EndLevel");
constexpr uint32 kId_Event_TouchedByFairy = HashName("Event_TouchedByFairy");
constexpr uint32 kId_MAIN = HashName("MAIN");
constexpr uint32 kId_NEWGAME = HashName("NEWGAME");
constexpr uint32 kId_CONTINUE = HashName("CONTINUE");
constexpr uint32 kId_QUIT = HashName("QUIT");
constexpr uint32 kId_CAPTURELEVEL = HashName("CAPTURELEVEL");
constexpr uint32 kId_TITLE = HashName("TITLE");
constexpr uint32 kId_CONTINUECODE = HashName("CONTINUECODE");
constexpr uint32 kId_RECEIVE = HashName("RECEIVE");
constexpr uint32 kId_SCAN = HashName("SCAN");
constexpr uint32 kId_TRANSMIT = HashName("TRANSMIT");
constexpr uint32 kId_RECAP = HashName("RECAP");
constexpr uint32 kId_HELP = HashName("HELP");
constexpr uint32 kId_EXIT = HashName("EXIT");
constexpr uint32 kId_CAPTUREVOVUDERIR = HashName("CAPTUREVOVUDERIR");
constexpr uint32 kId_BACK = HashName("BACK");
constexpr uint32 kId_VOVUDERIR = HashName("VOVUDERIR");
// Also the hash of every menu element that has no id of its own.
constexpr uint32 kId_UNKNOWN = HashName("UNKNOWN");
constexpr uint32 kId_DESIGNLAB = HashName("DESIGNLAB");
constexpr uint32 kId_JETPACK = HashName("JETPACK");
constexpr uint32 kId_FLOWER = HashName("FLOWER");
constexpr uint32 kId_TREE = HashName("TREE");
constexpr uint32 kId_DRAW = HashName("DRAW");
constexpr uint32 kId_ENTERCODE = HashName("ENTERCODE");
constexpr uint32 kId_PREVPAGE = HashName("PREVPAGE");
constexpr uint32 kId_NEXTPAGE = HashName("NEXTPAGE");
constexpr uint32 kId_CLEAR = HashName("CLEAR");
constexpr uint32 kId_DONE = HashName("DONE");
constexpr uint32 kId_PAGE = HashName("PAGE");
constexpr uint32 kId_ATTACKFAIRY = HashName("ATTACKFAIRY");
constexpr uint32 kId_COLLECTFAIRY = HashName("COLLECTFAIRY");
constexpr uint32 kId_STATUE = HashName("STATUE");
constexpr uint32 kId_PENSIZE0 = HashName("PENSIZE0");
constexpr uint32 kId_PENSIZE1 = HashName("PENSIZE1");
constexpr uint32 kId_PENSIZE2 = HashName("PENSIZE2");
constexpr uint32 kId_ERASERSIZE0 = HashName("ERASERSIZE0");
constexpr uint32 kId_ERASERSIZE1 = HashName("ERASERSIZE1");
constexpr uint32 kId_ERASERSIZE2 = HashName("ERASERSIZE2");
constexpr uint32 kId_SPIN = HashName("SPIN");
// Only offered in kiosk mode.
constexpr uint32 kId_PREVIEW = HashName("PREVIEW");
// Every menu label with this id shows the version text.
constexpr uint32 kId_VERSION = HashName("VERSION");

// The whole list in its fixed order, for code that walks it.
struct THashedId {
  const char* name;
  uint32 id;
};

constexpr int32 kHashedIdCount = 43;

constexpr THashedId kHashedIds[kHashedIdCount] = {
    {"Test", kId_Test},
    {"Event_EndLevel", kId_Event_EndLevel},
    {"Event_TouchedByFairy", kId_Event_TouchedByFairy},
    {"MAIN", kId_MAIN},
    {"NEWGAME", kId_NEWGAME},
    {"CONTINUE", kId_CONTINUE},
    {"QUIT", kId_QUIT},
    {"CAPTURELEVEL", kId_CAPTURELEVEL},
    {"TITLE", kId_TITLE},
    {"CONTINUECODE", kId_CONTINUECODE},
    {"RECEIVE", kId_RECEIVE},
    {"SCAN", kId_SCAN},
    {"TRANSMIT", kId_TRANSMIT},
    {"RECAP", kId_RECAP},
    {"HELP", kId_HELP},
    {"EXIT", kId_EXIT},
    {"CAPTUREVOVUDERIR", kId_CAPTUREVOVUDERIR},
    {"BACK", kId_BACK},
    {"VOVUDERIR", kId_VOVUDERIR},
    {"UNKNOWN", kId_UNKNOWN},
    {"DESIGNLAB", kId_DESIGNLAB},
    {"JETPACK", kId_JETPACK},
    {"FLOWER", kId_FLOWER},
    {"TREE", kId_TREE},
    {"DRAW", kId_DRAW},
    {"ENTERCODE", kId_ENTERCODE},
    {"PREVPAGE", kId_PREVPAGE},
    {"NEXTPAGE", kId_NEXTPAGE},
    {"CLEAR", kId_CLEAR},
    {"DONE", kId_DONE},
    {"PAGE", kId_PAGE},
    {"ATTACKFAIRY", kId_ATTACKFAIRY},
    {"COLLECTFAIRY", kId_COLLECTFAIRY},
    {"STATUE", kId_STATUE},
    {"PENSIZE0", kId_PENSIZE0},
    {"PENSIZE1", kId_PENSIZE1},
    {"PENSIZE2", kId_PENSIZE2},
    {"ERASERSIZE0", kId_ERASERSIZE0},
    {"ERASERSIZE1", kId_ERASERSIZE1},
    {"ERASERSIZE2", kId_ERASERSIZE2},
    {"SPIN", kId_SPIN},
    {"PREVIEW", kId_PREVIEW},
    {"VERSION", kId_VERSION},
};

// The identifier of each design kind, by row of the design-kind table. These
// are the hashes of the upper-case keys, not of the display names: row 4 is
// shown as "Derazedud" but identified by ATTACKFAIRY.
constexpr int32 kDesignKindCount = 7;

constexpr uint32 kDesignKindIds[kDesignKindCount] = {
    kId_VOVUDERIR,   kId_JETPACK,      kId_FLOWER, kId_TREE,
    kId_ATTACKFAIRY, kId_COLLECTFAIRY, kId_STATUE,
};

namespace hashed_ids_detail {

// Two names that hash alike would make a menu item or an event stand for
// another; the list is fixed, so the compiler checks it once.
constexpr bool AllDistinct() {
  for (int32 i = 0; i < kHashedIdCount; ++i) {
    for (int32 j = i + 1; j < kHashedIdCount; ++j) {
      if (kHashedIds[i].id == kHashedIds[j].id) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace hashed_ids_detail

static_assert(hashed_ids_detail::AllDistinct(), "two fixed names hash to the same identifier");
