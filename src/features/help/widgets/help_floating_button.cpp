/*
 * Keeps a help picture at the bottom right of its host widget, grows a text pill to its left while
 * the pointer is over it, and opens two overlays above it: a menu of options and the support form.
 * Pointer events drive _pillShown, from which _place() derives the widget's geometry and
 * paintEvent() the drawing, so a change to it needs both. A left click on the picture opens the
 * menu; a choice there opens a booking address or, one event-loop turn later, the form. Both
 * overlays are placed through _cardAnchor(), from the window's size rather than the button's
 * position.
 */
#include "features/help/widgets/help_floating_button.h"

#include <QCoro/QCoroTask>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <memory>

#include "core/constants/build_settings.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/link_opener.h"
#include "core/utils/responsive.h"
#include "features/help/widgets/support_issue_dialog.h"
#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/snack_host.h"
#include "state/cover_rule.h"

namespace {

// QColor's constructor from a QRgb ignores the alpha byte; fromRgba() keeps it.
QColor _helpRgb(QRgb value) { return QColor::fromRgba(value); }

// openRaiseAnIssueDialog() looks for this object name to see whether a form is already open, so
// the overlay it creates has to carry it.
const QString kSupportOverlay = QStringLiteral("support_issue_overlay");
const QString kHelpPicture = QStringLiteral("assets/new_ui/need_help_icon.svg");
const QString kPillText = QStringLiteral("Need Support?");
// Design units: the picture's side, and its distance from the window's right and bottom edges.
constexpr double kPictureSide = 100;
constexpr double kRightInset = 24;
constexpr double kBottomInset = 1;
// The options card and the form stand just above the picture, their right edge at its middle.
constexpr double kCardRightInset = kRightInset + kPictureSide / 2;
// With these values the card's edges lie 24 + 50 = 74 units from the right and 1 + 100 + 4 = 105
// units from the bottom.
constexpr double kCardBottomInset = kBottomInset + kPictureSide + 4;
constexpr double kOptionsCardWidth = 220;
constexpr double kFormWidth = 350;
constexpr double kFormMaxHeight = 760;

// Takes the task by value, so the coroutine's own frame holds it until it ends. Exceptions stop
// here because nobody awaits the result.
QCoro::Task<> _runQuietly(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// Right and bottom edges of the card above the button, in the window's pixels.
QPoint _cardAnchor(const QSize& window) {
  return {window.width() - qRound(design::w(kCardRightInset)), window.height() - qRound(design::h(kCardBottomInset))};
}

// The returned Task can be dropped: a QCoro coroutine starts at once and runs on without its Task
// object.
void _openExternalLink(const QString& address) { _runQuietly(launchURL(address)); }

// A label without a booking address gives an empty string, which the caller takes as nothing to
// open.
QString _bookingAddressOf(const QString& label) {
  if (label == HelpFloatingButton::kTechnicalTraining) return BuildSettings::technicalTrainingUrl();
  if (label == HelpFloatingButton::kClinicalTraining) return BuildSettings::clinicalTrainingUrl();
  return {};
}

// One option: icon and label; the whole row is the button.
class _HelpOptionRow final : public QWidget {
 public:
  // Sizes are worked out once, here; _openHelpOptionsMenu() builds a new card with new rows for
  // each opening.
  _HelpOptionRow(const QString& label, const QString& iconAsset, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; without it the hover fill in
    // paintEvent() would not follow the pointer.
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    const double scale = Responsive::fromSize(DesignScale::windowSize()).scale;
    row->setContentsMargins(qRound(14 * scale), qRound(11 * scale), qRound(14 * scale), qRound(11 * scale));
    row->setSpacing(qRound(10 * scale));
    if (!iconAsset.isEmpty()) {
      auto* icon = showLocalSvg(iconAsset, 18 * scale, 18 * scale, std::nullopt);
      icon->setParent(this);
      // Mouse events on the icon, and on the text below, fall through to the row, which handles
      // the release for its whole area.
      icon->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(icon);
    }
    auto* text = new QLabel(label, this);
    text->setFont(fieldFont(Responsive::fromSize(DesignScale::windowSize()).sp(14), 500));
    setFieldTextColor(text, _helpRgb(AppColors::kValueText));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter painter(this);
    painter.fillRect(rect(), _helpRgb(AppColors::kRowHover));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The pressed widget keeps the mouse until release, so a press dragged off the row ends here
    // too; the rect test keeps it from choosing the option.
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// The white card of the three options, divided by thin lines.
class _HelpOptionsCard final : public QWidget {
 public:
  _HelpOptionsCard(std::function<void(const QString&)> onSelected, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("help_options_card"));
    auto* column = new QVBoxLayout(this);
    // No side margins, so a row's hover fill reaches across the card; those above and below leave
    // room for the rounded corners.
    column->setContentsMargins(0, qRound(design::r(6)), 0, qRound(design::r(6)));
    column->setSpacing(0);
    const struct {
      QString label;
      QString icon;
      const char* key;
    } options[] = {{HelpFloatingButton::kTechnicalTraining, QStringLiteral("assets/new_ui/technical_icon.svg"),
                    "help_option_technical"},
                   {HelpFloatingButton::kClinicalTraining, QStringLiteral("assets/new_ui/book_demo_icon.svg"),
                    "help_option_clinical"},
                   {HelpFloatingButton::kRaiseAnIssue, QStringLiteral("assets/new_ui/raise_issue_icon.svg"),
                    "help_option_raise_issue"}};
    bool first = true;
    for (const auto& option : options) {
      if (!first) column->addWidget(makeDivider(this));
      first = false;
      // The row's callback holds copies of onSelected and the label, since the options array is
      // gone once this constructor returns.
      auto* row = new _HelpOptionRow(option.label, option.icon, [onSelected, label = option.label] { onSelected(label); },
                                     this);
      row->setObjectName(QString::fromLatin1(option.key));
      column->addWidget(row);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = design::r(12);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, _helpRgb(AppColors::kWhite));
    painter.setPen(QPen(_helpRgb(AppColors::kDivider), 1));
    painter.drawPath(path);
  }
};

// The card's callback must close an overlay that is created only after the card. Both therefore
// share overlayHandle, a slot filled in the last step; the QPointer in it turns null when the
// overlay is destroyed, and it owns nothing.
void _openHelpOptionsMenu(HelpFloatingButton* button) {
  QPointer<HelpFloatingButton> guard(button);
  auto overlayHandle = std::make_shared<QPointer<DismissibleOverlay>>();
  auto* card = new _HelpOptionsCard(
      [overlayHandle, guard](const QString& label) {
        if (*overlayHandle) (*overlayHandle)->close();
        if (label == HelpFloatingButton::kRaiseAnIssue) {
          // After this frame: the options card is gone before the form opens.
          QTimer::singleShot(0, guard, [guard] {
            if (guard) openRaiseAnIssueDialog(guard);
          });
          return;
        }
        const QString address = _bookingAddressOf(label);
        // With an empty address the choice does no more than close the menu.
        if (!address.isEmpty()) _openExternalLink(address);
      },
      nullptr);
  // Turns a window size into the card's box: the right and bottom edges are fixed at the anchor,
  // and the card extends left and up. At a scale of 1 in a 1920 by 1080 window the anchor is
  // (1846, 975), so the 220 wide card starts at x = 1626.
  auto* overlay = new DismissibleOverlay(button->window(), card, 0x00000000, [card](const QSize& size) {
    const QPoint anchor = _cardAnchor(size);
    const int width = qRound(kOptionsCardWidth * Responsive::fromSize(size).scaleW);
    const int height = card->sizeHint().height();
    return QRect(anchor.x() - width, anchor.y() - height, width, height);
  });
  overlay->setObjectName(QStringLiteral("help_options_overlay"));
  // A press on a live card goes to the card, not to closing the menu.
  new LiveCover(overlay, card);
  *overlayHandle = overlay;
}

}  // namespace

// host must not be null: it becomes the parent and its events are filtered. The explicit show() is
// needed because a child created under a visible parent stays hidden otherwise.
HelpFloatingButton::HelpFloatingButton(QWidget* host) : QWidget(host) {
  setObjectName(QStringLiteral("help_floating_button"));
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  _pillAnimation = new QVariantAnimation(this);
  _pillAnimation->setDuration(kPillAnimationMs);
  _pillAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_pillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The widget's left edge moves with the pill, so each animation step redoes the geometry
    // before the repaint.
    _pillShown = value.toDouble();
    _place();
    update();
  });
  host->installEventFilter(this);
  _place();
  raise();
  show();
  keepClearOfSnacks(this);
}

