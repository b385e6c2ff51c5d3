// Helpers for the Qt tests of the options sheet and the tag editor: acting
// on controls as the user does, recording message boxes, and checking that
// every text fits its control.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/app_style.h"
#include "app/dialog_template.h"
#include "app/step_spin_ctrl.h"

namespace tarnwick::test {

// Records every message box instead of showing it, while it lives.
class MessageRecorder {
 public:
  MessageRecorder() {
    app::SetMessageBoxHook([this](QMessageBox::Icon icon, const QString& text) {
      icons.append(icon);
      texts.append(text);
    });
  }
  ~MessageRecorder() { app::SetMessageBoxHook({}); }
  QList<QMessageBox::Icon> icons;
  QStringList texts;
};

template <typename T = QWidget>
T* Control(QWidget* owner, const QString& id) {
  return owner->findChild<T*>(id);
}

// The user picks the row whose item value is `value`.
inline bool Choose(QComboBox* list, int value) {
  const int row = list->findData(value);
  if (row < 0) return false;
  list->setCurrentIndex(row);
  emit list->activated(row);
  return true;
}

// Types `text` into `widget` key by key, accented letters included.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    const int key = ch.unicode() < 128 ? ch.toUpper().unicode() : int(Qt::Key_unknown);
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key), QString(ch), Qt::NoModifier);
  }
}

// Runs `action` on the modal window once it is showing (for exec()).
inline void WhenModal(std::function<void(QWidget*)> action) {
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal);
    action(modal);
    // A failed step must not leave the test waiting in the modal loop.
    if (QTest::currentTestFailed() && modal->isVisible()) modal->close();
  });
}

// Every label, button, list and number box of `owner` whose text does not fit, and every pair
// of its controls that overlap, described for a failure message.
inline QStringList LayoutFaults(QWidget* owner) {
  QStringList faults;
  const QList<QWidget*> children = owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* c : children) {
    const bool text = qobject_cast<const QLabel*>(c) || qobject_cast<const QAbstractButton*>(c) ||
                      qobject_cast<const QComboBox*>(c) || qobject_cast<const QAbstractSpinBox*>(c);
    const QString name = c->objectName().isEmpty()
                             ? (qobject_cast<const QLabel*>(c) ? qobject_cast<const QLabel*>(c)->text()
                                                               : QString(c->metaObject()->className()))
                             : c->objectName();
    if (text && !app::TextFits(c)) {
      faults << QStringLiteral("text of %1 needs %2 px, has %3x%4")
                    .arg(name)
                    .arg(app::NeededWidth(c))
                    .arg(c->width())
                    .arg(c->height());
    }
    if (!owner->rect().contains(c->geometry())) faults << QStringLiteral("%1 outside").arg(name);
    for (const QWidget* o : children) {
      if (o <= c || !c->geometry().intersects(o->geometry())) continue;
      faults << QStringLiteral("%1 overlaps %2").arg(name, o->objectName().isEmpty()
                                                               ? QString(o->metaObject()->className())
                                                               : o->objectName());
    }
  }
  return faults;
}

}  // namespace tarnwick::test
