#include "platform/CameraPictures.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/CameraDelivery.h"
#include "platform/Image.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr auto kFramePeriod = std::chrono::microseconds(1000000 / 30);
// A folder of at most this many pictures stays decoded once each has been
// played; a larger one is decoded as it plays, one picture at a time, so its
// memory is a few frames however many pictures it holds.
constexpr size_t kKeptPictures = 4;
constexpr size_t kNoFile = size_t(-1);

bool IsPictureName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// One picture scaled to the kit's mode, as 640 x 480 RGB rows from the top;
// false when the file cannot be read as a picture.
bool DecodePicture(const std::string& file, std::vector<uint8_t>* rgb) {
  std::vector<uint8_t> words;
  std::string error;
  if (!ReadImageFileScaled(file.c_str(), TGpuFormat::XRGB8, kWidth, kHeight, &words, &error)) {
    return false;
  }
  rgb->resize(static_cast<size_t>(kWidth) * kHeight * 3u);
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
    // XRGB8 words hold blue, green, red, unused in memory.
    (*rgb)[i * 3 + 0] = words[i * 4 + 2];
    (*rgb)[i * 3 + 1] = words[i * 4 + 1];
    (*rgb)[i * 3 + 2] = words[i * 4 + 0];
  }
  return true;
}

class TPictureCameraKit : public TCameraKit {
 public:
  explicit TPictureCameraKit(std::string path) : m_path(std::move(path)) {}
  ~TPictureCameraKit() override { Uninit(); }

  TCameraResult Init() override;
  TCameraResult Uninit() override;
  TCameraResult GetDeviceCount(int32_t* count) override;
  TCameraResult GetDeviceName(int32_t index, std::string* name) override;
  TCameraResult Connect(int32_t index) override;
  TCameraResult Disconnect() override;
  TCameraResult GetModeCount(int32_t* count) override;
  TCameraResult GetMode(int32_t index, TCameraMode* mode) override;
  TCameraResult SetMode(int32_t index) override;
  TCameraResult StartCapture(TCameraImageType type, TCameraCallback callback, void* user) override;
  TCameraResult Stop() override;

  size_t DecodedCount() const {
    return size_t(std::count_if(m_decoded.begin(), m_decoded.end(),
                                [](const TDecoded& decoded) { return decoded.file != kNoFile; }));
  }

 private:
  struct TDecoded {
    size_t file = kNoFile;
    std::vector<uint8_t> rgb;
  };

  TCameraResult CheckDevice(int32_t index) const;
  // The picture of that file, decoded when it is not held already; null when
  // it cannot be read (it may have changed since the folder was listed).
  const std::vector<uint8_t>* PictureOf(size_t file);
  void PlayLoop();

  std::string m_path;
  bool m_initialized = false;
  std::vector<std::string> m_files;
  bool m_connected = false;
  bool m_modeSet = false;
  // One slot per file of a small folder, else one slot for the picture
  // being played. Used by the playing thread while it runs.
  std::vector<TDecoded> m_decoded;

  TCameraDelivery m_delivery;
};

