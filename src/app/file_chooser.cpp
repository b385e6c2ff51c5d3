/*
 * Forwards both choices to Qt's static file dialogs, which block until the user answers, through
 * one shared object that callers borrow.
 */
#include "app/file_chooser.h"

#include <QFileDialog>

namespace tarnwick::app {
namespace {

class DesktopChooser : public IFileChooser {
 public:
  QList<QUrl> ChooseFiles(QWidget* owner, const QStringList& filters,
                          const QUrl& start) override {
    // Qt splits name filters at ";;", and the scheme list limits the choice to local file URLs.
    return QFileDialog::getOpenFileUrls(owner, QString(), start, filters.join(";;"), nullptr,
                                        QFileDialog::Options(), {QStringLiteral("file")});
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
