#include "platform/Printer.h"

#include <cups/cups.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Image.h"

namespace platform {
namespace {

// Long enough for a scheduler on this machine, short enough that a server
// that does not answer is given up quickly.
constexpr int kConnectTimeoutMs = 3000;

http_t* ConnectToServer() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs,
                      nullptr);
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// The pHYs chunk: pixels per metre on both axes.
void AppendResolutionChunk(int32_t dotsPerInch, std::vector<uint8_t>* chunk) {
  const uint32_t perMetre = uint32_t(std::lround(double(dotsPerInch) / 0.0254));
  uint8_t bytes[4 + 4 + 9 + 4];
  PutBigEndian(bytes, 9);
  std::memcpy(bytes + 4, "pHYs", 4);
  PutBigEndian(bytes + 8, perMetre);
  PutBigEndian(bytes + 12, perMetre);
  bytes[16] = 1;  // the unit is the metre
  PutBigEndian(bytes + 17, Crc32(bytes + 4, 4 + 9));
  chunk->insert(chunk->end(), bytes, bytes + sizeof(bytes));
}

}  // namespace

TPrinterList ListPrinters() {
  TPrinterList list;
  http_t* http = ConnectToServer();
  if (http == nullptr) {
    list.status = TPrintStatus::NoService;
    return list;
  }
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
  if (count <= 0) {
    const ipp_status_t error = cupsLastError();
    list.status = error == IPP_STATUS_OK || error == IPP_STATUS_ERROR_NOT_FOUND ? TPrintStatus::NoPrinter
                                                                               : TPrintStatus::Failed;
  } else {
    list.status = TPrintStatus::Ok;
    // Instances ("printer/copy") are the same printer with other options:
    // the game offers each printer once.
    for (int i = 0; i < count; ++i) {
      if (dests[i].instance == nullptr && dests[i].is_default) {
        list.names.emplace_back(dests[i].name);
      }
    }
    for (int i = 0; i < count; ++i) {
      if (dests[i].instance == nullptr && !dests[i].is_default) {
        list.names.emplace_back(dests[i].name);
      }
    }
    if (list.names.empty()) {
      list.status = TPrintStatus::NoPrinter;
    }
  }
  cupsFreeDests(count, dests);
  httpClose(http);
  return list;
}

// Shared between the query and its worker, so a worker that outlives a
// moved or destroyed query still writes into live memory.
struct TPrinterListQuery::TShared {
  std::mutex lock;
  std::thread worker;
  bool running = false;
  bool ready = false;
  TPrinterList answer;
};

TPrinterListQuery::TPrinterListQuery() : m_shared(std::make_shared<TShared>()) {}

TPrinterListQuery::~TPrinterListQuery() {
  if (m_shared->worker.joinable()) {
    m_shared->worker.join();
  }
}

void TPrinterListQuery::Start() {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  if (m_shared->running) {
    return;
  }
  if (m_shared->worker.joinable()) {
    m_shared->worker.join();  // finished already: running is clear
  }
  m_shared->running = true;
  m_shared->ready = false;
  std::shared_ptr<TShared> shared = m_shared;
  m_shared->worker = std::thread([shared] {
    TPrinterList list = ListPrinters();
    std::lock_guard<std::mutex> done(shared->lock);
    shared->answer = std::move(list);
    shared->ready = true;
    shared->running = false;
  });
}

bool TPrinterListQuery::Poll(TPrinterList* list) {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  if (!m_shared->ready) {
    return false;
  }
  m_shared->ready = false;
  *list = std::move(m_shared->answer);
  return true;
}

bool TPrinterListQuery::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  return m_shared->running;
}

bool EncodePrintPng(const TPrintPicture& picture, int32_t dotsPerInch, std::vector<uint8_t>* png) {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
      int64_t(picture.stride) < int64_t(picture.width) * 3) {
    return false;
  }
  const size_t w = size_t(picture.width);
  const size_t h = size_t(picture.height);
  std::vector<uint32_t> words(w * h);
  for (size_t y = 0; y < h; ++y) {
    // Bottom row first in the picture; the PNG starts at the top.
    const uint8_t* row = picture.pixels + (h - 1 - y) * size_t(picture.stride);
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* p = row + x * 3;
      words[y * w + x] = 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  std::vector<uint8_t> plain;
  std::string error;
  if (!EncodePng(TGpuFormat::XRGB8, picture.width, picture.height, words.data(), &plain, &error)) {
    return false;
  }
  // Signature (8) and the IHDR chunk (4 + 4 + 13 + 4) come first; the
  // resolution goes right after them, before the image data.
  constexpr size_t kAfterHeader = 8 + 25;
  if (plain.size() < kAfterHeader) {
    return false;
  }
  png->assign(plain.begin(), plain.begin() + kAfterHeader);
  AppendResolutionChunk(dotsPerInch, png);
  png->insert(png->end(), plain.begin() + kAfterHeader, plain.end());
  return true;
}

TPrintStatus PrintPicture(const char* printer, const char* documentName, const TPrintPicture& picture,
                          int32_t dotsPerInch, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodePrintPng(picture, dotsPerInch, &png)) {
    *error = "the picture is empty or its rows are too short";
    return TPrintStatus::Failed;
  }
  if (printer == nullptr || printer[0] == '\0') {
    *error = "no printer chosen";
    return TPrintStatus::NoPrinter;
  }
  http_t* http = ConnectToServer();
  if (http == nullptr) {
    *error = "no print server answers";
    return TPrintStatus::NoService;
  }
  // The server's image filters place a picture of this many pixels per inch
  // in the middle of the sheet; a printer that takes PNG itself reads the
  // resolution from the file.
  const std::string ppi = std::to_string(dotsPerInch);
  cups_option_t* options = nullptr;
  int optionCount = 0;
  optionCount = cupsAddOption("ppi", ppi.c_str(), optionCount, &options);
  optionCount = cupsAddOption("position", "center", optionCount, &options);
  optionCount = cupsAddOption("copies", "1", optionCount, &options);

  TPrintStatus status = TPrintStatus::Failed;
  const int job = cupsCreateJob(http, printer, documentName, optionCount, options);
  if (job <= 0) {
    *error = cupsLastErrorString();
    status = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? TPrintStatus::NoPrinter : TPrintStatus::Failed;
  } else if (cupsStartDocument(http, printer, job, documentName, "image/png", 1) != HTTP_STATUS_CONTINUE) {
    *error = cupsLastErrorString();
    cupsCancelJob2(http, printer, job, 0);
  } else {
    const bool sent = cupsWriteRequestData(http, reinterpret_cast<const char*>(png.data()), png.size()) ==
                      HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(http, printer);
    if (sent && finished == IPP_STATUS_OK) {
      status = TPrintStatus::Ok;
    } else {
      *error = cupsLastErrorString();
      cupsCancelJob2(http, printer, job, 0);
    }
  }
  cupsFreeOptions(optionCount, options);
  httpClose(http);
  return status;
}

}  // namespace platform
