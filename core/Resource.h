#pragma once
// Resources: everything the game loads by name from the data folder, and the
// one manager that loads, caches, purges and flushes them.
//
// A resource kind is a class derived from TResBase. The subsystem that owns
// the kind registers a creator for it once, before the first request:
//
//   TResManager::Instance().RegisterCreator<TResScene>(4, "Scene");  // files start with version word 4
//   TResManager::Instance().RegisterCreator<TResTexture>(0, "Texture");  // no version word
//
// and anyone loads through the manager:
//
//   TRefPtr<TResScene> scene = TResManager::Get<TResScene>("title.sce");
//   if (!scene) { ... the error box has been shown; go on without it ... }
//
// The core registers its own kind, "Xml" (TResXml), itself.
#include <functional>
#include <new>

#include "core/FileStream.h"
#include "core/NamedArray.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"

// Compares resource names ignoring the case of A-Z and with "/" equal to "\\":
// 0 when they are equal, else the difference of the first differing bytes
// after that mapping.
int32 CompareResourceNames(const char* a, const char* b);

// Identity of a resource class: one distinct address per class.
using TResTypeId = const void*;

template <typename T>
TResTypeId ResTypeIdOf() {
  static const char tag = 0;
  return &tag;
}

// The base of every resource. The contract for a kind:
// - its default constructor makes an empty resource;
// - Load reads from the reader, which stands just after the version word (if
//   the kind has one) and whose file name is the full path; kinds that read
//   their file by other means take that path and ignore the stream;
// - Unload drops what can be reloaded and tolerates being called twice and
//   before Load;
// - the destructor frees everything;
// - OnDeviceLost and OnDeviceReset release and rebuild device objects that a
//   device reset destroys.
class TResBase : public TRefTarget {
 public:
  TResBase() = default;
  ~TResBase() override = default;
  TResBase(const TResBase&) = delete;
  TResBase& operator=(const TResBase&) = delete;

  virtual void Load(TFileReader& reader) = 0;
  virtual void Unload() = 0;
  virtual void OnDeviceLost() {}
  virtual void OnDeviceReset() {}

  // The name the resource was requested under (relative to the data folder).
  const TString& GetName() const { return m_name; }
  void SetName(const TString& name) { m_name = name; }

  // A name relative to this resource's folder: the folder part of its name
  // joined with relative (fonts, scene materials and particle descriptions
  // name their textures this way).
  TString GetRelativePath(const TString& relative) const;

  // Reads the file again: a new reader on the data folder + name, and Load,
  // without a version word and without Unload first. Meant for kinds whose
  // files carry no version word. What a caller kept from the old contents
  // (strings, element handles) is gone afterwards.
  void Reload();

 private:
  friend class TResManager;

  TString m_name;
  TResTypeId m_typeId = nullptr;  // the class it was created as by the manager
};

class TResManager {
 public:
  // Makes resources of one kind.
  class TCreatorBase {
   public:
    TCreatorBase(int32 version, TResTypeId typeId, const char* kindName)
        : m_version(version), m_typeId(typeId), m_kindName(kindName) {}
    virtual ~TCreatorBase() = default;
    // A new, empty resource; null when memory ran out.
    virtual TResBase* Create() const = 0;

    // The version word the kind's files start with; 0 when they have none.
    int32 GetVersion() const { return m_version; }
    TResTypeId GetTypeId() const { return m_typeId; }
    const char* GetKindName() const { return m_kindName; }

   private:
    int32 m_version;
    TResTypeId m_typeId;
    const char* m_kindName;
  };

  template <typename T>
  class TCreator : public TCreatorBase {
   public:
    TCreator(int32 version, const char* kindName) : TCreatorBase(version, ResTypeIdOf<T>(), kindName) {}
    TResBase* Create() const override { return new (std::nothrow) T(); }
  };

  // The manager, made on first use and destroyed at exit.
  static TResManager& Instance();

  // The resource of that name, loading it on first request from the data
  // folder + name. Null when the file is missing, the kind has no creator, or
  // the name is already loaded as another kind; each of these is reported.
  // The first two show an error box at the first request only: the failure
  // is remembered (until Flush), and later requests for that name get null
  // without trying again. A kind without a creator shows its box once for
  // all its files; the log names each.
  template <typename T>
  static TRefPtr<T> Get(const char* name) {
    TResBase* resource = Instance().FindOrLoad(ResTypeIdOf<T>(), name);
    return TRefPtr<T>(static_cast<T*>(resource));
  }
  template <typename T>
  static TRefPtr<T> Get(const TString& name) {
    return Get<T>(name.CStr());
  }

  // Registers the creator of class T under its kind name. Kinds are kept in
  // the fixed order Scene, Font, Image, Texture, Shader, Sound, Particle, Xml
  // whoever registers first; kinds outside that list follow them. A class
  // registers once: a second registration sets the check flag and is ignored.
  template <typename T>
  bool RegisterCreator(int32 version, const char* kindName) {
    if (!Check(FindCreator(ResTypeIdOf<T>()) == nullptr)) {
      return false;
    }
    AddCreator(new TCreator<T>(version, kindName));
    return true;
  }
  int32 GetCreatorCount() const { return m_creators.Count(); }
  const TCreatorBase* GetCreator(int32 index) const { return m_creators[index]; }

  // Deletes the cached resources that nobody references, at most 1000 a call:
  // Unload on each, then destroy it. A resource freed here may release the
  // last reference to another, which goes at the next call; callers therefore
  // purge twice in a row. Returns how many were deleted.
  int32 PurgeUnused();

  // Shut-down: calls the pre-flush hook (the renderer drops its own
  // references), unloads every resource, deletes every one that nobody
  // references (purging until none is left) and empties the list. A resource
  // still referenced then is reported ("Resource still being referenced")
  // and left alive: it is deleted with its last reference. The failed loads
  // are forgotten. The manager can load again afterwards.
  void Flush();

  // Called at the start of Flush.
  void SetPreFlushHook(std::function<void()> hook) { m_preFlushHook = std::move(hook); }

  // OnDeviceLost of every resource in load order, and OnDeviceReset in
  // reverse order (the renderer, around a device reset).
  void NotifyDeviceLost();
  void NotifyDeviceReset();

  // The cache in load order (purges move the last entry into a freed slot).
  int32 GetEntryCount() const { return m_entries.Count(); }
  const TString& GetEntryName(int32 index) const { return m_entries[index].name; }
  TResBase* GetEntryResource(int32 index) const { return m_entries[index].value; }

  // The error box of the loader: message, then the file name on its own line.
  static void ShowError(const char* message, const char* fileName);

 private:
  TResManager();
  ~TResManager();
  TResManager(const TResManager&) = delete;
  TResManager& operator=(const TResManager&) = delete;

  TResBase* FindOrLoad(TResTypeId typeId, const char* name);
  TResBase* Load(TResTypeId typeId, const char* name);
  bool HasFailedBefore(const char* name) const;
  const TCreatorBase* FindCreator(TResTypeId typeId) const;
  void AddCreator(TCreatorBase* creator);

  TNamedArray<TResBase*> m_entries;  // never null; not counted: the manager owns them
  // Names whose load failed and was reported: one error box per missing file,
  // however often it is asked for.
  TArray<TString> m_failedNames;
  // Kinds requested without a creator: one error box for all their files.
  TArray<TResTypeId> m_kindsWithoutCreator;
  TArray<TCreatorBase*> m_creators;
  std::function<void()> m_preFlushHook;
};
