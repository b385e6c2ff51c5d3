#include "cli/cli_host.h"

#include <signal.h>

#include <atomic>

#include "engine/status_texts.h"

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

void CliWindowHost::SetStatusText(int row, const std::string& text, const std::string& reason) {
  PlainWindowHost::SetStatusText(row, text, reason);
  if (row < 0) return;
  const auto at = static_cast<std::size_t>(row);
  if (m_began.size() <= at) {
    m_began.resize(at + 1);
    m_ended.resize(at + 1);
  }
  const Clock::time_point now = Clock::now();
  if (text == kConvertingText) m_began[at] = now;
  m_ended[at] = now;
}

double CliWindowHost::RowSeconds(std::size_t row) const {
  if (row >= m_began.size() || m_began[row] == Clock::time_point()) return 0;
  return std::chrono::duration<double>(m_ended[row] - m_began[row]).count();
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
