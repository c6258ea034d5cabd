#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QSvgWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/dialog_end.h"
#include "kit/widgets/live_cover.h"
#include "state/cover_rule.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"

// Resources compiled into a static library must be pulled in by hand.
static void _registerTourAssets() { Q_INIT_RESOURCE(guidance); }

void OnboardingCarouselView::ensureAssets() {
  static const bool registered = (_registerTourAssets(), true);
  Q_UNUSED(registered)
}

namespace {
constexpr QRgb kDark = 0xFF18292E;
constexpr QRgb kLight = 0xFFD9D9D9;

QString buttonStyle(bool filled, const Responsive& r) {
  const int radius = qRound(20 * r.scale);
  const int px = qRound(r.readableSp(14));
  const QString padding = QStringLiteral("0px %1px").arg(qRound(22 * r.scaleW));
  if (filled) {
    return QStringLiteral("QPushButton{background:#18292E;color:white;border:none;border-radius:%1px;padding:%2;"
                          "font-family:PlusJakartaSans;font-size:%3px;font-weight:600;}")
        .arg(radius)
        .arg(padding)
        .arg(px);
  }
  return QStringLiteral("QPushButton{background:transparent;color:#18292E;border:none;padding:%1;"
                        "font-family:PlusJakartaSans;font-size:%2px;font-weight:500;}")
      .arg(padding)
      .arg(px);
}

// The standard in-out curve of page changes.
QEasingCurve standardInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}
}  // namespace

// One dot per page; the current one is long and dark.
class CarouselDots final : public QWidget {
 public:
  explicit CarouselDots(OnboardingCarouselView& view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("onboarding_carousel_dots"));
  }

  // The current dot is 18 units long, the others 6, with 6 between them.
  void setUnit(double unit) {
    _unit = unit;
    const int count = _view.pageCount();
    setFixedSize(qRound(unit * (18 + (count - 1) * 6 + (count - 1) * 6)), qRound(unit * 6));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = _view._dotProgress;
    double x = 0;
    const double h = 6 * _unit;
    for (int i = 0; i < _view.pageCount(); ++i) {
      double grow = 0;
      if (i == _view._index) grow = t;
      if (i == _view._previousIndex && _view._previousIndex != _view._index) grow = 1 - t;
      const double width = (6 + grow * 12) * _unit;
      QColor light = QColor::fromRgba(kLight);
      QColor dark = QColor::fromRgba(kDark);
      QColor color = QColor::fromRgbF(light.redF() + (dark.redF() - light.redF()) * grow,
                                      light.greenF() + (dark.greenF() - light.greenF()) * grow,
                                      light.blueF() + (dark.blueF() - light.blueF()) * grow);
      painter.setBrush(color);
      painter.drawRoundedRect(QRectF(x, 0, width, h), h / 2, h / 2);
      x += width + 6 * _unit;
    }
  }

 private:
  OnboardingCarouselView& _view;
  double _unit = 1;
};

OnboardingCarouselView::OnboardingCarouselView(QStringList images, QWidget* parent)
    : QDialog(parent), _images(std::move(images)) {
  setObjectName(QStringLiteral("onboarding_carousel"));
  // Held inside the window it covers, like the console's other modal cards.
  if (parent) {
    setWindowFlags(Qt::Widget);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
  }

  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("onboarding_carousel_card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(_card);

  _viewport = new QWidget(_card);
  _viewport->setObjectName(QStringLiteral("onboarding_carousel_pages"));
  _strip = new QWidget(_viewport);
  for (int i = 0; i < _images.size(); ++i) {
    auto* picture = new QSvgWidget(_images[i], _strip);
    picture->setObjectName(QStringLiteral("onboarding_carousel_page_%1").arg(i));
  }
  column->addWidget(_viewport);

  auto* row = new QHBoxLayout();
  _dots = new CarouselDots(*this, _card);
  row->addWidget(_dots, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _skip = new QPushButton(QStringLiteral("Skip"), _card);
  _skip->setObjectName(QStringLiteral("onboarding_carousel_skip"));
  _skip->setCursor(Qt::PointingHandCursor);
  _next = new QPushButton(QStringLiteral("Next"), _card);
  _next->setObjectName(QStringLiteral("onboarding_carousel_next"));
  _next->setCursor(Qt::PointingHandCursor);
  row->addWidget(_skip);
  _buttonGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  row->addSpacerItem(_buttonGap);
  row->addWidget(_next);
  column->addLayout(row);

  _slide = new QVariantAnimation(this);
  _slide->setEasingCurve(standardInOut());
  connect(_slide, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _strip->move(value.toInt(), 0); });
  _dotMotion = new QVariantAnimation(this);
  _dotMotion->setStartValue(0.0);
  _dotMotion->setEndValue(1.0);
  connect(_dotMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _dotProgress = value.toDouble();
    _dots->update();
  });

  connect(_skip, &QPushButton::clicked, this, [this] {
    _closing = true;
    done(QDialog::Rejected);
  });
  connect(_next, &QPushButton::clicked, this, &OnboardingCarouselView::_onNext);
  connect(this, &QDialog::finished, this, [this] { _finished = true; });
  // Inside a window, the live cards stay uncovered and the card stands beside
  // them, smaller if need be, its pictures whole.
  if (parent) {
    _live = new LiveCover(this, _card);
    _live->setFit([this](const QSize& room, const QSize& wanted) { return _fitInto(room, wanted); },
                  QStringLiteral("The introduction"));
  }
  _card->installEventFilter(this);
  _setIndex(0);
  _layoutCard();
}