// At a scale of 1 this is 24 + 100 = 124 pixels; the pill is not counted.
int HelpFloatingButton::reservedWidth() { return qRound(design::w(kRightInset + kPictureSide)); }

// The picture is square, its side scaled with the width.
int HelpFloatingButton::reservedHeight() { return qRound(design::h(kBottomInset) + design::w(kPictureSide)); }

// Width of the part left of the picture when fully grown: the text, 28 units of padding and half
// the picture's side. A text 110 wide gives 110 + 28 + 50 = 188 at a scale of 1. The font must
// match the one in paintEvent(), or the measured room would not suit the drawn text.
double HelpFloatingButton::_fullPillWidth() const {
  const QFontMetricsF metrics(fieldFont(design::sp(15), 600));
  return metrics.horizontalAdvance(kPillText) + design::w(28) + design::w(kPictureSide) / 2;
}

// Fixes the right and bottom edges and lets the pill widen the widget to the left, so the picture
// stands still in the window. At a scale of 1 in a 1920 by 1080 host the bare button is at (1796,
// 979), 100 square; with a pill of 188 it starts at x = 1608 and is 288 wide.
void HelpFloatingButton::_place() {
  QWidget* host = parentWidget();
  if (host == nullptr) return;
  const int side = qRound(design::w(kPictureSide));
  const int pill = qRound(_fullPillWidth() * _pillShown);
  const int right = host->width() - qRound(design::w(kRightInset));
  const int bottom = host->height() - qRound(design::h(kBottomInset));
  setGeometry(QRect(right - side - pill, bottom - side, side + pill, side));
  raise();
}

