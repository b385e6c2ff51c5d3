/*
 * Shows the option pages as tabs in one dialog and copies the conversion options into them and
 * back. RunOptionsSheet builds the sheet, fills the page members from the options, runs it, and on
 * OK copies the members back and saves. Pages set up their controls when first activated, so an
 * unvisited page simply returns the values it was given. The sheet keeps its own active index
 * beside the tab widget's, which lets a page refuse to be left; m_switching marks tab changes made
 * by the code itself.
 */
#include "app/opt_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app_style.h"
#include "app/dialog_template.h"
#include "app/opt_flac_page.h"
#include "app/opt_mp3_page.h"
#include "app/opt_ogg_page.h"
#include "app/opt_opus_page.h"
#include "app/opt_output_page.h"
#include "app/opt_wav_page.h"
#include "app/window_placement.h"
#include "options/options_store.h"

namespace tarnwick::app {

COptSheet::COptSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Options"));
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("tabs"));
  // Every tab shows its whole caption: the sheet widens rather than scroll.
  m_tabs->setUsesScrollButtons(false);
  m_tabs->setElideMode(Qt::ElideNone);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setObjectName(QStringLiteral("1"));
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("2"));
  for (QPushButton* b : {m_ok, m_cancel}) b->setFixedSize(DluX(50), DluY(14));
  m_ok->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addSpacing(DluX(4));
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(DluX(7), DluY(7), DluX(7), DluY(7));
  layout->setSpacing(DluY(7));
  // The pages keep their template size; on a screen too small for them
  // they scroll inside the sheet, whose OK and Cancel stay in sight.
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("pages"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the tab widget grow to fill the scroll area when the sheet is larger than the pages need.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from the page to OK
  m_scroll->setWidget(m_tabs);
  layout->addWidget(m_scroll, 1);
  layout->addLayout(buttons);

  connect(m_tabs, &QTabWidget::currentChanged, this, &COptSheet::OnTabChanged);
  connect(m_ok, &QPushButton::clicked, this, &COptSheet::OnOK);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Adding the first tab makes it current and emits currentChanged, which the guard keeps from
// OnTabChanged. The vector and the tabs grow together, so one index serves both, and the tab
// widget becomes the owner of the page.
void COptSheet::AddPage(COptPage* page) {
  QScopedValueRollback guard(m_switching, true);
  m_pages.push_back(page);
  m_tabs->addTab(page, page->Caption());
}

// Before a page has been activated, the tab widget's own index is the answer.
int COptSheet::GetActiveIndex() const { return m_active < 0 ? m_tabs->currentIndex() : m_active; }

// Gives null for an index outside the pages; Activate and OnOK test for it.
COptPage* COptSheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// Runs before the base handler so that font, page and size are settled first. A dialog can be
// shown more than once, hence the m_initialised test in OnInitDialog.
void COptSheet::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void COptSheet::OnInitDialog() {
  if (m_initialised) return;
  m_initialised = true;
  m_font = DialogFont();
  ApplyFont(this, m_font);
  PutButtonsLastInTabOrder();
  // A start page outside the range opens the first: with six pages, 6 or -1 gives 0. This runs
  // before FitToScreen because a page's first activation may widen its texts and so change the
  // size needed.
  Activate(m_startPage >= 0 && m_startPage < GetPageCount() ? m_startPage : 0);
  FitToScreen();
}

// Adds up the layout by hand: pages, one spacing, the button row and the margins. The larger of
// the two hints is taken in each direction, so that neither is cut short.
QSize COptSheet::NaturalSize() const {
  const QMargins m = layout()->contentsMargins();
  const QSize pages = m_tabs->minimumSizeHint().expandedTo(m_tabs->sizeHint());
  return QSize(pages.width() + m.left() + m.right(),
               pages.height() + layout()->spacing() + m_ok->height() + m.top() + m.bottom());
}

void COptSheet::FitToScreen() {
  QSize size = NaturalSize();
  const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : screen();
  if (s != nullptr) {
    const QSize room = s->availableGeometry().size() - FrameExtra(this);
    // A scroll bar takes room from the pages; one direction that fits
    // needs none.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // Height is tested first because a vertical bar takes width. With room for 1000 x 700, a 15
    // pixel bar and pages needing 900 x 750, the sheet is too tall and becomes 915 wide; that
    // fits, so no horizontal bar is added, and the result is cut to 915 x 700.
    const bool tall = size.height() > room.height();
    if (tall) size.rwidth() += bar;
    const bool wide = size.width() > room.width();
    if (wide) size.rheight() += bar;
    m_scroll->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    size = size.boundedTo(room);
  }
  resize(size);
  if (s != nullptr) {
    // Centred over the owner as a dialog is, but never beyond the free area.
    QRect wanted(QPoint(0, 0), size);
    wanted.moveCenter(parentWidget() != nullptr ? parentWidget()->geometry().center()
                                                : s->availableGeometry().center());
    setGeometry(FitIntoAreas(wanted, {s->availableGeometry()}, FrameExtra(this)));
  }
}

void COptSheet::PutButtonsLastInTabOrder() {
  // The pages joined the sheet after its buttons, so their controls follow
  // OK and Cancel in the focus chain; Tab goes through the page first.
  QWidget* last = nullptr;
  // The focus chain is a ring, so the walk ends on coming back to the sheet. The last match wins,
  // which makes it the final page control in Tab order.
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
    // Qt reorders only widgets that take the focus by Tab.
    if (m_tabs->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
        w != static_cast<QWidget*>(m_tabs->tabBar()))
      last = w;
  }
  // With no page control that takes Tab, the order is left as it is.
  if (last == nullptr) return;
  QWidget::setTabOrder(last, m_ok);
  QWidget::setTabOrder(m_ok, m_cancel);
}

