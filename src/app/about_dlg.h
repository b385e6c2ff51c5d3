// The About box: the program's name and version, the maker's notice, the
// update check and the recommendation mail as buttons, the libraries the
// program uses with their licences, and three links (the home page, support
// mail, the LAME project). Created anew for each showing, so its links start
// unvisited.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tarnwick::app {

class CLinkLabel;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // "Tarnwick v" and this build's version.
  static QString VersionText();

  // The controls by their numbers: 1 OK, 1062 Check for Updates, 1061 Tell
  // a Friend, 1067 homepage link, 1059 support link, 1074 LAME link.
  QPushButton* Button(int id) const;
  CLinkLabel* Link(int id) const;
  // The list of libraries: one line each, "name version: licence", then
  // where the licence texts are installed.
  QPlainTextEdit* Libraries() const;

  // The lines of that list; the licence texts' folder, when it exists,
  // ends them.
  static QStringList LibraryLines(const QString& licenceFolder);

 private:
  QPushButton* AddButton(int id, const QString& text, const QRect& rect);
  void AddLink(int id, const QString& text, const QRect& rect, const QString& link);
};

}  // namespace tarnwick::app