// In the widget's own coordinates: the square at the right end, whatever the pill's present width.
QRectF HelpFloatingButton::_pictureRect() const {
  const double side = design::w(kPictureSide);
  return {width() - side, 0, side, side};
}

bool HelpFloatingButton::eventFilter(QObject* watched, QEvent* event) {
  // A child added to the host later is stacked above this button, so ChildAdded places and raises
  // it again. The event is passed on, not consumed, and the host still handles it.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    _place();
  }
  return QWidget::eventFilter(watched, event);
}

void HelpFloatingButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  _isHovered = true;
  _pillAnimation->stop();
  // Growth starts from the share shown now, so the pill does not jump if it is already partly out.
  _pillAnimation->setStartValue(_pillShown);
  _pillAnimation->setEndValue(1.0);
  _pillAnimation->start();
}

void HelpFloatingButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  _isHovered = false;
  // The pill goes at once, as the pointer leaves.
  _pillAnimation->stop();
  // The animation has to be stopped before this, or its next step would set the share above 0
  // again.
  _pillShown = 0;
  _place();
  update();
}

void HelpFloatingButton::mouseReleaseEvent(QMouseEvent* event) {
  // Only the picture's square opens the menu; a release on the pill is ignored.
  if (event->button() == Qt::LeftButton && _pictureRect().contains(event->position())) _openHelpOptionsMenu(this);
}

void HelpFloatingButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF picture = _pictureRect();
  if (_pillShown > 0) {
    const double pillHeight = design::w(44);
    const QRectF pill(0, picture.center().y() - pillHeight / 2, picture.center().x(), pillHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_helpRgb(AppColors::kHelpPill));
    painter.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
    painter.save();
    // The pill's right end is the picture's middle, so taking off half the picture's width ends
    // the clip at the picture's left edge. The growing pill uncovers the text bit by bit and none
    // of it runs under the picture.
    painter.setClipRect(pill.adjusted(design::w(14), 0, -picture.width() / 2, 0));
    painter.setPen(_helpRgb(AppColors::kWhite));
    painter.setFont(fieldFont(design::sp(15), 600));
    painter.drawText(pill.adjusted(design::w(16), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kPillText);
    painter.restore();
  }
  // Drawn last, over the pill's right end. The inset is 8 pixels at every scale.
  QSvgRenderer(assetResourcePath(kHelpPicture)).render(&painter, picture.adjusted(8, 8, -8, -8));
}

// Built from the inside out: holder, form, overlay. The form's close callback exists before the
// overlay does, so it looks the overlay up as the holder's parent when it runs.
void openRaiseAnIssueDialog(QWidget* context) {
  if (context == nullptr) return;
  QWidget* window = context->window();
  // One form: one that stepped aside for a patient comes back with what was typed in it.
  if (window->findChild<DismissibleOverlay*>(kSupportOverlay, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* holder = new QWidget();
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<QWidget> holderGuard(holder);
  auto* form = new SupportIssueDialog(
      [holderGuard] {
        if (!holderGuard) return;
        if (auto* overlay = qobject_cast<DismissibleOverlay*>(holderGuard->parentWidget())) overlay->close();
      },
      holder);
  layout->addWidget(form);
  auto* overlay = new DismissibleOverlay(window, holder, AppColors::kSupportBarrier, [form](const QSize& size) {
    const Responsive scale = Responsive::fromSize(size);
    const QPoint anchor = _cardAnchor(size);
    const int width = qRound(kFormWidth * scale.scaleW);
    const int room = anchor.y() - qRound(design::h(16));
    // Has to run before preferredHeight(), which would otherwise measure fonts and fixed heights
    // of the earlier scale.
    form->applyScale();
    const int wanted = form->preferredHeight();
    // The smallest of the form's wish, the fixed maximum and the room above the anchor. At a scale
    // of 1 in a window 1080 high the room is 975 - 16 = 959, so a form wanting 900 gets 760; at
    // 700 high the room is 579 and decides.
    const int height = std::min({wanted, qRound(kFormMaxHeight * scale.scaleH), room});
    return QRect(anchor.x() - width, anchor.y() - height, width, height);
  });
  overlay->setObjectName(kSupportOverlay);
  // The live cards stay uncovered beside the form, and while one needs the
  // doctor the form steps aside whole, keeping what was typed, until it is dealt with.
  auto* live = new LiveCover(overlay, holder);
  // Narrower or shorter beside the live cards, never cut: the body scrolls.
  live->setFit(
      [holder](const QSize& room, const QSize& wanted) {
        // The minimum size is read at each call, since it changes with the scale and with the
        // fields shown.
        return LiveCover::shrinksTo(holder->minimumSizeHint())(room, wanted);
      },
      QStringLiteral("The support form"));
  const auto follow = [live] {
    live->setSteppedAside(CoverRule::instance().liveCardNeedsDoctor(),
                          CoverRule::waitingText(QStringLiteral("The support form")));
  };
  // The rule object is shared, so live is the context: the connection ends with this form's cover.
  QObject::connect(&CoverRule::instance(), &CoverRule::changed, live, follow);
  // The signal reports later changes only; a card already waiting when the form opens is dealt
  // with here.
  if (CoverRule::instance().liveCardNeedsDoctor()) follow();
  // A press beside the form closes it only while nothing typed would go with it.
  QPointer<SupportIssueDialog> formGuard(form);
  // hasInput() also counts a chosen category and an attached image, so these keep the form open as
  // well.
  overlay->setKeepsOpenWhile([formGuard] { return formGuard && formGuard->hasInput(); });
  QPointer<DismissibleOverlay> overlayGuard(overlay);
  // Queued, so refit() runs after the form's _refresh(), which emits the signal, has returned.
  QObject::connect(form, &SupportIssueDialog::contentChanged, overlay, [overlayGuard] {
    if (overlayGuard) overlayGuard->refit();
  }, Qt::QueuedConnection);
}
