#include "core/Resource.h"

#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Xml.h"

namespace {

char MapNameByte(char c) {
  if (c >= 'A' && c <= 'Z') {
    return char(c - 'A' + 'a');
  }
  if (c == '/') {
    return '\\';
  }
  return c;
}

bool ResourceNamesEqual(const TString& stored, const char* wanted) {
  return CompareResourceNames(stored.CStr(), wanted) == 0;
}

// The order in which the kinds are kept, whichever subsystem registers first.
const char* const kKindOrder[] = {"Scene", "Font", "Image", "Texture", "Shader", "Sound", "Particle", "Xml"};
constexpr int32 kKindOrderCount = int32(sizeof(kKindOrder) / sizeof(kKindOrder[0]));

int32 KindRank(const char* kindName) {
  for (int32 i = 0; i < kKindOrderCount; ++i) {
    if (kindName != nullptr && std::strcmp(kindName, kKindOrder[i]) == 0) {
      return i;
    }
  }
  return kKindOrderCount;
}

constexpr int32 kPurgeLimit = 1000;

// True when a part of the name between separators is "..": such a name could
// reach files outside the data folder.
bool ClimbsOut(const char* name) {
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') {
        return true;
      }
      if (*p == '\0') {
        return false;
      }
      part = p + 1;
    }
  }
}

}  // namespace

int32 CompareResourceNames(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    Check(false);
    return a == b ? 0 : (a == nullptr ? -1 : 1);
  }
  for (;; ++a, ++b) {
    const char ca = MapNameByte(*a);
    const char cb = MapNameByte(*b);
    if (ca != cb) {
      return int32(uint8(ca)) - int32(uint8(cb));
    }
    if (ca == '\0') {
      return 0;
    }
  }
}

TString TResBase::GetRelativePath(const TString& relative) const {
  return PathJoin(GetDirectoryPart(m_name), relative);
}

void TResBase::Reload() {
  TFileReader reader(GetDataFolder() + m_name);
  Load(reader);
}

TResManager& TResManager::Instance() {
  static TResManager manager;
  return manager;
}

TResManager::TResManager() : m_entries(&ResourceNamesEqual) { RegisterCreator<TResXml>(0, "Xml"); }

TResManager::~TResManager() {
  // Flush has deleted the resources by now; whatever is still listed belongs
  // to objects that outlive the manager at exit.
  for (TCreatorBase* creator : m_creators) {
    delete creator;
  }
  m_creators.Clear();
  m_entries.Clear();
}

void TResManager::ShowError(const char* message, const char* fileName) {
  ShowErrorBox(TString::Formatted("%s\n  \"%s\"", message, fileName));
}

const TResManager::TCreatorBase* TResManager::FindCreator(TResTypeId typeId) const {
  for (const TCreatorBase* creator : m_creators) {
    if (creator->GetTypeId() == typeId) {
      return creator;
    }
  }
  return nullptr;
}

void TResManager::AddCreator(TCreatorBase* creator) {
  const int32 rank = KindRank(creator->GetKindName());
  int32 at = m_creators.Count();
  for (int32 i = 0; i < m_creators.Count(); ++i) {
    if (KindRank(m_creators[i]->GetKindName()) > rank) {
      at = i;
      break;
    }
  }
  m_creators.Append(creator);
  for (int32 i = m_creators.Count() - 1; i > at; --i) {
    m_creators[i] = m_creators[i - 1];
  }
  m_creators[at] = creator;
}

TResBase* TResManager::FindOrLoad(TResTypeId typeId, const char* name) {
  if (!Check(name != nullptr)) {
    return nullptr;
  }
  const int32 index = m_entries.Find(name);
  if (index >= 0) {
    TResBase* cached = m_entries[index].value;
    if (cached->m_typeId != typeId) {
      // Handing it out would make the caller treat it as the wrong class.
      g_assertFailed = 1;
      LogPrintf("TResManager::Get: \"%s\" is already loaded as another kind of resource", name);
      return nullptr;
    }
    return cached;
  }
  if (ClimbsOut(name)) {
    LogPrintf("TResManager::Get: \"%s\" is refused: resource names may not climb out of the data folder with \"..\"",
              name);
    return nullptr;
  }
  if (HasFailedBefore(name)) {
    return nullptr;
  }
  TResBase* loaded = Load(typeId, name);
  if (loaded != nullptr) {
    m_entries.Set(TString(name), loaded);
  } else {
    m_failedNames.Append(TString(name));
  }
  return loaded;
}