QCoro::Task<bool> OnboardingCarouselView::show(QStringList images, QWidget* context, const QString& name,
                                               std::optional<int> page) {
  QWidget* window = context ? context->window() : nullptr;
  QPointer<OnboardingCarouselView> dialog = new OnboardingCarouselView(std::move(images), window);
  if (!name.isEmpty()) dialog->setObjectName(name);
  // The carousel belongs to the screen that opened it: it goes when that screen goes.
  if (context && context != window) {
    QObject::connect(context, &QObject::destroyed, dialog.data(), [dialog] {
      if (dialog) dialog->done(QDialog::Rejected);
    });
  }
  dialog->QDialog::open();
  dialog->raise();
  // Like a tour, the carousel steps aside while a patient needs the doctor,
  // and keeps out of sight away from its page (it would sit over another screen).
  SpotlightController& spotlight = SpotlightController::to();
  const auto isAside = [page, &spotlight] {
    const int now = spotlight.currentPage();
    const bool away = page && *page >= 0 && now >= 0 && now != *page;
    return spotlight.isHeld() || away;
  };
  const auto follow = [dialog, &spotlight, isAside] {
    // Finished, it stays gone whatever page comes next.
    if (!dialog || dialog->_finished) return;
    const bool aside = isAside();
    if (dialog->_live != nullptr) {
      // The note says why only while a patient is the reason.
      dialog->_live->setSteppedAside(
          aside, spotlight.isHeldForAPatient() ? CoverRule::waitingText(QStringLiteral("The introduction")) : QString());
    } else {
      dialog->setVisible(!aside);
    }
    if (!aside) dialog->raise();
  };
  QObject::connect(&spotlight, &SpotlightController::heldChanged, dialog.data(), follow);
  QObject::connect(&spotlight, &SpotlightController::pageChanged, dialog.data(), follow);
  if (isAside()) follow();
  // The carousel can also go without finishing, with the window it sits in.
  DialogEnd end(dialog.data());
  bool byButtons = false;
  QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                   [&byButtons, carousel = dialog.data()] { byButtons = carousel->_closing; });
  if (co_await end) dialog->deleteLater();
  co_return byButtons;
}

void OnboardingCarouselView::reject() {
  // The back action is refused: only the carousel's own buttons close it.
  if (_closing) QDialog::reject();
}

void OnboardingCarouselView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OnboardingCarouselView::_onNext() {
  if (_index >= pageCount() - 1) {
    _closing = true;
    done(QDialog::Accepted);
    return;
  }
  const int target = _index + 1;
  _slide->stop();
  _slide->setDuration(pageAnimationMs);
  _slide->setStartValue(_strip->x());
  _slide->setEndValue(-target * _viewport->width());
  _slide->start();
  _setIndex(target);
}

void OnboardingCarouselView::_setIndex(int index) {
  _previousIndex = _index;
  _index = index;
  const bool last = _index >= pageCount() - 1;
  _skip->setVisible(!last);
  _next->setText(last ? QStringLiteral("Got it!") : QStringLiteral("Next"));
  _dotMotion->stop();
  _dotMotion->setDuration(dotAnimationMs);
  _dotProgress = _previousIndex == _index ? 1 : 0;
  if (_previousIndex != _index) _dotMotion->start();
  _dots->update();
}

