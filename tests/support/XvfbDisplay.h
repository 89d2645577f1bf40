// XvfbDisplay: an X server for tests that open windows. When DISPLAY already
// names a reachable server it is used as it is; otherwise a private Xvfb is
// started on a free display number and DISPLAY points at it for the rest of
// the process. Tests call XvfbDisplay::Ensure() and skip, with the reason,
// when it returns false.
#pragma once
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

class XvfbDisplay {
public:
  // True when a display can be used; `why` says what went wrong otherwise.
  static bool Ensure(std::string* why = nullptr) {
    XvfbDisplay& x = Get();
    if (why) *why = x.why_;
    return x.ok_;
  }
  static const std::string& display() { return Get().display_; }

private:
  static XvfbDisplay& Get() {
    static XvfbDisplay* instance = new XvfbDisplay;  // lives until exit, which stops the server
    return *instance;
  }
  static XvfbDisplay*& self() {
    static XvfbDisplay* p = nullptr;
    return p;
  }

  XvfbDisplay() {
    self() = this;
    if (const char* d = std::getenv("DISPLAY"); d && *d && Reachable(d)) {
      display_ = d;
      ok_ = true;
      return;
    }
    std::string xvfb;
    for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
      if (access(candidate, X_OK) == 0) xvfb = candidate;
    if (xvfb.empty()) {
      why_ = "no X server: DISPLAY is not set and Xvfb is not installed (apt-get install xvfb)";
      return;
    }
    for (int n = 90 + static_cast<int>(getpid() % 200); n < 400; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      std::error_code ec;
      if (std::filesystem::exists(lock, ec) || std::filesystem::exists(sock, ec)) continue;
      const std::string name = ":" + std::to_string(n);
      pid_t pid = fork();
      if (pid == 0) {
        setpgid(0, 0);
        execl(xvfb.c_str(), "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid < 0) break;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < deadline) {
        if (Reachable(name)) {
          pid_ = pid;
          display_ = name;
          setenv("DISPLAY", name.c_str(), 1);
          ok_ = true;
          std::atexit([] {
            if (self() && self()->pid_ > 0) {
              kill(self()->pid_, SIGTERM);
              waitpid(self()->pid_, nullptr, 0);
            }
          });
          return;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // it died (display taken meanwhile)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    why_ = "no X server: Xvfb did not start on any free display number";
  }

  // A local display ":N" answers on its socket.
  static bool Reachable(const std::string& display) {
    if (display.empty() || display[0] != ':') return !display.empty();
    const std::string number = display.substr(1, display.find('.') - 1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  }

  bool ok_ = false;
  std::string why_;
  std::string display_;
  pid_t pid_ = -1;
};
