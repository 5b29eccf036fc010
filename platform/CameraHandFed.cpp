/*
 * Offers one fixed device with one fixed mode, and passes on pictures the owner supplies through
 * Deliver. The states nest: Init allows Connect, and Connect allows StartCapture, after which each
 * Deliver runs the callback before it returns. Undoing an outer state undoes the inner ones first,
 * Uninit through Disconnect and Disconnect through Stop.
 */
#include "platform/CameraHandFed.h"

namespace platform {

TCameraResult THandFedCameraKit::Init() {
  m_initialized = true;
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Uninit() {
  // Harmless when nothing is connected or capturing, so Uninit may be repeated.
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
  // Connected implies initialized, since Connect demands it and Uninit clears both, so one test is
  // enough.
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
  // Nothing is stored: index 0 is the only mode, and a capture can start without this call.
  return index == 0 ? TCameraResult::Ok : TCameraResult::InvalidMode;
}

TCameraResult THandFedCameraKit::StartCapture(TCameraImageType type, TCameraCallback callback, void* user) {
  const TCameraResult ready = m_delivery.CheckStart(m_connected, type, callback);
  if (ready != TCameraResult::Ok) {
    return ready;
  }
  // No thread: Deliver hands the frames over on the owner's thread.
  m_delivery.Start(callback, user);
  // Start can fail only when creating a thread, so its answer is not needed here.
  return TCameraResult::Ok;
}

TCameraResult THandFedCameraKit::Stop() {
  m_delivery.Stop();
  return TCameraResult::Ok;
}

// The buffer must hold kWidth * kHeight * 3 bytes, as no size is passed to check.
bool THandFedCameraKit::Deliver(const uint8_t* pixels) {
  if (!m_delivery.IsDelivering() || pixels == nullptr) {
    return false;
  }
  if (!m_delivery.SendFrame(kWidth, kHeight, pixels)) {
    // With no thread to join, stopping here cannot wait on itself. The next Deliver then returns
    // false until a new StartCapture.
    Stop();
  }
  // True means the callback received the frame, even if it asked for no more.
  return true;
}

}  // namespace platform
