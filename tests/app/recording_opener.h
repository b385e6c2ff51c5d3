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
  bool ShowInFileManager(const QUrl& file) override {
    m_shown.push_back(file.toLocalFile());
    m_shownUrls.push_back(file);
    return m_succeed;
  }

  std::vector<QUrl> m_urls;
  QStringList m_shown;  // the shown files' paths
  std::vector<QUrl> m_shownUrls;
  bool m_succeed = true;
};

}  // namespace tarnwick::app