void OnboardingCarouselView::_layoutCard() {
  const QSize area = size();
  // Units of the window the carousel covers, so it keeps its share of any window.
  const Responsive r = Responsive::fromSize(parentWidget() ? QSizeF(parentWidget()->size()) : DesignScale::windowSize());
  // Away from the window's sides and inside the card alike.
  const int inset = qRound(24 * r.scaleW);
  if (r.width != _scaledFor.width() || r.height != _scaledFor.height()) {
    _scaledFor = QSizeF(r.width, r.height);
    _card->setStyleSheet(QStringLiteral("#onboarding_carousel_card{background:white;border-radius:%1px;}")
                             .arg(qRound(16 * r.scale)));
    auto* column = static_cast<QVBoxLayout*>(_card->layout());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(qRound(20 * r.scaleH));
    static_cast<CarouselDots*>(_dots)->setUnit(r.scaleW);
    _skip->setStyleSheet(buttonStyle(false, r));
    _next->setStyleSheet(buttonStyle(true, r));
    const int buttonHeight = qRound(40 * r.scale);
    _skip->setFixedHeight(buttonHeight);
    _next->setFixedHeight(buttonHeight);
    _buttonGap->changeSize(qRound(8 * r.scaleW), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    column->invalidate();
  }
  const int cardWidth = qMin(qRound(kWidth * r.scaleW), area.width() - 2 * inset);
  _fitPictures(cardWidth);
  const QSize card(cardWidth, _heightFor(cardWidth));
  // Placed in one step, where and as large as it is wanted: the live cover lays it out from there.
  _card->setGeometry(QRect(QPoint((area.width() - card.width()) / 2, (area.height() - card.height()) / 2), card));
  if (_live != nullptr) _live->apply();
}

int OnboardingCarouselView::_inset() const { return _card->layout()->contentsMargins().left(); }

int OnboardingCarouselView::_heightFor(int cardWidth) const {
  // Everything but the picture keeps its height; the picture keeps its proportions.
  const int rest = _card->layout()->sizeHint().height() - _viewport->minimumHeight();
  return rest + qRound((cardWidth - 2 * _inset()) / kAspectRatio);
}

QSize OnboardingCarouselView::_fitInto(const QSize& room, const QSize& wanted) const {
  // All but the picture, which grows with the width in its proportions.
  const int rest = _heightFor(2 * _inset());
  const int tallest = static_cast<int>((room.height() - rest) * kAspectRatio) + 2 * _inset();
  const int width = std::min({wanted.width(), room.width(), tallest});
  if (width - 2 * _inset() < kMinPictureWidth) return {};
  return {width, _heightFor(width)};
}

void OnboardingCarouselView::_fitPictures(int cardWidth) {
  const int pictureWidth = cardWidth - 2 * _inset();
  const int pictureHeight = qRound(pictureWidth / kAspectRatio);
  if (_viewport->size() == QSize(pictureWidth, pictureHeight)) return;
  _viewport->setFixedSize(pictureWidth, pictureHeight);
  _strip->setFixedSize(pictureWidth * pageCount(), pictureHeight);
  const auto pictures = _strip->findChildren<QSvgWidget*>(Qt::FindDirectChildrenOnly);
  for (int i = 0; i < pictures.size(); ++i) pictures[i]->setGeometry(i * pictureWidth, 0, pictureWidth, pictureHeight);
  if (_slide->state() == QAbstractAnimation::Running) {
    // A page change under way ends on its page at the new width.
    _slide->setEndValue(-_index * pictureWidth);
  } else {
    _strip->move(-_index * pictureWidth, 0);
  }
}

void OnboardingCarouselView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

bool OnboardingCarouselView::eventFilter(QObject* watched, QEvent* event) {
  // Laid out smaller beside the live cards (or back): the pictures follow the card's width.
  if (watched == _card && event->type() == QEvent::Resize) _fitPictures(_card->width());
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    _layoutCard();
  }
  return QDialog::eventFilter(watched, event);
}

const QStringList& AppOnboardingCarousel::images() {
  OnboardingCarouselView::ensureAssets();
  static const QStringList list = {
      QStringLiteral(":/onboarding_carousels/onboarding_1.svg"), QStringLiteral(":/onboarding_carousels/onboarding_2.svg"),
      QStringLiteral(":/onboarding_carousels/onboarding_3.svg"), QStringLiteral(":/onboarding_carousels/onboarding_4.svg"),
      QStringLiteral(":/onboarding_carousels/onboarding_5.svg")};
  return list;
}

QCoro::Task<bool> AppOnboardingCarousel::show(QWidget* context) {
  return OnboardingCarouselView::show(images(), context, kName, DashboardController::home);
}

const QStringList& PatientOnboardingCarousel::images() {
  OnboardingCarouselView::ensureAssets();
  static const QStringList list = {QStringLiteral(":/patient_section_carousel/patient_carousel_1.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_2.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_3.svg"),
                                   QStringLiteral(":/patient_section_carousel/patient_carousel_4.svg")};
  return list;
}

QCoro::Task<bool> PatientOnboardingCarousel::show(QWidget* context) {
  return OnboardingCarouselView::show(images(), context, QStringLiteral("patient_onboarding_carousel"),
                                      DashboardController::patients);
}
