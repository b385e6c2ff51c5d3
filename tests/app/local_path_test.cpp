// Local paths between the file system's bytes and Qt: file URLs that keep
// every byte, texts shown with U+FFFD found again, and the command line's
// paths made absolute without a detour through decoded text.
#include <unistd.h>

#include <QtTest>

#include <string>

#include "app/local_path.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::app;

class LocalPathTest : public QObject {
  Q_OBJECT

 private slots:
  void FileUrlsKeepEveryByte_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("UTF-8") << QByteArray("/music/caf\xC3\xA9 #1 %20?.ogg");
    QTest::newRow("Latin-1") << QByteArray("/music/caf\xE9.ogg");
    QTest::newRow("any bytes") << QByteArray("/m/\x01\xFF\xFE\x80.wav");
  }
  void FileUrlsKeepEveryByte() {
    QFETCH(QByteArray, path);
    const QUrl url = FileUrl(path.toStdString());
    QVERIFY(url.isValid());
    QVERIFY(url.isLocalFile());
    QCOMPARE(QByteArray::fromStdString(UrlPathBytes(url)), path);
    // The encoded form (what a file manager puts in a drop) reads back the same.
    const QUrl again = QUrl::fromEncoded(url.toEncoded());
    QCOMPARE(QByteArray::fromStdString(UrlPathBytes(again)), path);
  }

  void TextsShownWithReplacementsAreFoundAgain() {
    test::TempDir dir;
    const std::string file = dir.File("caf\xE9.ogg");
    QVERIFY(test::WriteFileBytes(file, "x"));
    const QString shown = QString::fromStdString(file);
    QVERIFY(shown.contains(QChar(0xFFFD)));
    QCOMPARE(PathBytes(shown), file);
    QCOMPARE(LocalFileBytes(QUrl::fromLocalFile(shown)), file);
    // A path that is nowhere comes back as given, to fail where it is used.
    const std::string gone = dir.File("gone\xEF\xBF\xBD.ogg");
    QCOMPARE(PathBytes(QString::fromStdString(gone)), gone);
  }

  void CommandLinePathsBecomeAbsolute_data() {
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QByteArray>("absolute");  // "@" stands for the working folder
    QTest::newRow("absolute kept") << QByteArray("/music/a.ogg") << QByteArray("/music/a.ogg");
    QTest::newRow("relative") << QByteArray("caf\xE9.ogg") << QByteArray("@/caf\xE9.ogg");
    QTest::newRow("dot parts") << QByteArray("./x/../y/./z.wav") << QByteArray("@/y/z.wav");
    QTest::newRow("doubled slashes") << QByteArray("/a//b/") << QByteArray("/a/b");
    QTest::newRow("above the root") << QByteArray("/../a") << QByteArray("/a");
  }
  void CommandLinePathsBecomeAbsolute() {
    QFETCH(QByteArray, arg);
    QFETCH(QByteArray, absolute);
    char cwd[4096];
    QVERIFY(::getcwd(cwd, sizeof cwd) != nullptr);
    QByteArray expected = absolute;
    expected.replace("@", QByteArray(cwd) == "/" ? QByteArray() : QByteArray(cwd));
    QCOMPARE(QByteArray::fromStdString(AbsolutePath(arg.toStdString())), expected);
  }
};

QTEST_GUILESS_MAIN(LocalPathTest)
#include "local_path_test.moc"
