#pragma once
// A camera kit whose frames the owner hands over: one device, one mode of
// 640 x 480 in 24-bit RGB, and frames delivered by Deliver on the caller's
// own thread, at once. The scan harness feeds a picture through the game's
// capture path with it, and tests and benchmarks drive that path frame by
// frame without waiting for a kit thread.
#include <memory>

#include "platform/Camera.h"
#include "platform/CameraDelivery.h"

namespace platform {

class THandFedCameraKit : public TCameraKit {
 public:
  static constexpr int32_t kWidth = 640;
  static constexpr int32_t kHeight = 480;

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

  // Hands one frame of kWidth x kHeight RGB pixels (rows from the top) to
  // the capture callback. False, and nothing delivered, while no capture
  // runs or when the pixels are missing.
  bool Deliver(const uint8_t* pixels);

  bool IsCapturing() const { return m_delivery.IsDelivering(); }

 private:
  bool m_initialized = false;
  bool m_connected = false;
  TCameraDelivery m_delivery;
};

}  // namespace platform
