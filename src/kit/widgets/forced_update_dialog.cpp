/*
 * Builds and shows a modal update card centred on a dimmed cover over the owner window.
 * openForcedUpdateDialog closes the dialog held in a shared slot, stores the new one there and
 * opens it; the dialog creates the content, which stacks a banner, texts and a three-page action
 * area. Clicks travel outward as signals: the content emits them, and the dialog itself answers
 * only the one for later, by closing. Progress and failures travel inward through showStep and
 * showFailure on the content. reject() is empty, so code that must close the dialog goes through
 * done().
 */
#include "kit/widgets/forced_update_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"

namespace {

constexpr char _kBannerAsset[] = "assets/update_files/update_banner.png";

// The one slot for the open dialog. The QPointer turns null by itself when the dialog is deleted,
// so a close needs no step to clear it.
QPointer<ForcedUpdateDialog>& _current() {
  static QPointer<ForcedUpdateDialog> dialog;
  return dialog;
}

// Plain text format keeps markup in a text, such as a failure message, visible as typed instead of
// being rendered. The label belongs to parent; callers only place it in a layout.
QLabel* _text(const QString& text, double pixelSize, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  // A font's pixel size must be above zero, so a tiny scale that rounds to 0 still gives 1.
  font.setPixelSize(qMax(1, qRound(pixelSize)));
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(palette);
  return label;
}

// A translucent pill behind a short text.
class _Chip final : public QLabel {
 public:
  _Chip(const QString& text, double scale, QWidget* parent) : QLabel(text, parent), _scale(scale) {
    setTextFormat(Qt::PlainText);
    QFont chipFont = font();
    chipFont.setPixelSize(qMax(1, qRound(std::clamp(12 * scale, Responsive::kMinFont, Responsive::kMaxFont))));
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setContentsMargins(qRound(12 * scale), qRound(5 * scale), qRound(12 * scale), qRound(5 * scale));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppColors::kUpdateChipFill));
    // Half the height as radius makes both ends full half circles, whatever height the font and
    // margins lead to.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The label's own painting opens another painter on this widget, and only one may be active at
    // a time, so this one ends first. The pill must come before the text or it would cover it.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  double _scale;
};

// Blue gradient with the banner picture over it, rounded like the card's top.
class _Banner final : public QWidget {
 public:
  _Banner(double scale, QWidget* parent) : QWidget(parent), _scale(scale) {
    // Loaded once here, not on each paint. If the picture can't be loaded the image stays null and
    // paintEvent leaves the gradient alone.
    _picture = QImage(assetResourcePath(QString::fromLatin1(_kBannerAsset)));
    setFixedHeight(qRound(210 * scale));
    auto* column = new QVBoxLayout(this);
    const int side = qRound(24 * scale);
    column->setContentsMargins(side, qRound(16 * scale), side, qRound(22 * scale));
    column->setSpacing(qRound(8 * scale));

    auto* chip = new _Chip(QStringLiteral("✨ New Update Available"), scale, this);
    chip->setObjectName(QStringLiteral("update_banner_chip"));
    column->addWidget(chip, 0, Qt::AlignRight | Qt::AlignTop);
    column->addStretch(1);
    // The size follows the scale but stays within 8 to 56 pixels: a scale of 0.25 gives 6, raised
    // to 8, and a scale of 3 gives 72, cut to 56.
    auto* title = _text(QStringLiteral("Smarter Clinical Workflow"), std::clamp(24 * scale, 8.0, 56.0), QFont::Bold,
                        AppColors::kWhite, this);
    title->setObjectName(QStringLiteral("update_banner_title"));
    column->addWidget(title);
    auto* line = _text(
        QStringLiteral("Discover the latest improvements designed to make your workflow faster and more efficient."),
        std::clamp(14 * scale, 8.0, 56.0), QFont::Normal, AppColors::kWhite, this);
    line->setObjectName(QStringLiteral("update_banner_text"));
    column->addWidget(line);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // Must equal the radius in ForcedUpdateDialogContent::paintEvent. The banner lies on top of
    // the card, so a different curve would show the card's corner or stick out past it.
    const double radius = 20 * _scale;
    QPainterPath shape;
    // The outline runs from the bottom left up and round to the bottom right. Only the top corners
    // are curved, each with the box corner as control point; the bottom stays square because the
    // card's body continues there.
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + radius);
    shape.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
    shape.lineTo(box.right() - radius, box.top());
    shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
    shape.lineTo(box.right(), box.bottom());
    shape.closeSubpath();
    // Set before the fills, so that the gradient and the picture are both cut to the rounded
    // shape.
    painter.setClipPath(shape);

    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(AppColors::kUpdateBannerStart));
    gradient.setColorAt(1, QColor::fromRgba(AppColors::kUpdateBannerEnd));
    painter.fillRect(box, gradient);
    if (!_picture.isNull()) painter.drawImage(fitImageRect(ImageFit::cover, _picture.size(), box), _picture);
  }

 private:
  double _scale;
  QImage _picture;
};

}  // namespace

