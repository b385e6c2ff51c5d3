// The tarnwick executable's answers that need no window: --help and
// --version with or without a display, the one-line refusal without a
// display, and an unknown option.
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/format_registry.h"
#include "support/run_program.h"

namespace {

// Runs tarnwick with the display variables removed for the child only.
tarnwick::test::ProgramResult RunWithoutDisplay(const std::vector<std::string>& args) {
  // QT_QPA_PLATFORM goes too, because a value such as offscreen would let Qt start without any
  // display.
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  // The values are copied, as the pointers from getenv may not survive changes to the environment.
  // had tells a variable that was unset from one that was set but empty.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (had[i]) saved[i] = v;
    ::unsetenv(names[i]);
  }
  // The child inherits the environment as it is at this moment, so the call must stand between the
  // removal and the restoring loop.
  auto result = tarnwick::test::RunProgram(TARNWICK_APP_EXE, args);
  for (int i = 0; i < 3; ++i) {
    if (had[i]) ::setenv(names[i], saved[i].c_str(), 1);
  }
  return result;
}

}  // namespace

// Each test runs the built program as a child and checks its exit code and both output streams: 0
// for an answer, 1 without a display, 2 for a usage error.
class TarnwickExeTest : public QObject {
  Q_OBJECT

 private slots:
  void HelpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("start");
    QTest::newRow("--help") << "--help" << "Usage: tarnwick [PATH...]";
    QTest::newRow("-h") << "-h" << "Usage: tarnwick [PATH...]";
    QTest::newRow("--version") << "--version" << "tarnwick " TARNWICK_VERSION "\n";
  }
  void HelpAndVersionNeedNoDisplay() {
    QFETCH(QString, arg);
    QFETCH(QString, start);
    // A path comes before the option, so the option must be answered even when it is not the first
    // argument.
    const auto result = RunWithoutDisplay({"some.ogg", arg.toStdString()});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(QString::fromStdString(result.out).startsWith(start), result.out.c_str());
    QCOMPARE(result.err, std::string());
  }

  // The formats --help names are the registry's: every target, and the
  // formats only read.
  void HelpNamesTheFormatsOfTheRegistry() {
    const auto result = RunWithoutDisplay({"--help"});
    QCOMPARE(result.exitCode, 0);
    std::string text = result.out;
    // The help text is wrapped, so line breaks become spaces to let a phrase that runs over two
    // lines be found.
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string targets =
        "a batch converter to " + tarnwick::TitleList(tarnwick::TargetFormats()) + " files";
    QVERIFY2(text.find(targets) != std::string::npos, result.out.c_str());
    QVERIFY2(text.find("reads those and " + tarnwick::TitleList(tarnwick::ReadOnlyFormats()) +
                       " files") != std::string::npos,
             result.out.c_str());
    const std::string& out = result.out;
    // Walks from break to break; end - start is the line's length without its break, at most 79.
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1)
      QVERIFY2(end - start <= 79, out.substr(start, end - start).c_str());
  }

  void WithoutDisplayItSaysSoInOneLine() {
    const auto result = RunWithoutDisplay({"some.ogg"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, std::string());
    // std::count returns a signed difference type, hence 1L: QCOMPARE wants both sides of the same
    // type.
    QCOMPARE(std::count(result.err.begin(), result.err.end(), '\n'), 1L);
    QVERIFY(result.err.find("no display") != std::string::npos);
    QVERIFY(result.err.find("tarnwick-cli") != std::string::npos);
  }

  void UnknownOptionIsAUsageError() {
    // The display variables stay as they are here, since the exit code 2 concerns the option
    // alone.
    const auto result = tarnwick::test::RunProgram(TARNWICK_APP_EXE, {"--frobnicate"});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.err.find("unknown option --frobnicate") != std::string::npos);
  }
};

// The guiless main creates only a QCoreApplication, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TarnwickExeTest)
#include "tarnwick_exe_test.moc"
