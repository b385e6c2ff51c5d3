#include "app/file_chooser.h"

#include <QFileDialog>

namespace tarnwick::app {
namespace {

class DesktopChooser : public IFileChooser {
 public:
  QStringList ChooseFiles(QWidget* owner, const QStringList& filters,
                          const QString& start) override {
    return QFileDialog::getOpenFileNames(owner, QString(), start, filters.join(";;"));
  }
  QString ChooseFolder(QWidget* owner, const QString& title, const QString& start) override {
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
  }
};

}  // namespace

IFileChooser& DesktopFileChooser() {
  static DesktopChooser chooser;
  return chooser;
}

}  // namespace tarnwick::app
