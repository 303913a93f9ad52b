#include "frontend/request_loop.h"

#include <fcgiapp.h>
#include <fcgio.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/text_util.h"
#include "frontend/request_builder.h"
#include "frontend/slow_log.h"

namespace {

int gListenSocket = 0;               // set once before the threads start

std::atomic<bool> gStopping{false};  // a stop signal arrived: accept no more
int gStopEvent = -1;                 // eventfd, readable once stopping
std::atomic<int> gInAccept{0};       // threads waiting for a new connection
std::atomic<bool> gYielding{false};  // a thread gives up its idle kept connection to accept
constexpr int kRecheckMs = 20;       // how soon a waiting thread sees that nobody accepts

// True when the header block has a Content-Length line.
bool AnnouncesLength(const std::string& headers) {
  const char* found = TextFind(headers.c_str(), "Content-Length:");
  return found && (found == headers.c_str() || found[-1] == '\n');
}

// Serves one accepted request over its own streams.
void ServeRequest(FCGX_Request& request) {
  fcgi_streambuf inBuffer(request.in), outBuffer(request.out), errBuffer(request.err);
  std::istream in(&inBuffer);
  std::ostream out(&outBuffer), errors(&errBuffer);
  CgiVariables variables = request.envp;
  RequestBody body = ReadRequestBody(in, FCGX_GetParam("CONTENT_LENGTH", variables), errors);
  DrainInput(in);
  const char* path = FCGX_GetParam("PATH_TRANSLATED", variables);
  if (path == nullptr) path = FCGX_GetParam("SCRIPT_FILENAME", variables);
  WebData response = BuildResponse(path, variables, body);
  out << response.headers << "\r\n\r\n" << response.body;
  // The closing line feed only follows a body of unannounced length: a byte
  // beyond Content-Length breaks the web server's framing, and it then drops
  // the connection it would have kept.
  if (!AnnouncesLength(response.headers)) out << '\n';
  // No flush here: FCGX_Finish_r writes the answer with its end records in
  // one write, so the web server wakes once per answer, not twice.
}

enum class KeptWait { kRequest, kStop, kYield };

// Waits until the kept connection `fd` brings the next request, or the engine
// stops, or a new connection waits while no thread accepts: then one thread
// waiting on an idle kept connection (kYield) gives it up and accepts, so kept
// connections never hold up a new one for long.
KeptWait AwaitKeptConnection(int fd) {
  for (;;) {
    pollfd waits[3] = {{fd, POLLIN, 0}, {gStopEvent, POLLIN, 0}, {gListenSocket, POLLIN, 0}};
    bool watchListen = gInAccept.load() == 0 && !gYielding.load();
    int ready = ::poll(waits, watchListen ? 3 : 2, watchListen ? -1 : kRecheckMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return KeptWait::kStop;
    }
    if (waits[1].revents & POLLIN) return KeptWait::kStop;
    if (waits[0].revents != 0) return KeptWait::kRequest;  // libfcgi reads what it is
    bool idle = false;
    if (watchListen && (waits[2].revents & POLLIN) && gInAccept.load() == 0 &&
        gYielding.compare_exchange_strong(idle, true)) {
      return KeptWait::kYield;
    }
  }
}

// One serving thread. A connection the web server keeps open is read by the
// thread that served its last request; the kernel hands new connections to
// whichever thread waits in accept, and when none does, a thread whose kept
// connection is idle gives it up to accept (see AwaitKeptConnection).
void ServeRequests() {
  FCGX_Request request;
  FCGX_InitRequest(&request, gListenSocket, 0);
  for (;;) {
    bool yielded = false;
    if (request.ipcFd >= 0) {
      KeptWait wait = AwaitKeptConnection(request.ipcFd);
      if (wait == KeptWait::kStop) break;
      if (wait == KeptWait::kYield) {
        // Idle: the web server sees it closed and opens another when it needs one.
        ::close(request.ipcFd);
        request.ipcFd = -1;
        yielded = true;
      }
    }
    if (gStopping.load()) break;
    bool accepting = request.ipcFd < 0;
    if (accepting) gInAccept.fetch_add(1);
    if (yielded) gYielding.store(false);
    int accepted = FCGX_Accept_r(&request);
    if (accepting) gInAccept.fetch_sub(1);
    if (accepted != 0) break;
    ServeRequest(request);
    FCGX_Finish_r(&request);
  }
  FCGX_Free(&request, 1);
}

std::function<void()> gOnHangup, gOnUser1;  // set before the threads start

// Waits for the signals (blocked in every thread): SIGHUP and SIGUSR1 run
// their actions here, beside the serving threads; SIGTERM or SIGINT stops
// the pool: no thread accepts again, and those waiting in accept are woken.
void AwaitStopSignal(const sigset_t& signals) {
  int received = 0;
  for (;;) {
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGHUP) {
      if (gOnHangup) gOnHangup();
    } else if (received == SIGUSR1) {
      if (gOnUser1) gOnUser1();
    } else {
      break;
    }
  }
  gStopping.store(true);
  FCGX_ShutdownPending();
  std::uint64_t one = 1;
  if (::write(gStopEvent, &one, sizeof one) < 0) {
    // Cannot happen for a fresh eventfd; kept connections then end with the server.
  }
  ::shutdown(gListenSocket, SHUT_RDWR);
}

}  // namespace

void SetSignalActions(std::function<void()> onHangup, std::function<void()> onUser1) {
  gOnHangup = std::move(onHangup);
  gOnUser1 = std::move(onUser1);
}

int RequestThreadCount(long requested) {
  if (requested > 0) return static_cast<int>(std::min(requested, 256L));
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(cores == 0 ? 2 : 2 * cores);
}

int RunAcceptLoop(int threads, int listenSocket) {
  gListenSocket = listenSocket;
  FCGX_Init();
  gStopEvent = ::eventfd(0, EFD_CLOEXEC);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGUSR1);
  // Serving threads inherit the mask: only the waiter below takes the signals.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(ServeRequests);
  std::thread waiter(AwaitStopSignal, signals);
  StartSlowPageWatch();
  for (std::thread& t : pool) t.join();
  StopSlowPageWatch();
  if (!gStopping.load()) {
    // Accepting failed on its own (the socket closed): release the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
  }
  waiter.join();
  ::close(gStopEvent);
  return 0;
}