bool TResManager::HasFailedBefore(const char* name) const {
  for (const TString& failed : m_failedNames) {
    if (CompareResourceNames(failed.CStr(), name) == 0) {
      return true;
    }
  }
  return false;
}

TResBase* TResManager::Load(TResTypeId typeId, const char* name) {
  const TString path = GetDataFolder() + name;
  // The reader opens regular files only: a folder (an empty name) is missing.
  TFileReader reader(path);
  if (!reader.IsOpen()) {
    ShowError("File not found", path.CStr());
    return nullptr;
  }
  const TCreatorBase* creator = FindCreator(typeId);
  if (creator == nullptr) {
    // Every file of a kind nobody registered (a renderer that did not open
    // registers none) fails alike: one box says so, the log names the rest.
    bool reported = false;
    for (const TResTypeId kind : m_kindsWithoutCreator) {
      reported = reported || kind == typeId;
    }
    if (reported) {
      LogPrintf("No resource creator found: \"%s\"", path.CStr());
    } else {
      m_kindsWithoutCreator.Append(typeId);
      ShowError("No resource creator found", path.CStr());
    }
    return nullptr;
  }
  if (creator->GetVersion() != 0) {
    int32 version = 0;
    // A file too short for its version word has been reported by the reader.
    if (reader.ReadValue(version) && version != creator->GetVersion()) {
      const TString message = TString::Formatted("Incorrect resource version. Expected %i, but found %i instead.",
                                                 creator->GetVersion(), version);
      ShowError(message.CStr(), path.CStr());
    }
  }
  TResBase* resource = creator->Create();
  if (resource == nullptr) {
    LogPrintf("TResManager::Load: out of memory for \"%s\"", path.CStr());
    return nullptr;
  }
  resource->SetAutoDelete(false);
  resource->m_typeId = typeId;
  resource->SetName(name);
  resource->Load(reader);
  return resource;
}

int32 TResManager::PurgeUnused() {
  TArray<TResBase*> unused;
  for (const TNamedValue<TResBase*>& entry : m_entries) {
    TResBase* resource = entry.value;
    Check(resource->GetName() == entry.name);
    if (resource->GetRefCount() == 0 && unused.Count() < kPurgeLimit) {
      unused.Append(resource);
    }
  }
  for (TResBase* resource : unused) {
    resource->Unload();
  }
  for (TResBase* resource : unused) {
    for (int32 i = 0; i < m_entries.Count(); ++i) {
      if (m_entries[i].value == resource) {
        m_entries.RemoveIndex(i);
        break;
      }
    }
    // May release the last reference to another resource; that one waits for
    // the next purge.
    delete resource;
  }
  return unused.Count();
}

void TResManager::Flush() {
  if (m_preFlushHook) {
    m_preFlushHook();
  }
  for (const TNamedValue<TResBase*>& entry : m_entries) {
    entry.value->Unload();
  }
  // Each pass frees what the previous one released, down to the last level.
  while (PurgeUnused() > 0) {
  }
  // Whatever is left is held from outside. Deleting it would leave its holder
  // with a dangling pointer, so it is reported and handed over to its
  // references: the last one deletes it.
  for (const TNamedValue<TResBase*>& entry : m_entries) {
    TResBase* resource = entry.value;
    ShowErrorBox(TString::Formatted("Resource still being referenced: \"%s\"", resource->GetName().CStr()));
    g_assertFailed = 1;
    resource->SetAutoDelete(true);
  }
  m_entries.Clear();
  m_failedNames.Clear();
  m_kindsWithoutCreator.Clear();
}

void TResManager::NotifyDeviceLost() {
  for (const TNamedValue<TResBase*>& entry : m_entries) {
    entry.value->OnDeviceLost();
  }
}

void TResManager::NotifyDeviceReset() {
  for (int32 i = m_entries.Count() - 1; i >= 0; --i) {
    m_entries[i].value->OnDeviceReset();
  }
}
