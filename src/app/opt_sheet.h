// The modal "Options" sheet with its six pages, and OnOptions, which runs
// it on the options record: copies the record into the pages, and on OK
// copies the pages back and saves.
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <vector>

#include "options/conv_options.h"
#include "platform/registry_store.h"

class QPushButton;
class QScrollArea;
class QTabWidget;

namespace tarnwick::app {

class COptPage;
class COptMp3Page;
class COptOggPage;
class COptWavPage;
class COptOutputPage;
class COptFlacPage;
class COptOpusPage;

class COptSheet : public QDialog {
  Q_OBJECT

 public:
  explicit COptSheet(QWidget* parent = nullptr);

  // Adds a page (the sheet takes it) with its caption as tab text.
  void AddPage(COptPage* page);
  // The page shown first; an index outside the pages gives the first.
  void SetActivePage(int index) { m_startPage = index; }
  int GetActiveIndex() const;
  COptPage* GetPage(int index) const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }

  // The page that was active when the sheet closed.
  int m_nLastActive = 0;
  QFont m_font;

  // OK: the showing page validates, then every page shown takes its values.
  void OnOK();
  // Records the active page, then closes as the dialog does (OK, Cancel,
  // Escape and the window's close button all end here).
  void done(int result) override;

  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }
  // The pages' scrolling area: scroll bars show only when the screen is too
  // small for the pages.
  QScrollArea* PagesArea() const { return m_scroll; }
  // The sheet's size with every page whole.
  QSize NaturalSize() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  void PutButtonsLastInTabOrder();
  // Opens at the natural size when the screen's free area holds it, else as
  // large as it holds, frame included, and inside it.
  void FitToScreen();
  // A tab was chosen: the showing page may refuse to be left.
  void OnTabChanged(int index);
  void Activate(int index);

  QTabWidget* m_tabs = nullptr;
  QScrollArea* m_scroll = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  std::vector<COptPage*> m_pages;
  int m_startPage = 0;
  int m_active = -1;
  bool m_switching = false;
  bool m_initialised = false;
};

// The pages of the options sheet, in tab order. FLAC and OPUS follow
// Output, so a stored LastOptionsPage keeps naming the page it named.
struct OptionPages {
  COptMp3Page* mp3;
  COptOggPage* ogg;
  COptWavPage* wav;
  COptOutputPage* output;
  COptFlacPage* flac;
  COptOpusPage* opus;
};

// Builds the "Options" sheet with its six pages filled from `options` and
// starting on LastOptionsPage.
OptionPages BuildOptionsSheet(COptSheet& sheet, const ConvOptions& options);
// Copies the pages back into `options`, as after OK.
void CopyPagesToOptions(const OptionPages& pages, ConvOptions& options);

// Runs the sheet modally. On OK copies the pages back into `options` and
// calls `save` once; whatever the end, LastOptionsPage becomes the page that
// was active. True on OK.
bool RunOptionsSheet(QWidget* parent, ConvOptions& options,
                     const std::function<void(const ConvOptions&)>& save);

// The main window's Options command: the sheet, saved into `store` on OK.
bool OnOptions(QWidget* parent, ConvOptions& options, RegistryStore& store);

}  // namespace tarnwick::app