// Builds the whole card once at the given scale; later calls only switch the action page and
// change texts. The buttons do no work of their own: they emit signals, and the page stays as it
// is until showStep is called.
ForcedUpdateDialogContent::ForcedUpdateDialogContent(const InstallerVersionData& data, double scale, QWidget* parent)
    : QWidget(parent), _data(data), _scale(scale) {
  setObjectName(QStringLiteral("forced_update_content"));
  // Leaves the corners outside the rounded card unpainted, so the dialog's barrier shows through
  // them.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(qRound(560 * scale));
  auto sp = [scale](double size) { return std::clamp(size * scale, Responsive::kMinFont, Responsive::kMaxFont); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new _Banner(scale, this));

  auto* body = new QVBoxLayout();
  const int side = qRound(28 * scale);
  body->setContentsMargins(side, qRound(24 * scale), side, qRound(26 * scale));
  body->setSpacing(qRound(10 * scale));
  auto* heading = _text(QStringLiteral("OVRA v") + data.version + QStringLiteral(" on your desktop"), sp(22),
                        QFont::Bold, AppColors::kUpdateHeading, this);
  heading->setObjectName(QStringLiteral("update_heading"));
  body->addWidget(heading);
  auto* text = _text(QStringLiteral("A smarter workspace to manage patients, monitor treatments, and track progress "
                                    "with confidence."),
                     sp(15), QFont::Normal, AppColors::kUpdateBody, this);
  text->setObjectName(QStringLiteral("update_text"));
  body->addWidget(text);
  body->addSpacing(qRound(12 * scale));
  _failureText = _text(QString(), sp(14), QFont::Medium, AppColors::kError, this);
  _failureText->setObjectName(QStringLiteral("update_failure_text"));
  // An explicitly hidden label stays hidden when the card is shown and takes no room in the layout
  // until showFailure gives it a text.
  _failureText->hide();
  body->addWidget(_failureText);

  // The order in which the pages are added fixes their indexes, and showStep relies on them: 0 for
  // the buttons, 1 for the download, 2 for installing.
  _actions = new QStackedWidget(this);
  _actions->setObjectName(QStringLiteral("update_actions"));

  // Buttons.
  auto* buttons = new QWidget(_actions);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(qRound(12 * scale));
  AppButton::Params later;
  later.text = QStringLiteral("Remind me Later");
  later.color = QColor::fromRgba(AppColors::kWhite);
  later.borderColor = QColor::fromRgba(AppColors::kUpdateOutline);
  later.showBorder = true;
  later.textColor = QColor::fromRgba(AppColors::kUpdateHeading);
  later.fontSize = sp(15);
  later.fontWeight = QFont::DemiBold;
  later.radius = 100 * scale;
  later.padding = QMarginsF(18 * scale, 12 * scale, 18 * scale, 12 * scale);
  later.onTap = [this] { emit remindLaterRequested(); };
  auto* laterButton = new AppButton(later, buttons);
  laterButton->setObjectName(QStringLiteral("update_remind_later"));
  // Starts as a copy, so both buttons share font, radius and padding. Whatever must differ is set
  // again below, onTap above all, or this button would ask for the reminder. Shared settings
  // belong above this line.
  AppButton::Params install = later;
  install.text = QStringLiteral("Install Now");
  install.color = QColor::fromRgba(AppColors::kPrimaryButton);
  install.borderColor = QColor::fromRgba(AppColors::kPrimaryButton);
  install.showBorder = false;
  install.textColor = QColor::fromRgba(AppColors::kWhite);
  install.onTap = [this] { emit installRequested(); };
  auto* installButton = new AppButton(install, buttons);
  installButton->setObjectName(QStringLiteral("update_install_now"));
  buttonRow->addWidget(laterButton, 1);
  buttonRow->addWidget(installButton, 1);
  _actions->addWidget(buttons);

  // Download progress.
  auto* downloading = new QWidget(_actions);
  auto* progressColumn = new QVBoxLayout(downloading);
  progressColumn->setContentsMargins(0, qRound(8 * scale), 0, qRound(8 * scale));
  progressColumn->setSpacing(qRound(10 * scale));
  _progressBar = new QProgressBar(downloading);
  _progressBar->setObjectName(QStringLiteral("update_progress_bar"));
  // A thousand steps let the bar move by tenths of a percent, finer than the whole percent in the
  // text.
  _progressBar->setRange(0, 1000);
  _progressBar->setTextVisible(false);
  _progressBar->setFixedHeight(qMax(2, qRound(6 * scale)));
  QPalette barPalette = _progressBar->palette();
  barPalette.setColor(QPalette::Base, QColor::fromRgba(AppColors::kUpdateProgressTrack));
  barPalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kUpdateProgressTrack));
  barPalette.setColor(QPalette::Highlight, QColor::fromRgba(AppColors::kUpdateProgressFill));
  _progressBar->setPalette(barPalette);
  progressColumn->addWidget(_progressBar);
  _progressText = _text(QString(), sp(14), QFont::Medium, AppColors::kUpdateBody, downloading);
  _progressText->setObjectName(QStringLiteral("update_progress_text"));
  _progressText->setAlignment(Qt::AlignCenter);
  progressColumn->addWidget(_progressText);
  _actions->addWidget(downloading);

  // Installing.
  auto* installing = new QWidget(_actions);
  auto* installingRow = new QHBoxLayout(installing);
  installingRow->setContentsMargins(0, qRound(8 * scale), 0, qRound(8 * scale));
  installingRow->setSpacing(qRound(10 * scale));
  installingRow->addStretch(1);
  auto* spinner = new BusySpinner(QSizeF(18 * scale, 18 * scale), 2 * scale,
                                  QColor::fromRgba(AppColors::kUpdateProgressFill), installing);
  spinner->setObjectName(QStringLiteral("update_installing_spinner"));
  installingRow->addWidget(spinner);
  auto* installingText = _text(QStringLiteral("Installing…"), sp(14), QFont::Medium, AppColors::kUpdateBody, installing);
  installingText->setObjectName(QStringLiteral("update_installing_text"));
  // Undoes the wrapping set by _text, so the words stay on one line beside the spinner between the
  // two stretches.
  installingText->setWordWrap(false);
  installingRow->addWidget(installingText);
  installingRow->addStretch(1);
  _actions->addWidget(installing);

  body->addWidget(_actions);
  column->addLayout(body);
}

