#pragma once
// Printing through the print server (CUPS): the printers the player can
// choose from, and one picture sent as one page.
//
// The server is the one libcups finds on its own: the CUPS_SERVER
// environment variable, the user's client.conf, or the local scheduler.
// Looking for printers can take a while (the server may browse the network
// for them), so the game asks through TPrinterListQuery, which works on a
// thread of its own and is polled from the frame loop. Sending a page is one
// request to the server and happens on the caller's thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TPrintStatus : int32_t {
  Ok = 0,
  NoService,  // no print server answers
  NoPrinter,  // the server has no printer
  Failed,     // the server refused or the request broke off
};

// The printers the server offers, its default one first and the rest in
// the server's order. names is empty unless status is Ok.
struct TPrinterList {
  TPrintStatus status = TPrintStatus::NoService;
  std::vector<std::string> names;
};

// Asks the server for its printers; blocks until it answers.
TPrinterList ListPrinters();

// The same on a worker thread. Start begins a query unless one is running;
// Poll hands over the answer once (true) and false until then. Destroying
// the query waits for a running one to finish.
class TPrinterListQuery {
 public:
  TPrinterListQuery();
  ~TPrinterListQuery();
  TPrinterListQuery(const TPrinterListQuery&) = delete;
  TPrinterListQuery& operator=(const TPrinterListQuery&) = delete;

  void Start();
  bool Poll(TPrinterList* list);
  bool IsRunning() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> m_shared;
};

// A picture of 24-bit pixels, bytes blue, green, red, the bottom row first,
// each row `stride` bytes apart (at least width * 3).
struct TPrintPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  const uint8_t* pixels = nullptr;
};

// Sends the picture to the printer as one page named `documentName`,
// printed at `dotsPerInch` and centred on the sheet. The page travels as a
// PNG that carries that resolution, with the matching "ppi" option for the
// server's image filters. On failure the reason goes into `error`.
TPrintStatus PrintPicture(const char* printer, const char* documentName, const TPrintPicture& picture,
                          int32_t dotsPerInch, std::string* error);

// The PNG bytes PrintPicture sends: RGB rows from the top, with a pHYs chunk
// of the resolution. False for a picture that is empty or whose stride is
// too small.
bool EncodePrintPng(const TPrintPicture& picture, int32_t dotsPerInch, std::vector<uint8_t>* png);

}  // namespace platform