TCameraResult TPictureCameraKit::Init() {
  if (m_initialized) {
    Uninit();
  }
  std::error_code error;
  const fs::path path(m_path);
  if (fs::is_directory(path, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      if (entry.is_regular_file(error) && IsPictureName(entry.path())) {
        m_files.push_back(entry.path().string());
      }
    }
    std::sort(m_files.begin(), m_files.end());
  } else if (fs::exists(path, error)) {
    m_files.push_back(m_path);
  } else {
    return TCameraResult::FileNotFound;
  }
  if (m_files.empty()) {
    return TCameraResult::NoDevices;
  }
  m_initialized = true;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::Uninit() {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (m_connected) {
    Disconnect();
  }
  m_files.clear();
  m_initialized = false;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::CheckDevice(int32_t index) const {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  return index == 0 ? TCameraResult::Ok : TCameraResult::InvalidDeviceIndex;
}

TCameraResult TPictureCameraKit::GetDeviceCount(int32_t* count) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  *count = 1;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::GetDeviceName(int32_t index, std::string* name) {
  const TCameraResult result = CheckDevice(index);
  if (result == TCameraResult::Ok) {
    *name = m_path;
  }
  return result;
}

TCameraResult TPictureCameraKit::Connect(int32_t index) {
  const TCameraResult result = CheckDevice(index);
  if (result != TCameraResult::Ok) {
    return result;
  }
  if (m_connected) {
    Disconnect();
  }
  // The first picture is decoded here, so that a device that cannot play
  // says so at once; the others as they come to be played.
  m_decoded.assign(m_files.size() <= kKeptPictures ? m_files.size() : 1, TDecoded{});
  if (PictureOf(0) == nullptr) {
    m_decoded.clear();
    return TCameraResult::ImageUnreadable;
  }
  m_connected = true;
  m_modeSet = false;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::Disconnect() {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  Stop();
  m_decoded.clear();
  m_connected = false;
  m_modeSet = false;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::GetModeCount(int32_t* count) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  *count = 1;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::GetMode(int32_t index, TCameraMode* mode) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  if (index != 0) {
    return TCameraResult::InvalidMode;
  }
  *mode = {kWidth, kHeight, TCameraFormat::Rgb24};
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::SetMode(int32_t index) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  if (index != 0) {
    return TCameraResult::InvalidMode;
  }
  if (m_delivery.IsDelivering()) {
    return TCameraResult::StillCapturing;
  }
  m_modeSet = true;
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::StartCapture(TCameraImageType type, TCameraCallback callback, void* user) {
  const TCameraResult ready = m_delivery.CheckStart(m_connected, type, callback);
  if (ready != TCameraResult::Ok) {
    return ready;
  }
  if (!m_modeSet) {
    return TCameraResult::FormatNotSupported;
  }
  if (!m_delivery.Start(callback, user, [this] { PlayLoop(); })) {
    return TCameraResult::OutOfThreads;
  }
  return TCameraResult::Ok;
}

TCameraResult TPictureCameraKit::Stop() {
  m_delivery.Stop();
  return TCameraResult::Ok;
}

const std::vector<uint8_t>* TPictureCameraKit::PictureOf(size_t file) {
  TDecoded& slot = m_decoded[m_decoded.size() == m_files.size() ? file : 0];
  if (slot.file != file) {
    std::vector<uint8_t> rgb;
    if (!DecodePicture(m_files[file], &rgb)) {
      return nullptr;
    }
    slot.file = file;
    slot.rgb = std::move(rgb);
  }
  return &slot.rgb;
}

void TPictureCameraKit::PlayLoop() {
  // Frames keep to the clock rather than to the time each one took, so the
  // rate stays 30 a second however long the callback runs.
  auto due = std::chrono::steady_clock::now();
  // Connect decoded the first picture. A later one that can no longer be
  // read leaves the last picture on show for its frame.
  const std::vector<uint8_t>* shown = PictureOf(0);
  for (size_t next = 0;; ++next) {
    if (const std::vector<uint8_t>* picture = PictureOf(next % m_files.size())) {
      shown = picture;
    }
    if (shown == nullptr || !m_delivery.SendFrame(kWidth, kHeight, shown->data())) {
      return;
    }
    due += kFramePeriod;
    if (m_delivery.WaitForStop(due)) {
      return;
    }
  }
}

}  // namespace

std::unique_ptr<TCameraKit> CreatePictureCameraKit(const std::string& path) {
  return std::make_unique<TPictureCameraKit>(path);
}

size_t DecodedPictureCount(const TCameraKit& pictureKit) {
  const auto* kit = dynamic_cast<const TPictureCameraKit*>(&pictureKit);
  return kit != nullptr ? kit->DecodedCount() : 0;
}

}  // namespace platform
