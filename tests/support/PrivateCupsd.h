#pragma once
// A print server of the test's own: cupsd with a private configuration
// folder, listening only on a socket in a scratch folder, with queues that
// write each job's document into a file. No system service, port or
// configuration is touched; the server is stopped by its process id.
//
// Client code finds it through CUPS_SERVER, which Start sets to the socket
// (libcups reads the variable on each thread's first request, and on the
// starting thread again at Start).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

extern char** environ;

namespace testcups {

namespace fs = std::filesystem;

struct TQueue {
  std::string name;
  bool isDefault = false;
};

// What the server says of a job once it has ended.
struct TFinishedJob {
  int id = 0;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  std::string title;
  std::string format;
};

class PrivateCupsd {
 public:
  static constexpr const char* kProgram = "/usr/sbin/cupsd";

  // The scheduler is a Debian package of its own (cups-daemon).
  static bool Available() { return access(kProgram, X_OK) == 0; }

  explicit PrivateCupsd(fs::path folder) : m_folder(std::move(folder)) {}
  ~PrivateCupsd() { Stop(); }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Writes the configuration with these queues, starts the server and waits
  // until it answers. False, with the reason, when it does not come up.
  bool Start(const std::vector<TQueue>& queues, std::string* error) {
    for (const char* sub : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "bin/filter"}) {
      fs::create_directories(m_folder / sub);
    }
    // Each queue has a small driver whose one filter takes PNG pages and
    // copies them to the queue's file unchanged, so the test reads exactly
    // what the game sent. (A queue without a driver writes nothing unless
    // the scheduler's driver package is installed.)
    const fs::path copyFilter = m_folder / "bin/filter/zephrane-copy";
    Write(copyFilter.string(), "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n");
    // The scheduler starts every filter through its own helper programs.
    if (!fs::exists(m_folder / "bin/daemon")) {
      fs::create_directory_symlink("/usr/lib/cups/daemon", m_folder / "bin/daemon");
    }
    fs::permissions(copyFilter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // The scheduler drops to its own user for the jobs' processes: let it
    // reach the spool and output folders.
    fs::permissions(m_folder, fs::perms::all);
    for (const char* sub : {"spool", "spool/tmp", "out"}) {
      fs::permissions(m_folder / sub, fs::perms::all);
    }
    m_socket = (m_folder / "cups.sock").string();
    const std::string etc = (m_folder / "etc").string();
    Write(etc + "/cups-files.conf",
          "ServerRoot " + etc + "\nRequestRoot " + (m_folder / "spool").string() + "\nTempDir " +
              (m_folder / "spool/tmp").string() + "\nCacheDir " + (m_folder / "cache").string() + "\nStateDir " +
              (m_folder / "state").string() + "\nAccessLog " + (m_folder / "log/access_log").string() +
              "\nErrorLog " + (m_folder / "log/error_log").string() + "\nPageLog " +
              (m_folder / "log/page_log").string() + "\nServerBin " + (m_folder / "bin").string() + "\nFileDevice Yes\nSystemGroup root\n");
    Write(etc + "/cupsd.conf",
          "Listen " + m_socket +
              "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\nPreserveJobHistory Yes\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    std::string printers;
    int id = 1;
    for (const TQueue& q : queues) {
      const char* tag = q.isDefault ? "DefaultPrinter" : "Printer";
      printers += std::string("<") + tag + " " + q.name + ">\nPrinterId " + std::to_string(id++) +
                  "\nInfo Zephrane test queue\nDeviceURI file://" + OutputFile(q.name).string() +
                  "\nState Idle\nAccepting Yes\nShared No\n</" + tag + ">\n";
    }
    Write(etc + "/printers.conf", printers);
    for (const TQueue& q : queues) {
      Write(etc + "/ppd/" + q.name + ".ppd", kDriver);
    }

    const std::string cupsFiles = etc + "/cups-files.conf";
    const std::string cupsdConf = etc + "/cupsd.conf";
    std::vector<std::string> args = {kProgram, "-f", "-c", cupsdConf, "-s", cupsFiles};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = 0;
      *error = "cupsd could not be started";
      return false;
    }
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    // This thread may have asked an earlier test's server: it forgets that
    // one and reads the variable again.
    cupsSetServer(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        *error = "cupsd ended at once:\n" + ErrorLog();
        return false;
      }
      if (fs::exists(m_socket)) {
        http_t* http = httpConnect2(m_socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
        if (http != nullptr) {
          httpClose(http);
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "cupsd did not answer:\n" + ErrorLog();
    return false;
  }

  // Stops the server by its process id and waits for it.
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
      m_pid = 0;
    }
  }

  const std::string& Socket() const { return m_socket; }
  fs::path OutputFile(const std::string& queue) const { return m_folder / "out" / (queue + ".prn"); }

  // The document the queue's jobs wrote, as bytes.
  std::vector<uint8_t> Output(const std::string& queue) const {
    std::ifstream in(OutputFile(queue), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The finished job of the queue, once the server has written it out;
  // false after 20 s. Only then is the queue's file whole.
  static bool WaitForCompletedJob(const char* queue, TFinishedJob* out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
      for (int i = 0; i < count; ++i) {
        if (jobs[i].state >= IPP_JSTATE_CANCELED) {
          *out = TFinishedJob{jobs[i].id, jobs[i].state, jobs[i].title, jobs[i].format};
          cupsFreeJobs(count, jobs);
          return true;
        }
      }
      cupsFreeJobs(count, jobs);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string ErrorLog() const {
    std::ifstream in(m_folder / "log/error_log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // A colour printer of US Letter sheets that takes PNG pages.
  static constexpr const char* kDriver =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZEPHTEST.PPD\"\n*Manufacturer: \"Zephrane\"\n"
      "*Product: \"(Test Queue)\"\n*ModelName: \"Zephrane test queue\"\n*ShortNickName: \"Zephrane test queue\"\n"
      "*NickName: \"Zephrane test queue\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
      "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*cupsVersion: 2.4\n*cupsFilter: \"image/png 0 zephrane-copy\"\n"
      "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: Letter\n"
      "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*DefaultPageRegion: Letter\n*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
      "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
      "*DefaultPaperDimension: Letter\n*PaperDimension Letter/US Letter: \"612 792\"\n";

  fs::path m_folder;
  std::string m_socket;
  pid_t m_pid = 0;
};

}  // namespace testcups
