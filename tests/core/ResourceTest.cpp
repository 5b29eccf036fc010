/*
 * Drives the resource manager with small fake kinds whose files are written to a scratch data
 * folder. A Get call looks the name up in the cache, and on a miss the creator registered for the
 * type makes an object, whose Load reads the file after any version word. Static counters of live
 * objects and loads show from outside whether a request hit the cache and when an object died. The
 * manager is one instance for the whole process, so the fixture flushes it after each test and
 * then requires that no fake is left alive. The tests at the end cover creator order, name
 * comparison and the counted pointer on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/RefCount.h"
#include "core/Resource.h"
#include "core/Xml.h"

namespace {

using testfiles::Bytes;
using testfiles::ErrorBoxes;
using testfiles::LengthPrefixed;
using testfiles::ScratchFolder;

// A resource kind of the tests: files of version 4 holding an int32 and a string.
class TResFake : public TResBase {
 public:
  // The live count goes up here and down in the destructor, so a test can tell that an object is
  // gone without touching its pointer.
  TResFake() { ++s_live; }
  ~TResFake() override { --s_live; }
  // The version word is already consumed when this runs: FakeFile writes version, value and text,
  // and only the last two are read here.
  void Load(TFileReader& reader) override {
    ++s_loads;
    reader.ReadValue(value);
    reader.ReadString(text);
  }
  // Counted per object, unlike the loads, because the flush test reads it from one resource that
  // outlives the flush.
  void Unload() override { ++unloads; }
  // Lost and reset events of all objects go into one shared list, which makes the order between
  // different resources visible.
  void OnDeviceLost() override { s_events.push_back("lost " + std::string(GetName().CStr())); }
  void OnDeviceReset() override { s_events.push_back("reset " + std::string(GetName().CStr())); }

  int32 value = 0;
  TString text;
  int32 unloads = 0;

  static int s_live;
  static int s_loads;
  static std::vector<std::string> s_events;
};
int TResFake::s_live = 0;
int TResFake::s_loads = 0;
std::vector<std::string> TResFake::s_events;

// A kind without version word that holds another resource, named in its file,
// the way a scene holds its textures.
class TResHolder : public TResBase {
 public:
  TResHolder() { ++s_live; }
  ~TResHolder() override { --s_live; }
  void Load(TFileReader& reader) override {
    TString name;
    reader.ReadString(name);
    // The name is resolved against the folder of the file being loaded: "page.fak" inside
    // Levels/page.hld becomes "Levels/page.fak". This Get runs within the Get for the holder, so
    // the manager must cope with a new entry being added in the middle of a load.
    held = TResManager::Get<TResFake>(GetRelativePath(name));
  }
  void Unload() override {}

  TRefPtr<TResFake> held;
  static int s_live;
};
int TResHolder::s_live = 0;

// A kind nobody registers.
class TResOrphan : public TResBase {
 public:
  void Load(TFileReader&) override {}
  void Unload() override {}
};

// Kinds standing in for those the other subsystems register.
class TResSceneLike : public TResOrphan {};
class TResTextureLike : public TResOrphan {};

// Creators stay registered for the life of the process and a second registration of a kind raises
// an assert. The static flag lets every test call this, in whatever order the tests run. Version 0
// marks a kind whose files have no version word.
void RegisterTestKinds() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    TResManager::Instance().RegisterCreator<TResFake>(4, "Fake");
    TResManager::Instance().RegisterCreator<TResHolder>(0, "Holder");
  }
}

// Builds the file image that TResFake reads. Passing a version other than the registered 4
// produces a mismatch.
std::string FakeFile(int32 version, int32 value, const std::string& text) {
  return Bytes(version) + Bytes(value) + LengthPrefixed(text);
}

class Resources : public ::testing::Test {
 protected:
  // s_live is not reset with the others: TearDown demands that it is back at 0, and a reset would
  // hide a leaked object.
  void SetUp() override {
    RegisterTestKinds();
    SetDataFolder(m_scratch.Path("Data/").c_str());
    TResFake::s_loads = 0;
    TResFake::s_events.clear();
    g_assertFailed = 0;
  }
  void TearDown() override {
    // The hook goes first. It may capture locals of the test body by reference, and those are
    // destroyed by now, while the Flush on the next line would still call it.
    TResManager::Instance().SetPreFlushHook(nullptr);
    TResManager::Instance().Flush();
    SetDataFolder("");
    EXPECT_EQ(TResFake::s_live, 0);
    EXPECT_EQ(TResHolder::s_live, 0);
    g_assertFailed = 0;
  }
  // The path as the error messages quote it, with the data folder in front of the resource name.
  std::string DataPath(const std::string& name) const { return std::string(GetDataFolder().CStr()) + name; }

  ScratchFolder m_scratch;
  ErrorBoxes m_boxes;
};

TEST_F(Resources, LoadsOnceUnderNamesThatDifferInCaseAndSlashes) {
  m_scratch.Write("Data/Textures/a.fak", FakeFile(4, 7, "wall"));
  TRefPtr<TResFake> first = TResManager::Get<TResFake>("Textures\\a.fak");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(first->text, "wall");
  // The entry keeps the spelling of the first request; later spellings find it but do not rename
  // it.
  EXPECT_EQ(first->GetName(), "Textures\\a.fak");
  // While a resource is cached its lifetime belongs to the manager, so a reference count of 0 must
  // not delete it.
  EXPECT_FALSE(first->IsAutoDelete());

  TRefPtr<TResFake> second = TResManager::Get<TResFake>("textures/A.FAK");
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(TResFake::s_loads, 1);
  // One reference for each of the two pointers here; the cache entry itself is not counted.
  EXPECT_EQ(first->GetRefCount(), 2);
  ASSERT_EQ(TResManager::Instance().GetEntryCount(), 1);
  EXPECT_EQ(TResManager::Instance().GetEntryName(0), "Textures\\a.fak");
  EXPECT_TRUE(m_boxes.Messages().empty());
}

TEST_F(Resources, VersionMismatchIsReportedAndLoadingGoesOn) {
  m_scratch.Write("Data/old.fak", FakeFile(3, 11, "old"));
  TRefPtr<TResFake> fake = TResManager::Get<TResFake>("old.fak");
  ASSERT_EQ(m_boxes.Messages().size(), 1u);
  EXPECT_EQ(m_boxes.Messages()[0],
            "Incorrect resource version. Expected 4, but found 3 instead.\n  \"" + DataPath("old.fak") + "\"");
  ASSERT_TRUE(fake);
  EXPECT_EQ(fake->value, 11);
  EXPECT_EQ(fake->text, "old");
}

TEST_F(Resources, EachFailedLoadIsReportedOnceInOneBox) {
  // A missing font asked for by every screen, a kind nobody registered: one
  // box each, however often and under whichever form of the name.
  // Every file of that kind fails for the one reason: one box for them all.
  testfiles::ScratchLog log;
  m_scratch.Write("Data/orphan.bin", Bytes(int32(1)));
  m_scratch.Write("Data/orphan2.bin", Bytes(int32(1)));
  // The two spellings take turns, so eight rounds leave a single box only if failures are
  // remembered under the same name comparison as loaded entries.
  for (int32 i = 0; i < 8; ++i) {
    EXPECT_FALSE(TResManager::Get<TResFake>(i % 2 == 0 ? "fonts/missing.fak" : "FONTS\\Missing.fak"));
    EXPECT_FALSE(TResManager::Get<TResOrphan>("orphan.bin"));
    EXPECT_FALSE(TResManager::Get<TResOrphan>("orphan2.bin"));
  }
  // The log has a line for each failing name, but only once over the eight rounds, while the box
  // below appears once for the whole kind and names the first file, orphan.bin.
  EXPECT_EQ(log.Count("No resource creator found: \"" + DataPath("orphan2.bin") + "\""), 1);
  EXPECT_EQ(m_boxes.Messages(),
            (std::vector<std::string>{"File not found\n  \"" + DataPath("fonts/missing.fak") + "\"",
                                      "No resource creator found\n  \"" + DataPath("orphan.bin") + "\""}));
  EXPECT_EQ(TResManager::Instance().GetEntryCount(), 0);

  // Other names still load, and the flush forgets the failures: a file put
  // in place since is found.
  m_scratch.Write("Data/fonts/present.fak", FakeFile(4, 5, ""));
  EXPECT_TRUE(TResManager::Get<TResFake>("fonts/present.fak"));
  m_scratch.Write("Data/fonts/missing.fak", FakeFile(4, 6, ""));
  // The file exists by now, yet the remembered failure answers first. Only the Flush below makes
  // the manager look at the disk again.
  EXPECT_FALSE(TResManager::Get<TResFake>("fonts/missing.fak"));
  TResManager::Instance().Flush();
  TRefPtr<TResFake> found = TResManager::Get<TResFake>("fonts/missing.fak");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value, 6);
  // Still the two boxes from the loop: neither the repeated failure nor the later success added
  // one.
  EXPECT_EQ(m_boxes.Messages().size(), 2u);
}

TEST_F(Resources, KindWithoutCreatorIsReported) {
  m_scratch.Write("Data/orphan.bin", Bytes(int32(1)));
  EXPECT_FALSE(TResManager::Get<TResOrphan>("orphan.bin"));
  ASSERT_EQ(m_boxes.Messages().size(), 1u);
  EXPECT_EQ(m_boxes.Messages()[0], "No resource creator found\n  \"" + DataPath("orphan.bin") + "\"");
}

TEST_F(Resources, NameLoadedAsAnotherKindIsNotHandedOut) {
  m_scratch.Write("Data/both.fak", FakeFile(4, 1, ""));
  TRefPtr<TResFake> fake = TResManager::Get<TResFake>("both.fak");
  ASSERT_TRUE(fake);
  // The cached object is a TResFake, so handing it out as a TResHolder would give a pointer of the
  // wrong type. The request comes back empty, and the entry stays usable for its own kind.
  EXPECT_FALSE(TResManager::Get<TResHolder>("BOTH.fak"));
  EXPECT_EQ(TResManager::Get<TResFake>("BOTH.fak").Get(), fake.Get());
}

TEST_F(Resources, UnusedResourceStaysCachedUntilPurged) {
  m_scratch.Write("Data/a.fak", FakeFile(4, 1, "a"));
  // The temporary pointer dies at the end of this statement and the count falls to 0. The raw
  // pointer stays valid because the cache keeps the object, but only until the purge below that
  // returns 1.
  TResFake* raw = TResManager::Get<TResFake>("a.fak").Get();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->GetRefCount(), 0);
  EXPECT_EQ(TResFake::s_live, 1);
  EXPECT_EQ(TResManager::Get<TResFake>("a.fak").Get(), raw);
  EXPECT_EQ(TResFake::s_loads, 1);

  TRefPtr<TResFake> held = TResManager::Get<TResFake>("a.fak");
  EXPECT_EQ(TResManager::Instance().PurgeUnused(), 0);
  held.Release();
  EXPECT_EQ(TResManager::Instance().PurgeUnused(), 1);
  EXPECT_EQ(TResFake::s_live, 0);
  EXPECT_EQ(TResManager::Instance().GetEntryCount(), 0);
  // The next request loads it afresh.
  EXPECT_TRUE(TResManager::Get<TResFake>("a.fak"));
  EXPECT_EQ(TResFake::s_loads, 2);
}

TEST_F(Resources, PurgeFreesAChainOneLevelPerCall) {
  m_scratch.Write("Data/Levels/page.hld", LengthPrefixed("page.fak"));
  m_scratch.Write("Data/Levels/page.fak", FakeFile(4, 2, "texture"));
  m_scratch.Write("Data/other.fak", FakeFile(4, 3, "kept"));
  TRefPtr<TResFake> kept = TResManager::Get<TResFake>("other.fak");
  {
    // Leaving this block drops the last reference to the holder, but the holder itself still has
    // one on page.fak.
    TRefPtr<TResHolder> holder = TResManager::Get<TResHolder>("Levels/page.hld");
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->held);
    EXPECT_EQ(holder->held->GetName(), "Levels/page.fak");
    EXPECT_EQ(holder->held->value, 2);
  }
  EXPECT_EQ(TResManager::Instance().GetEntryCount(), 3);
  // The holder is the only entry with count 0 at this point. Deleting it releases page.fak, which
  // therefore becomes free only for the next call. Two fakes are alive in between, page.fak and
  // other.fak, and one after the second pass.
  EXPECT_EQ(TResManager::Instance().PurgeUnused(), 1);
  EXPECT_EQ(TResHolder::s_live, 0);
  EXPECT_EQ(TResFake::s_live, 2) << "the texture was still held during the first pass";
  EXPECT_EQ(TResManager::Instance().PurgeUnused(), 1);
  EXPECT_EQ(TResFake::s_live, 1);
  ASSERT_EQ(TResManager::Instance().GetEntryCount(), 1);
  EXPECT_EQ(TResManager::Instance().GetEntryResource(0), kept.Get());
}

TEST_F(Resources, FlushReportsAResourceStillHeldAndLeavesItAlive) {
  m_scratch.Write("Data/held.fak", FakeFile(4, 5, "held"));
  m_scratch.Write("Data/renderer.fak", FakeFile(4, 6, "default"));
  m_scratch.Write("Data/chain.hld", LengthPrefixed("chained.fak"));
  m_scratch.Write("Data/chained.fak", FakeFile(4, 7, ""));
  TRefPtr<TResFake> held = TResManager::Get<TResFake>("held.fak");
  TRefPtr<TResFake> rendererDefault = TResManager::Get<TResFake>("renderer.fak");
  // The result is dropped at once, which leaves a holder with count 0 and a chained fake that only
  // the holder refers to.
  TResManager::Get<TResHolder>("chain.hld");
  // Runs inside Flush before references are checked, so renderer.fak is free by then and does not
  // show up in the report.
  TResManager::Instance().SetPreFlushHook([&] { rendererDefault.Release(); });

  TResManager::Instance().Flush();
  EXPECT_EQ(m_boxes.Messages(), std::vector<std::string>{"Resource still being referenced: \"held.fak\""});
  EXPECT_EQ(TResManager::Instance().GetEntryCount(), 0);
  // Everything unreferenced went, however deep the chain.
  EXPECT_EQ(TResHolder::s_live, 0);
  EXPECT_EQ(TResFake::s_live, 1);
  // The holder can still use what it holds; its last release deletes it.
  EXPECT_EQ(held->value, 5);
  // Flush unloads a resource even while it is referenced; the test leaves open how many times.
  EXPECT_GE(held->unloads, 1);
  // The manager has forgotten the entry, so nobody else would delete the object. The flush must
  // have switched it to automatic deletion for this release to bring the live count to 0.
  held.Release();
  EXPECT_EQ(TResFake::s_live, 0);
}

TEST_F(Resources, DeviceEventsFollowLoadOrderThenReverse) {
  m_scratch.Write("Data/1.fak", FakeFile(4, 1, ""));
  m_scratch.Write("Data/2.fak", FakeFile(4, 2, ""));
  // Neither result is kept, so this also shows that cached resources without any reference receive
  // the device events.
  TResManager::Get<TResFake>("1.fak");
  TResManager::Get<TResFake>("2.fak");
  TResManager::Instance().NotifyDeviceLost();
  TResManager::Instance().NotifyDeviceReset();
  EXPECT_EQ(TResFake::s_events, (std::vector<std::string>{"lost 1.fak", "lost 2.fak", "reset 2.fak", "reset 1.fak"}));
}

TEST_F(Resources, XmlResourceReloadsItsFile) {
  m_scratch.Write("Data/menus.xml", "<menus title=\"first\"/>");
  TRefPtr<TResXml> xml = TResManager::Get<TResXml>("menus.xml");
  ASSERT_TRUE(xml);
  EXPECT_STREQ(xml->GetRoot().GetString("title"), "first");
  // The title moves from an attribute to a child element, and GetString has to find it in both
  // forms.
  m_scratch.Write("Data/menus.xml", "<menus><title>second</title></menus>");
  xml->Reload();
  EXPECT_STREQ(xml->GetRoot().GetString("title"), "second");
  // Reload works in place: the cache still returns the same object, so pointers held elsewhere see
  // the new content.
  EXPECT_EQ(TResManager::Get<TResXml>("MENUS.XML").Get(), xml.Get());
}

TEST_F(Resources, FolderIsMissingAndDotDotIsRefused) {
  // An empty name (a task without "level", say) is the data folder itself.
  m_scratch.Write("Data/sub/a.fak", FakeFile(4, 1, ""));
  // A valid file that really exists outside Data/. If the climb were not refused, it would load
  // and the count of loads below would not be 0.
  m_scratch.Write("secret.fak", FakeFile(4, 2, ""));
  testfiles::ScratchLog log;
  for (const char* folder : {"", "sub", "sub/"}) {
    m_boxes.Clear();
    EXPECT_FALSE(TResManager::Get<TResXml>(folder)) << folder;
    EXPECT_EQ(m_boxes.Messages(), std::vector<std::string>{"File not found\n  \"" + DataPath(folder) + "\""}) << folder;
  }
  m_boxes.Clear();
  // In the second and third names "sub" and the first ".." cancel out, and the next ".." leaves
  // the data folder. Both separators are covered, as is a bare "..".
  for (const char* climbing : {"../secret.fak", "sub/../../secret.fak", "sub\\..\\..\\secret.fak", ".."}) {
    EXPECT_FALSE(TResManager::Get<TResFake>(climbing)) << climbing;
  }
  EXPECT_EQ(log.Count("may not climb out of the data folder"), 4);
  EXPECT_TRUE(m_boxes.Messages().empty());
  EXPECT_EQ(TResFake::s_loads, 0);
  // Dots inside a name are no climb.
  m_scratch.Write("Data/sub/..a.fak", FakeFile(4, 3, ""));
  EXPECT_TRUE(TResManager::Get<TResFake>("sub/..a.fak"));
}

TEST(ResourceCreators, KeptInTheFixedKindOrder) {
  RegisterTestKinds();
  TResManager& manager = TResManager::Instance();
  EXPECT_TRUE(manager.RegisterCreator<TResTextureLike>(0, "Texture"));
  EXPECT_TRUE(manager.RegisterCreator<TResSceneLike>(4, "Scene"));
  g_assertFailed = 0;
  // Registering a kind twice returns false and fails exactly one assert. The counter is cleared
  // before, to count only this one, and after, so that the expected failure does not carry over.
  EXPECT_FALSE(manager.RegisterCreator<TResSceneLike>(4, "Scene"));
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  std::vector<std::string> kinds;
  for (int32 i = 0; i < manager.GetCreatorCount(); ++i) {
    kinds.push_back(manager.GetCreator(i)->GetKindName());
  }
  // Texture was registered before Scene here, and Fake and Holder before both, so the list cannot
  // be in plain order of registration. The test kinds come after the fixed ones.
  EXPECT_EQ(kinds, (std::vector<std::string>{"Scene", "Texture", "Xml", "Fake", "Holder"}));
  EXPECT_EQ(manager.GetCreator(0)->GetVersion(), 4);
}

struct NameCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(ResourceNames, CompareTable) {
  // Slashes compare as backslashes, and '\\' (92) is below '_' (95). The "[" row pins the
  // direction of folding: '[' (91) sorts before 'a' (97), but folding to upper case would compare
  // it with 'A' (65) and turn the sign.
  const NameCase cases[] = {
      {"Textures/A.DDS", "textures\\a.dds", 0},
      {"a", "a", 0},
      {"", "", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"ab", "a", 1},
      {"a/b", "a_b", '\\' < '_' ? -1 : 1},
      {"[", "a", '[' < 'a' ? -1 : 1},  // only A-Z are folded
  };
  for (const NameCase& c : cases) {
    const int32 result = CompareResourceNames(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign matters and not its size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Reports its own destruction through a counter that it does not own and that must outlive it.
class TCounted : public TRefTarget {
 public:
  explicit TCounted(int* deletions) : m_deletions(deletions) {}
  ~TCounted() override { ++*m_deletions; }

 private:
  int* m_deletions;
};

TEST(RefPtr, LastReleaseDeletesOnlyAutoDeleteObjects) {
  int deletions = 0;
  {
    TRefPtr<TCounted> a(new TCounted(&deletions));
    TRefPtr<TCounted> b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    TRefPtr<TCounted>& same = a;
    a = same;  // assigning the pointer to itself
    b.Release();
    // The count is 1 here. Releasing the old pointer before taking the new one would reach 0 and
    // delete the object that is being assigned.
    a = a.Get();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(a->GetRefCount(), 1);
  }
  EXPECT_EQ(deletions, 1);

  TCounted* kept = new TCounted(&deletions);
  // Automatic deletion is on by default, as the first half relies on. With it off, the count still
  // falls to 0, but the object stays and the test has to delete it.
  kept->SetAutoDelete(false);
  { TRefPtr<TCounted> c(kept); }
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(kept->GetRefCount(), 0);
  delete kept;
  EXPECT_EQ(deletions, 2);
}

TEST(RefPtr, ReassignmentMovesTheReference) {
  // Declared before the pointers and so destroyed after them: the second object dies at the end of
  // the test and still writes to this counter.
  int deletions = 0;
  TRefPtr<TCounted> p(new TCounted(&deletions));
  TCounted* second = new TCounted(&deletions);
  // The first object loses its only reference and is deleted at once, while the second goes from
  // no reference to one.
  p = second;
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(second->GetRefCount(), 1);
  // A move hands the reference over, so the count stays at 1 and the source is left empty. The
  // conversion to the base type below is a copy and adds one.
  TRefPtr<TCounted> moved = std::move(p);
  EXPECT_FALSE(p);
  EXPECT_EQ(second->GetRefCount(), 1);
  TRefPtr<TRefTarget> base = moved;
  EXPECT_EQ(second->GetRefCount(), 2);
}

}  // namespace
