// The wait cursor for the life of a scope, as commands that open desktop
// windows or files show it while they run.
#pragma once

#include <QApplication>
#include <QCursor>

namespace tarnwick::app {

class CWaitCursor {
 public:
  CWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace tarnwick::app
