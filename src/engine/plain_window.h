// Plain implementations of the window seam for the command line and tests:
// they keep the last texts and positions, and let the owner raise Cancel.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/window_seam.h"

namespace tarnwick {

class PlainProgressWindow : public IProgressWindow {
 public:
  explicit PlainProgressWindow(std::uint32_t upperBarWidth = 459) : m_width(upperBarWidth) {}

  void Show() override { m_shown = true; }
  void Close() override { m_closed = true; }
  void SetUpperText(const std::string& text) override;
  void SetLowerText(const std::string& text) override;
  std::uint32_t UpperBarWidth() const override { return m_width; }
  void SetUpperRange(std::uint32_t max) override { m_upperMax = max; }
  void SetUpperPos(std::uint32_t pos) override;
  void SetLowerRange(std::uint32_t max) override { m_lowerMax = max; }
  void SetLowerPos(std::uint32_t pos) override { m_lowerPos = pos; }
  void StepLower() override { ++m_lowerPos; }
  bool Cancelled() const override { return m_cancelled; }

  // Raises the Cancel flag, as the Cancel button does.
  void Cancel() { m_cancelled = true; }
  // Called with the window after every text or position change (a terminal
  // front end redraws its progress line here).
  void SetOnChange(std::function<void(const PlainProgressWindow&)> onChange) {
    m_onChange = std::move(onChange);
  }

  bool m_shown = false;
  bool m_closed = false;
  std::string m_upperText, m_lowerText;
  std::uint32_t m_upperMax = 0, m_upperPos = 0, m_lowerMax = 0, m_lowerPos = 0;
  // Every upper text ever set, in order, and the number of upper-bar moves.
  std::vector<std::string> m_upperTexts;
  std::uint32_t m_upperPosSets = 0;

 private:
  void Changed();
  std::uint32_t m_width;
  bool m_cancelled = false;
  std::function<void(const PlainProgressWindow&)> m_onChange;
};

class PlainAddProgressWindow : public IAddProgressWindow {
 public:
  void Show() override { m_shown = true; }
  void Close() override { m_closed = true; }
  void SetText(const std::string& text) override { m_text = text; }
  void SetRange(std::uint32_t max) override { m_max = max; }
  void SetPos(std::uint32_t pos) override { m_pos = pos; }
  void Step() override { ++m_pos; }
  bool Cancelled() const override { return m_cancelled; }
  void Cancel() { m_cancelled = true; }

  bool m_shown = false;
  bool m_closed = false;
  std::string m_text;
  std::uint32_t m_max = 0, m_pos = 0;

 private:
  bool m_cancelled = false;
};

// A host without windows: it records what the engine asked of it. The
// progress windows it creates are plain ones, kept until the host goes, so a
// caller can raise Cancel or read them, also after they were closed.
class PlainWindowHost : public IWindowHost {
 public:
  IProgressWindow* CreateProgressWindow() override;
  IAddProgressWindow* CreateAddProgressWindow() override;
  void SetStatusText(int row, const std::string& text, const std::string& reason) override;
  void EnsureRowVisible(int row) override { m_visibleRows.push_back(row); }
  void EnableMainWindow(bool enable) override { m_enabled = enable; }
  void BeginWaitCursor() override { ++m_waitDepth; }
  void EndWaitCursor() override { --m_waitDepth; }
  void ShowWarning(const std::string& text) override { m_warnings.push_back(text); }
  void ShowInFileManager(const std::string& path) override { m_shownPaths.push_back(path); }
  void PumpMessages() override {
    ++m_pumps;
    if (m_onPump) m_onPump();
  }

  // The windows this host created last (null before the first).
  PlainProgressWindow* LastProgress() const {
    return m_progress.empty() ? nullptr : m_progress.back().get();
  }
  PlainAddProgressWindow* LastAddProgress() const {
    return m_addProgress.empty() ? nullptr : m_addProgress.back().get();
  }
  // Called when a progress window is created, to configure it.
  std::function<void(PlainProgressWindow&)> m_onCreateProgress;
  std::function<void(PlainAddProgressWindow&)> m_onCreateAddProgress;

  std::vector<std::string> m_status;  // Status text per row, grown as needed
  std::vector<int> m_visibleRows;
  bool m_enabled = true;
  int m_waitDepth = 0;
  std::vector<std::string> m_warnings;
  std::vector<std::string> m_shownPaths;
  std::vector<std::string> m_reasons;  // reason per row, grown with m_status
  int m_pumps = 0;
  // Called on every pump (tests raise Cancel or change files here).
  std::function<void()> m_onPump;

 private:
  std::vector<std::unique_ptr<PlainProgressWindow>> m_progress;
  std::vector<std::unique_ptr<PlainAddProgressWindow>> m_addProgress;
};

}  // namespace tarnwick