// The cast drops the fraction: 0.456 gives 45% and 0.999 gives 99%, so 100% doesn't appear before
// progress reaches 1.
QString ForcedUpdateDialogContent::downloadingText(double progress) {
  return QStringLiteral("Downloading… ") + QString::number(static_cast<int>(progress * 100)) + QStringLiteral("%");
}

void ForcedUpdateDialogContent::showStep(Step step, double progress) {
  switch (step) {
    case Step::downloading:
      // Progress is held within 0 to 1 before it is scaled to the bar's range: 0.456 sets 456, and
      // 1.2 sets 1000.
      _progressBar->setValue(qRound(qBound(0.0, progress, 1.0) * 1000));
      _progressText->setText(downloadingText(progress));
      _actions->setCurrentIndex(1);
      break;
    case Step::installing: _actions->setCurrentIndex(2); break;
    case Step::offered: _actions->setCurrentIndex(0); break;
  }
}

// Independent of the step: the action page stays as it is, and the message remains through later
// showStep calls until an empty text is passed.
void ForcedUpdateDialogContent::showFailure(const QString& text) {
  _failureText->setText(text);
  _failureText->setVisible(!text.isEmpty());
}

void ForcedUpdateDialogContent::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  const double radius = 20 * _scale;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

ForcedUpdateDialog::ForcedUpdateDialog(const InstallerVersionData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("forced_update_dialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  // A closed dialog deletes itself, so a pointer kept by a caller must not outlive the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);

  // Taken once, at construction. A later resize of the window moves the barrier and recentres the
  // card, but the card keeps its scale.
  const double scale = Responsive::fromSize(parent != nullptr ? QSizeF(parent->size()) : DesignScale::windowSize()).scale;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _content = new ForcedUpdateDialogContent(data, scale, this);
  // done() is used because reject() does nothing here; it hides the dialog and reports the
  // rejected result.
  connect(_content, &ForcedUpdateDialogContent::remindLaterRequested, this, [this] { done(QDialog::Rejected); });
  layout->addWidget(_content, 0, Qt::AlignCenter);

  // The dialog is a window of its own and doesn't follow its parent, so it watches the parent's
  // moves and resizes to stay over it.
  if (parent != nullptr) parent->installEventFilter(this);
  _coverWindow();
}

ForcedUpdateDialog* ForcedUpdateDialog::current() { return _current().data(); }

// Esc and the window's close end up here: only "Remind me Later" closes the dialog.
void ForcedUpdateDialog::reject() {}

void ForcedUpdateDialog::_coverWindow() {
  const QWidget* owner = parentWidget();
  if (owner != nullptr) {
    // A window's geometry is in screen coordinates, so the owner's top left corner is mapped to
    // the screen first.
    setGeometry(QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()));
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
}

// Only looks on: the event goes to the base class and isn't swallowed here, so the parent still
// handles its own move or resize.
bool ForcedUpdateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) _coverWindow();
  return QDialog::eventFilter(watched, event);
}

void ForcedUpdateDialog::paintEvent(QPaintEvent*) {
  // The barrier: the window beneath stays visible, dimmed.
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kUpdateBarrier));
}

ForcedUpdateDialog* openForcedUpdateDialog(QWidget* window, const InstallerVersionData& data) {
  // The old dialog closes before the slot is overwritten. Its later deletion can't clear the slot,
  // which by then points to the new dialog.
  if (ForcedUpdateDialog* previous = _current()) previous->done(QDialog::Rejected);
  auto* dialog = new ForcedUpdateDialog(data, window);
  _current() = dialog;
  dialog->open();
  return dialog;
}