void COptSheet::Activate(int index) {
  {
    // Without the guard, setCurrentIndex would reach OnTabChanged as if the user had clicked. It
    // ends with this block, before the page's own set-up runs.
    QScopedValueRollback guard(m_switching, true);
    m_tabs->setCurrentIndex(index);
  }
  m_active = index;
  if (COptPage* page = GetPage(index)) page->EnsureInitialised();
}

// Qt reports the change after it has happened, so the old tab is put back before its page is
// asked. Going from tab 0 to 3: the sheet returns to 0, page 0 checks its controls, and tab 3 is
// activated if it agrees; otherwise 0 stays with its refused control in view.
void COptSheet::OnTabChanged(int index) {
  // Ignores the code's own switches, a change to the page already active, and changes made before
  // the first activation.
  if (m_switching || index == m_active || m_active < 0) return;
  // The page being left shows again while it decides.
  {
    QScopedValueRollback guard(m_switching, true);
    m_tabs->setCurrentIndex(m_active);
  }
  if (!GetPage(m_active)->OnKillActive()) return;
  Activate(index);
}

void COptSheet::OnOK() {
  // Checking the active page is enough: the other visited pages passed the same check when they
  // were left.
  if (COptPage* page = GetPage(m_active); page && !page->OnKillActive()) return;
  for (COptPage* page : m_pages) {
    // An unvisited page has empty lists, and reading them would replace the values copied from the
    // options.
    if (page->Initialised()) page->OnApply();
  }
  accept();
}

// Qt sends both accept and reject through here, so the last page is recorded on Cancel as well as
// on OK.
void COptSheet::done(int result) {
  m_nLastActive = GetActiveIndex();
  QDialog::done(result);
}

