// The file-open dialog and the folder chooser of Add Files and Add Folder,
// behind an interface so tests can give their results without a modal
// dialog.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tarnwick::app {

class IFileChooser {
 public:
  virtual ~IFileChooser() = default;
  // The files chosen (several allowed) with `filters` offered in order, the
  // first selected, starting in the folder `start` (the dialog's own choice
  // when empty); empty when the user cancelled. URLs, so that a name that
  // is not UTF-8 keeps its bytes where the dialog gives them.
  virtual QList<QUrl> ChooseFiles(QWidget* owner, const QStringList& filters,
                                  const QUrl& start) = 0;
  // The folder chosen, starting at `start`; empty when the user cancelled.
  virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& start) = 0;
};

// The desktop's own dialogs.
IFileChooser& DesktopFileChooser();

}  // namespace tarnwick::app
