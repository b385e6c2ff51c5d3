// A desktop opener for tests: records what the program asks the desktop to
// open or show, and answers with a chosen result. Installed for its life.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "app/desktop_opener.h"

namespace tarnwick::app {

class RecordingOpener : public IDesktopOpener {
 public:
  RecordingOpener() { SetDesktopOpener(this); }
  ~RecordingOpener() override { SetDesktopOpener(nullptr); }
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  bool OpenUrl(const QUrl& url) override {
    m_urls.push_back(url);
    return m_succeed;
  }
  void ShowInFileManager(const QString& path) override { m_shown.push_back(path); }

  std::vector<QUrl> m_urls;
  QStringList m_shown;
  bool m_succeed = true;
};

}  // namespace tarnwick::app
