/*
 * Supplies the dialogs' font and routes message boxes and beeps through replaceable functions: a
 * hook that is set takes the call in place of the real box or sound.
 */
#include "app/app_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <utility>

namespace tarnwick::app {

QFont SansFont(int pixelSize, bool bold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

namespace {
// A function-local static is built at first use, so setting a hook during static initialisation
// works as well.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void Beep() {
  if (BeepHook()) return BeepHook()();
  QApplication::beep();
}

void SetBeepHook(std::function<void()> hook) { BeepHook() = std::move(hook); }

void ShowWarningBox(QWidget* parent, const QString& text) {
  // An empty std::function tests false, so the modal box opens only without a hook; with one,
  // parent goes unused.
  if (Hook()) return Hook()(QMessageBox::Warning, text);
  QMessageBox::warning(parent, MessageTitle(), text);
}

void ShowInfoBox(QWidget* parent, const QString& text) {
  if (Hook()) return Hook()(QMessageBox::Information, text);
  QMessageBox::information(parent, MessageTitle(), text);
}

}  // namespace tarnwick::app
