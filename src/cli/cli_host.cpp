#include "cli/cli_host.h"

#include <signal.h>

#include <atomic>

namespace tarnwick {
namespace {

// Set by the handler on whichever thread takes the signal (a row's worker
// too) and read by the driver's thread: a lock-free atomic, which a signal
// handler may write.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

CliWindowHost::CliWindowHost(std::FILE* err, bool progressLine)
    : m_err(err), m_progressLine(progressLine) {
  m_onCreateProgress = [this](PlainProgressWindow& w) {
    w.SetOnChange([this](const PlainProgressWindow& p) {
      Draw(p.m_lowerText + "  " + p.m_upperText);
    });
  };
  m_onCreateAddProgress = [](PlainAddProgressWindow&) {};
}

CliWindowHost::~CliWindowHost() { EndProgressLine(); }

void CliWindowHost::PumpMessages() {
  // The pump is where long work looks up: pass Ctrl-C on as Cancel.
  PlainWindowHost::PumpMessages();
  if (!g_interrupted.load()) return;
  if (auto* p = LastProgress()) p->Cancel();
  if (auto* a = LastAddProgress()) a->Cancel();
}

void CliWindowHost::ShowWarning(const std::string& text) {
  EndProgressLine();
  std::fprintf(m_err, "%s\n", text.c_str());
  std::fflush(m_err);
}

void CliWindowHost::Draw(const std::string& text) {
  if (!m_progressLine) return;
  std::fprintf(m_err, "\r%s\033[K", text.c_str());
  std::fflush(m_err);
  m_lineOpen = true;
}

void CliWindowHost::EndProgressLine() {
  if (!m_lineOpen) return;
  std::fprintf(m_err, "\r\033[K");
  std::fflush(m_err);
  m_lineOpen = false;
}

bool CliWindowHost::Interrupted() { return g_interrupted.load(); }

void CliWindowHost::CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace tarnwick
