#include "platform/CameraHandFed.h"

namespace platform {

TCameraResult THandFedCameraKit::Init() {
  m_initialized = true;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Uninit() {
  Disconnect();
  m_initialized = false;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::GetDeviceCount(int32_t* count) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (count == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  *count = 1;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::GetDeviceName(int32_t index, std::string* name) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (index != 0) {
    return TCameraResult::InvalidDeviceIndex;
  }
  if (name == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  *name = "hand-fed frames";
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Connect(int32_t index) {
  if (!m_initialized) {
    return TCameraResult::NotInitialized;
  }
  if (index != 0) {
    return TCameraResult::InvalidDeviceIndex;
  }
  m_connected = true;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Disconnect() {
  Stop();
  m_connected = false;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::GetModeCount(int32_t* count) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  if (count == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  *count = 1;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::GetMode(int32_t index, TCameraMode* mode) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  if (index != 0) {
    return TCameraResult::InvalidMode;
  }
  if (mode == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  *mode = TCameraMode{kWidth, kHeight, TCameraFormat::Rgb24};
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::SetMode(int32_t index) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  return index == 0 ? TCameraResult::Ok : TCameraResult::InvalidMode;
}

TCameraResult THandFedCameraKit::StartCapture(TCameraImageType type, TCameraCallback callback, void* user) {
  if (!m_connected) {
    return TCameraResult::NotConnected;
  }
  if (type != TCameraImageType::Rgb24 || callback == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  if (m_callback != nullptr) {
    return TCameraResult::StillCapturing;
  }
  m_callback = callback;
  m_user = user;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Stop() {
  m_callback = nullptr;
  m_user = nullptr;
  return TCameraResult::Ok;
}

bool THandFedCameraKit::Deliver(const uint8_t* pixels) {
  if (m_callback == nullptr || pixels == nullptr) {
    return false;
  }
  TCameraFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.pixels = pixels;
  if (!m_callback(TCameraResult::Ok, &frame, m_user)) {
    Stop();
  }
  return true;
}

}  // namespace platform
