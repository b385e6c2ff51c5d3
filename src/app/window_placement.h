// Where the windows were: the main window's and the help window's frames
// and the file list's column widths, kept in the [Window] section of the
// options' store file, apart from the options themselves. Read at start,
// written when a window closes.
#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QRect>

#include "platform/registry_store.h"

class QWidget;

namespace tarnwick::app {

class WindowPlacement {
 public:
  explicit WindowPlacement(RegistryStore& store) : m_store(store) {}

  // A window's remembered geometry (inside its frame), or nothing when it
  // was never stored or the stored text is not four numbers.
  std::optional<QRect> Geometry(const char* name) const;
  void SetGeometry(const char* name, const QRect& geometry);
  // The list's remembered column widths; empty when none are stored.
  std::vector<int> ColumnWidths() const;
  void SetColumnWidths(const std::vector<int>& widths);

  // Names of the remembered windows.
  static constexpr const char* kMainWindow = "MainWindow";
  static constexpr const char* kHelpWindow = "HelpWindow";
  static constexpr const char* kListColumns = "ListColumns";

 private:
  RegistryStore& m_store;
};

// `wanted` made to fit the screens' free areas `areas`, with `frame` the
// window frame's extra size (title bar and borders): the area it overlaps
// most (the first one when it overlaps none) takes it, its size no larger
// than that area less the frame, moved inside it with its frame.
QRect FitIntoAreas(const QRect& wanted, const QList<QRect>& areas, const QSize& frame);

// The free areas of every screen now connected.
QList<QRect> AvailableAreas();

// The extra size of `window`'s frame over its geometry as the window
// system says, or an estimate of a title bar and borders before it says.
QSize FrameExtra(const QWidget* window);

// Shrinks and moves a shown top-level window so that it lies, frame and
// all, inside the free area of the screen it is on.
void KeepOnScreen(QWidget* window);

}  // namespace tarnwick::app