namespace {

// The Stereo / Mono radio pair of a page (0 stereo, 1 mono) and the stored
// channel count.
int RadioOfChannels(std::int32_t channels) { return channels == 2 ? 0 : 1; }
std::int32_t ChannelsOfRadio(int radio) { return radio == 0 ? 2 : 1; }

// Fills members only; the controls take them up when a page is first shown, so this has to run
// before the sheet appears.
void CopyOptionsToPages(const ConvOptions& o, const OptionPages& p) {
  COptMp3Page& mp3 = *p.mp3;
  mp3.m_bAuto = o.AutoDestMP3EncodingParam;
  mp3.m_nBitRate = o.MP3BitRate;
  mp3.m_nSampleRate = o.MP3SampleRate;
  // Stored 1 becomes radio 0, stored 0 becomes radio 1, and other values become radio 2, which
  // CopyPagesToOptions writes as 3.
  mp3.m_nChannel = o.MP3ChannelMode == 1 ? 0 : o.MP3ChannelMode == 0 ? 1 : 2;
  mp3.m_nId3Opt = o.ID3TagOpt;
  mp3.m_tag = o.ID3Tag;
  mp3.m_bAmplify = o.AmplifyMP3;
  mp3.m_nCoeff = o.AmplifyMP3Coeff;
  mp3.m_bWriteId3v2Tag = o.WriteId3v2Tag;
  mp3.m_bWriteInfoFrame = o.WriteMp3InfoFrame;

  COptOggPage& ogg = *p.ogg;
  ogg.m_bAuto = o.AutoDestOGGEncodingParam;
  // The page works in kbps: 128000 becomes 128. Integer division drops a remainder, so 127500
  // becomes 127.
  ogg.m_nBitRate = o.OGGBitRate / 1000;
  ogg.m_nSampleRate = o.OGGSampleRate;
  ogg.m_nChannel = RadioOfChannels(o.OGGChannels);
  ogg.m_nId3Opt = o.OGGID3TagOpt;
  ogg.m_tag = o.OGGID3Tag;
  ogg.m_bAmplify = o.AmplifyOGG;
  ogg.m_nCoeff = o.AmplifyOGGCoeff;

  COptWavPage& wav = *p.wav;
  wav.m_bAuto = o.AutoDestWAVEncodingParam;
  // This page's radios follow the channel count, 1 to radio 0 and 2 to radio 1, the reverse of the
  // order RadioOfChannels gives.
  wav.m_nChannel = o.WAVChannelNum - 1;
  wav.m_nBits = o.WAVBitsPerSample;
  wav.m_nSampleRate = o.WAVSampleRate;
  wav.m_bAmplify = o.AmplifyWAV;
  wav.m_nCoeff = o.AmplifyWAVCoeff;

  COptOutputPage& out = *p.output;
  out.m_nDestOpt = o.DestOutputFolderOpt;
  out.m_strFolder = QString::fromStdString(o.DestSpecifiedFolder);
  out.m_bCreateDirs = o.CreateDirs;
  out.m_bBrowseOutput = o.BrowseOutputFolder;
  out.m_nTargetExists = o.TargetExistsOpt;
  out.m_nSimultaneous = o.SimultaneousConversions;
  out.m_bConvertAllPairs = o.ConvertAllPairs;
  out.m_bMixSurroundDown = o.MixSurroundDown;
  out.m_strNamePattern = QString::fromStdString(o.OutputNamePattern);
  out.m_nLoudness = o.Loudness;
  out.m_nLoudnessTarget = o.LoudnessTarget;
  out.m_bLoudnessAlbum = o.LoudnessAlbum;

  COptFlacPage& flac = *p.flac;
  flac.m_bAuto = o.AutoDestFLACEncodingParam;
  flac.m_nSampleRate = o.FLACSampleRate;
  flac.m_nChannel = RadioOfChannels(o.FLACChannels);
  flac.m_nLevel = o.FLACCompressionLevel;
  flac.m_nBits = o.FLACBitsPerSample;
  flac.m_bVerify = o.FLACVerify;
  flac.m_nId3Opt = o.FLACID3TagOpt;
  flac.m_tag = o.FLACID3Tag;
  flac.m_bAmplify = o.AmplifyFLAC;
  flac.m_nCoeff = o.AmplifyFLACCoeff;

  // No sample rate is copied here; the member keeps the one the page's constructor set, which its
  // presets need for a match.
  COptOpusPage& opus = *p.opus;
  opus.m_bAuto = o.AutoDestOpusEncodingParam;
  opus.m_nBitRate = o.OpusBitRate;
  opus.m_nChannel = RadioOfChannels(o.OpusChannels);
  opus.m_nRateMode = o.OpusBitRateMode;
  opus.m_nId3Opt = o.OpusTagOpt;
  opus.m_tag = o.OpusTag;
  opus.m_bAmplify = o.AmplifyOpus;
  opus.m_nCoeff = o.AmplifyOpusCoeff;
}

}  // namespace

OptionPages BuildOptionsSheet(COptSheet& sheet, const ConvOptions& options) {
  // Created without a parent; AddPage hands them to the sheet's tab widget, so the returned
  // pointers are valid only as long as the sheet lives.
  const OptionPages pages{new COptMp3Page,    new COptOggPage,  new COptWavPage,
                          new COptOutputPage, new COptFlacPage, new COptOpusPage};
  CopyOptionsToPages(options, pages);
  // This order fixes the tab indexes that LastOptionsPage holds: MP3 is 0, Output 3, Opus 5.
  // Reordering the pages would make a stored index open a different one.
  sheet.AddPage(pages.mp3);
  sheet.AddPage(pages.ogg);
  sheet.AddPage(pages.wav);
  sheet.AddPage(pages.output);
  sheet.AddPage(pages.flac);
  sheet.AddPage(pages.opus);
  sheet.SetActivePage(options.LastOptionsPage);
  return pages;
}

void CopyPagesToOptions(const OptionPages& p, ConvOptions& o) {
  const COptMp3Page& mp3 = *p.mp3;
  // With Auto, the stored manual values are left alone, so the user's earlier bit rate, sample
  // rate and channels are still there when Auto is switched off. The other format pages follow the
  // same rule.
  if (mp3.m_bAuto) {
    o.AutoDestMP3EncodingParam = 1;
  } else {
    o.AutoDestMP3EncodingParam = 0;
    o.MP3BitRate = mp3.m_nBitRate;
    o.MP3SampleRate = mp3.m_nSampleRate;
    o.MP3ChannelMode = mp3.m_nChannel == 0 ? 1 : mp3.m_nChannel == 1 ? 0 : 3;
  }
  o.ID3TagOpt = mp3.m_nId3Opt;
  o.ID3Tag = mp3.m_tag;
  o.AmplifyMP3 = mp3.m_bAmplify;
  // The coefficient is stored even while Amplify is off, so it returns when the box is ticked
  // again.
  o.AmplifyMP3Coeff = mp3.m_nCoeff;
  o.WriteId3v2Tag = mp3.m_bWriteId3v2Tag;
  o.WriteMp3InfoFrame = mp3.m_bWriteInfoFrame;

  const COptOggPage& ogg = *p.ogg;
  if (ogg.m_bAuto) {
    o.AutoDestOGGEncodingParam = 1;
  } else {
    o.AutoDestOGGEncodingParam = 0;
    o.OGGSampleRate = ogg.m_nSampleRate;
    o.OGGBitRate = ogg.m_nBitRate * 1000;
    o.OGGChannels = ChannelsOfRadio(ogg.m_nChannel);
  }
  o.OGGID3TagOpt = ogg.m_nId3Opt;
  o.OGGID3Tag = ogg.m_tag;
  o.AmplifyOGG = ogg.m_bAmplify;
  o.AmplifyOGGCoeff = ogg.m_nCoeff;

  const COptWavPage& wav = *p.wav;
  if (wav.m_bAuto) {
    o.AutoDestWAVEncodingParam = 1;
  } else {
    o.AutoDestWAVEncodingParam = 0;
    o.WAVBitsPerSample = wav.m_nBits;
    o.WAVSampleRate = wav.m_nSampleRate;
    o.WAVChannelNum = wav.m_nChannel + 1;
  }
  o.AmplifyWAV = wav.m_bAmplify;
  o.AmplifyWAVCoeff = wav.m_nCoeff;

  const COptOutputPage& out = *p.output;
  o.DestOutputFolderOpt = out.m_nDestOpt;
  o.DestSpecifiedFolder = out.m_strFolder.toStdString();
  o.BrowseOutputFolder = out.m_bBrowseOutput;
  o.CreateDirs = out.m_bCreateDirs;
  o.TargetExistsOpt = out.m_nTargetExists;
  o.SimultaneousConversions = out.m_nSimultaneous;
  o.ConvertAllPairs = out.m_bConvertAllPairs;
  o.MixSurroundDown = out.m_bMixSurroundDown;
  o.OutputNamePattern = out.m_strNamePattern.toStdString();
  o.Loudness = out.m_nLoudness;
  o.LoudnessTarget = out.m_nLoudnessTarget;
  o.LoudnessAlbum = out.m_bLoudnessAlbum;

  const COptFlacPage& flac = *p.flac;
  if (flac.m_bAuto) {
    o.AutoDestFLACEncodingParam = 1;
  } else {
    o.AutoDestFLACEncodingParam = 0;
    o.FLACSampleRate = flac.m_nSampleRate;
    o.FLACChannels = ChannelsOfRadio(flac.m_nChannel);
  }
  // Level, bits per sample and Verify are stored outside the Auto test, so changes to them are
  // kept in either mode.
  o.FLACCompressionLevel = flac.m_nLevel;
  o.FLACBitsPerSample = flac.m_nBits;
  o.FLACVerify = flac.m_bVerify;
  o.FLACID3TagOpt = flac.m_nId3Opt;
  o.FLACID3Tag = flac.m_tag;
  o.AmplifyFLAC = flac.m_bAmplify;
  o.AmplifyFLACCoeff = flac.m_nCoeff;

  const COptOpusPage& opus = *p.opus;
  if (opus.m_bAuto) {
    o.AutoDestOpusEncodingParam = 1;
  } else {
    o.AutoDestOpusEncodingParam = 0;
    o.OpusBitRate = opus.m_nBitRate;
    o.OpusChannels = ChannelsOfRadio(opus.m_nChannel);
  }
  // The rate mode is likewise stored with Auto, whose choice does not disable those radios.
  o.OpusBitRateMode = opus.m_nRateMode;
  o.OpusTagOpt = opus.m_nId3Opt;
  o.OpusTag = opus.m_tag;
  o.AmplifyOpus = opus.m_bAmplify;
  o.AmplifyOpusCoeff = opus.m_nCoeff;
}

bool RunOptionsSheet(QWidget* parent, ConvOptions& options,
                     const std::function<void(const ConvOptions&)>& save) {
  COptSheet sheet(parent);
  // The pages belong to the sheet, so they must be copied back before it goes out of scope at the
  // end of this function.
  const OptionPages pages = BuildOptionsSheet(sheet, options);
  const bool ok = sheet.exec() == QDialog::Accepted;
  if (ok) {
    CopyPagesToOptions(pages, options);
    save(options);
  }
  // Set on Cancel too, when it is the one option that changes. It follows the save, so the
  // callback receives the earlier index.
  options.LastOptionsPage = sheet.m_nLastActive;
  return ok;
}

bool OnOptions(QWidget* parent, ConvOptions& options, RegistryStore& store) {
  // Capturing the store by reference is sound because the callback runs, if at all, before
  // RunOptionsSheet returns.
  return RunOptionsSheet(parent, options, [&store](const ConvOptions& o) {
    SaveOptions(o, store, SAVE_OPTIONS);
  });
}

}  // namespace tarnwick::app
