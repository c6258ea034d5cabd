#include "kit/widgets/snack_host.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <algorithm>
#include <functional>
#include <QHBoxLayout>
#include <QPushButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/guidance_theme.h"
#include "core/constants/theme.h"
#include "core/utils/responsive.h"
#include "kit/widgets/focus_fence.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "kit/widgets/move_watch.h"
#include "kit/widgets/snackbar_content.h"
#include "kit/widgets/update_snackbar_content.h"

namespace {
QList<QPointer<QWidget>>& _keptClear() {
  static QList<QPointer<QWidget>> controls;
  return controls;
}

// What of control shows through its ancestors up to window, in window's coordinates.
QRect _shownRect(const QWidget* control, const QWidget& window) {
  QRect shown(control->mapTo(&window, QPoint(0, 0)), control->size());
  for (const QWidget* up = control->parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
  }
  return shown;
}

// The buttons of the layer that holds the window (a dialog's question), in window's coordinates.
QList<QRect> _buttonsOfTheTopLayer(const QWidget& window) {
  QList<QRect> out;
  const FocusFence* fence = FocusFence::holding(&window);
  if (fence == nullptr || fence->layer() == nullptr) return out;
  for (const QAbstractButton* button : fence->layer()->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->isWindow()) continue;
    const QRect shown = _shownRect(button, window);
    if (!shown.isEmpty()) out << shown;
  }
  return out;
}

// The visible controls no snack may cover, in window's coordinates: the
// marked ones, the live cards and the buttons of the layer on top.
QList<QRect> _controlsToKeepClear(const QWidget& window) {
  QList<QRect> out;
  _keptClear().removeAll(nullptr);
  for (const QPointer<QWidget>& control : std::as_const(_keptClear())) {
    if (!control->isVisible() || !window.isAncestorOf(control)) continue;
    out << QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
  }
  for (const QRect& live : LiveCover::liveCardsOf(window)) out << live;
  return out + _buttonsOfTheTopLayer(window);
}

bool _insideASnack(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<const SnackBarFrame*>(widget) || qobject_cast<const PlainSnackFrame*>(widget) ||
        qobject_cast<const TitledSnackFrame*>(widget)) {
      return true;
    }
  }
  return false;
}

// The controls a message along the top must not cover: the marked ones and
// every button on screen, in window's coordinates.
QList<QRect> _controlsUnderTheTop(const QWidget& window) {
  QList<QRect> out = _controlsToKeepClear(window);
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->isWindow() || _insideASnack(button)) continue;
    const QRect shown = _shownRect(button, window);
    if (!shown.isEmpty()) out << shown;
  }
  return out;
}

// A snack along the top goes down to the first place where it covers none of
// the controls and still fits in the window; where there is none, it stays
// where it was wanted.
QRect _below(const QRect& snack, const QList<QRect>& controls, int gap, int windowHeight) {
  QList<int> tops{snack.top()};
  for (const QRect& control : controls) {
    if (control.bottom() + 1 + gap > snack.top()) tops << control.bottom() + 1 + gap;
  }
  std::sort(tops.begin(), tops.end());
  for (const int top : std::as_const(tops)) {
    const QRect candidate = snack.translated(0, top - snack.top());
    if (candidate.bottom() >= windowHeight) break;
    const bool covers = std::any_of(controls.cbegin(), controls.cend(),
                                    [&candidate](const QRect& control) { return candidate.intersects(control); });
    if (!covers) return candidate;
  }
  return snack;
}

// A snack along the bottom ends left of each control it would cover; its
// height follows its width, and its bottom stays.
QRect _leftOf(QRect snack, const QList<QRect>& controls, int gap, const std::function<int(int)>& heightFor) {
  // A narrower snack may grow taller and reach a control it missed, hence a pass per control.
  for (qsizetype pass = 0; pass <= controls.size(); ++pass) {
    const auto covered = std::find_if(controls.cbegin(), controls.cend(),
                                      [&snack](const QRect& control) { return snack.intersects(control); });
    if (covered == controls.cend()) break;
    const int right = covered->left() - 1 - gap;
    if (right <= snack.left()) break;
    const int bottom = snack.bottom();
    snack.setRight(right);
    snack.setHeight(heightFor(snack.width()));
    snack.moveBottom(bottom);
  }
  return snack;
}

// The same, starting right of each control it would cover.
QRect _rightOf(QRect snack, const QList<QRect>& controls, int gap, const std::function<int(int)>& heightFor) {
  for (qsizetype pass = 0; pass <= controls.size(); ++pass) {
    const auto covered = std::find_if(controls.cbegin(), controls.cend(),
                                      [&snack](const QRect& control) { return snack.intersects(control); });
    if (covered == controls.cend()) break;
    const int left = covered->right() + 1 + gap;
    if (left >= snack.right()) break;
    const int bottom = snack.bottom();
    snack.setLeft(left);
    snack.setHeight(heightFor(snack.width()));
    snack.moveBottom(bottom);
  }
  return snack;
}

bool _coversNone(const QRect& snack, const QList<QRect>& controls) {
  return std::none_of(controls.cbegin(), controls.cend(), [&snack](const QRect& control) { return snack.intersects(control); });
}
}  // namespace

void keepClearOfSnacks(QWidget* control) {
  if (control != nullptr && !_keptClear().contains(control)) _keptClear().append(control);
}

QRect bottomSnackSpot(const QWidget& window, const QRect& wanted, int gap, const std::function<int(int)>& heightFor) {
  const QList<QRect> controls = _controlsToKeepClear(window);
  // Narrowed, it still reads as a message: a quarter of the window wide at least.
  const int least = qMin(wanted.width(), window.width() / 4);
  const auto fits = [&](const QRect& spot) {
    return _coversNone(spot, controls) && spot.width() >= least && spot.top() >= 0;
  };
  const QRect left = _leftOf(wanted, controls, gap, heightFor);
  if (fits(left)) return left;
  // Past a live card that reaches the bottom of the window, in the room right of it.
  const QRect right = _rightOf(wanted, controls, gap, heightFor);
  if (fits(right)) return right;
  QRect spot = wanted;
  // One that cannot end left of what it would cover (a centred message over the
  // wait note, as wide as it) stands above it instead, as wide as it was wanted.
  QRect above = wanted;
  for (qsizetype pass = 0; pass <= controls.size(); ++pass) {
    const auto covered = std::find_if(controls.cbegin(), controls.cend(),
                                      [&spot](const QRect& control) { return spot.intersects(control); });
    if (covered == controls.cend()) break;
    above.moveBottom(covered->top() - 1 - gap);
    if (above.top() < 0) break;
    spot = above;
  }
  return spot;
}

QList<QRect> bottomMessages(const QWidget& window) {
  QList<QRect> out;
  for (QObject* child : window.children()) {
    auto* message = qobject_cast<QWidget*>(child);
    if (message == nullptr || !message->isVisible()) continue;
    if (qobject_cast<PlainSnackFrame*>(message) != nullptr || qobject_cast<TitledSnackFrame*>(message) != nullptr) {
      out << message->geometry();
    }
  }
  return out;
}

SnackBarFrame::SnackBarFrame(const SnackRequest& request, QWidget* window) : QWidget(window) {
  _content = new SnackbarContent(request, _scale(), this);
  connect(_content, &SnackbarContent::closeRequested, this, &SnackBarFrame::_closeNow);
  _setUp(_content, request.durationMs);
}

SnackBarFrame::SnackBarFrame(const ActionSnackRequest& request, QWidget* window) : QWidget(window) {
  _actionContent = new UpdateSnackbarContent(request, _scale(), this);
  connect(_actionContent, &UpdateSnackbarContent::closeRequested, this, &SnackBarFrame::_closeNow);
  _setUp(_actionContent, request.durationMs);
}

void SnackBarFrame::_closeNow() {
  // The cross closes at once, without the slide.
  _dismissing = true;
  hide();
  deleteLater();
}

void SnackBarFrame::_setUp(QWidget* body, int durationMs) {
  setObjectName(QStringLiteral("snackbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  _body = body;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body);

  _lifetime = new QTimer(this);
  _lifetime->setSingleShot(true);
  _lifetime->setInterval(durationMs);
  connect(_lifetime, &QTimer::timeout, this, &SnackBarFrame::dismiss);

  _slide = new QPropertyAnimation(this, "pos", this);
  _slide->setDuration(kSlideMs);
  _slide->setEasingCurve(QEasingCurve::OutCirc);
}

double SnackBarFrame::_scale() const { return Responsive::fromSize(parentWidget()->size()).scale; }

QRect SnackBarFrame::targetGeometry() const {
  const double windowWidth = parentWidget()->width();
  const double s = _scale();
  const int width = qRound(0.4 * windowWidth);
  const int height = _body->hasHeightForWidth() ? _body->heightForWidth(width) : _body->sizeHint().height();
  QRect spot(qRound(windowWidth - 0.4 * windowWidth - s), qRound(24 * s), width,
             qMax(height, _body->minimumSizeHint().height()));
  QList<QRect> controls = _controlsUnderTheTop(*parentWidget());
  // The live cards stay uncovered: the message narrows into the room right of
  // them where it still reads whole, and otherwise goes down below them.
  const QRegion live = LiveCover::liveCardsOf(*parentWidget());
  if (!live.isEmpty() && live.boundingRect().right() >= spot.left()) {
    const int left = live.boundingRect().right() + 1 + qRound(8 * s);
    const int room = spot.right() + 1 - left;
    if (room >= qMax(_body->minimumSizeHint().width(), qRound(0.2 * windowWidth))) {
      const int narrowed = _body->hasHeightForWidth() ? _body->heightForWidth(room) : _body->sizeHint().height();
      spot = QRect(left, spot.top(), room, qMax(narrowed, _body->minimumSizeHint().height()));
    }
    for (const QRect& card : live) controls << card;
  }
  return _below(spot, controls, qRound(8 * s), parentWidget()->height());
}

void SnackBarFrame::place() {
  if (_dragging || _dismissing) return;
  const QRect target = targetGeometry();
  if (_slide->state() == QAbstractAnimation::Running) {
    // Still sliding in: it ends where the resized window puts it, not where the old one did.
    resize(target.size());
    const QPoint start = _slide->startValue().toPoint();
    _slide->setStartValue(_fromSide ? QPoint(parentWidget()->width(), target.y()) : QPoint(target.x(), start.y()));
    _slide->setEndValue(target.topLeft());
    return;
  }
  setGeometry(target);
}

void SnackBarFrame::showAnimated() {
  const QRect target = targetGeometry();
  // One moved down below controls comes in from the side: sliding down from
  // the top edge it would pass over the very controls it keeps clear of.
  _fromSide = target.top() > qRound(24 * _scale());
  setGeometry(_fromSide ? target.translated(parentWidget()->width() - target.x(), 0)
                        : target.translated(0, -(target.bottom() + 1)));
  show();
  raise();
  _slide->stop();
  _slide->setStartValue(pos());
  _slide->setEndValue(target.topLeft());
  _slide->start();
  _lifetime->start();
}

void SnackBarFrame::dismiss() {
  if (_dismissing) return;
  _dismissing = true;
  _lifetime->stop();
  _slide->stop();
  _slide->setEasingCurve(QEasingCurve::InCirc);
  _slide->setStartValue(pos());
  _slide->setEndValue(_fromSide ? QPoint(parentWidget()->width(), y()) : QPoint(x(), -(height() + 1)));
  connect(_slide, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  _slide->start();
}

void SnackBarFrame::mousePressEvent(QMouseEvent* event) {
  _dragging = true;
  _pressGlobal = event->globalPosition().toPoint();
  event->accept();
}

void SnackBarFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  const QRect target = targetGeometry();
  move(target.x() + event->globalPosition().toPoint().x() - _pressGlobal.x(), y());
}

void SnackBarFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging) return;
  _dragging = false;
  const int dx = event->globalPosition().toPoint().x() - _pressGlobal.x();
  const QRect target = targetGeometry();
  if (std::abs(dx) < width() / 4) {
    move(target.topLeft());
    return;
  }
  // Swiped away sideways, in either direction.
  _dismissing = true;
  _lifetime->stop();
  _slide->stop();
  _slide->setDuration(kSlideMs / 4);
  _slide->setEasingCurve(QEasingCurve::OutCubic);
  _slide->setStartValue(pos());
  _slide->setEndValue(QPoint(dx > 0 ? parentWidget()->width() : -width(), y()));
  connect(_slide, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  _slide->start();
}

PlainSnackFrame::PlainSnackFrame(const QString& text, int durationMs, QWidget* window, Style style)
    : QWidget(window), _style(style) {
  setObjectName(QStringLiteral("plain_snackbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  _label = new QLabel(text, this);
  _label->setTextFormat(Qt::PlainText);
  _label->setWordWrap(true);
  QPalette palette = _label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  _label->setPalette(palette);
  layout->addWidget(_label);
  QTimer::singleShot(durationMs, this, &QObject::deleteLater);
}

QString PlainSnackFrame::text() const { return _label->text(); }

void PlainSnackFrame::place() {
  const QWidget* window = parentWidget();
  const int margin = 16;
  const auto heightFor = [this](int width) {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  };
  const int width = window->width() - 2 * margin;
  const int height = heightFor(width);
  const QRect bottom(margin, window->height() - margin - height, width, height);
  if (_style != Style::alert) {
    setGeometry(bottomSnackSpot(*window, bottom, margin, heightFor));
    return;
  }
  const QList<QRect> controls = _controlsUnderTheTop(*window);
  const auto coversNone = [&controls](const QRect& snack) { return _coversNone(snack, controls); };
  const QRect below = _below(QRect(margin, margin, width, height), controls, margin, window->height());
  if (coversNone(below)) {
    setGeometry(below);
    return;
  }
  // Controls all the way down (a document open over the page): along the
  // bottom instead, ending left of what it would cover, if that leaves them free.
  const QRect aside = _leftOf(bottom, controls, margin, heightFor);
  setGeometry(coversNone(aside) ? aside : below);
}

void PlainSnackFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(path, _style == Style::alert ? QColor::fromRgba(AppColors::kError) : QColor(0x32, 0x32, 0x32));
}

TitledSnackFrame::TitledSnackFrame(const TitledSnackRequest& request, QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("titled_snackbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  const double s = Responsive::fromSize(window->size()).scale;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(qRound(16 * s), qRound(12 * s), qRound(12 * s), qRound(12 * s));
  row->setSpacing(qRound(12 * s));
  auto* column = new QVBoxLayout();
  column->setSpacing(qRound(2 * s));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kWhite));
  palette.setColor(QPalette::ButtonText, QColor::fromRgba(AppColors::kTitledSnackAction));
  _title = new QLabel(request.title, this);
  _title->setObjectName(QStringLiteral("titled_snackbar_title"));
  _title->setTextFormat(Qt::PlainText);
  _title->setPalette(palette);
  QFont titleFont = _title->font();
  titleFont.setPixelSize(qMax(8, qRound(15 * s)));
  titleFont.setWeight(QFont::Bold);
  _title->setFont(titleFont);
  _message = new QLabel(request.message, this);
  _message->setObjectName(QStringLiteral("titled_snackbar_message"));
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setPalette(palette);
  QFont messageFont = _message->font();
  messageFont.setPixelSize(qMax(8, qRound(13 * s)));
  _message->setFont(messageFont);
  column->addWidget(_title);
  column->addWidget(_message);
  row->addLayout(column, 1);
  if (!request.actionLabel.isEmpty()) {
    auto* action = new QPushButton(request.actionLabel, this);
    action->setObjectName(QStringLiteral("titled_snackbar_action"));
    action->setFlat(true);
    action->setCursor(Qt::PointingHandCursor);
    action->setPalette(palette);
    QFont actionFont = action->font();
    actionFont.setPixelSize(qMax(8, qRound(14 * s)));
    actionFont.setWeight(QFont::DemiBold);
    action->setFont(actionFont);
    // The message goes first, so the action may start another one in its place.
    connect(action, &QAbstractButton::clicked, this, [this, run = request.action] {
      hide();
      deleteLater();
      if (run) run();
    });
    row->addWidget(action, 0, Qt::AlignVCenter);
    _action = action;
  }
  QTimer::singleShot(request.durationMs, this, &QObject::deleteLater);
}

QString TitledSnackFrame::title() const { return _title->text(); }
QString TitledSnackFrame::message() const { return _message->text(); }

void TitledSnackFrame::place() {
  const QWidget* window = parentWidget();
  const double s = Responsive::fromSize(window->size()).scale;
  const int margin = qRound(16 * s);
  const auto heightFor = [this](int width) {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  };
  const int width = qMin(window->width() - 2 * margin, qRound(560 * s));
  const int height = heightFor(width);
  const QRect spot((window->width() - width) / 2, window->height() - margin - height, width, height);
  setGeometry(bottomSnackSpot(*window, spot, margin, heightFor));
}

void TitledSnackFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(path, QColor::fromRgba(AppColors::kTitledSnackFill));
}

SnackHost::SnackHost(QWidget* window) : QObject(window), _window(window) {
  window->installEventFilter(this);
  for (QWidget* layer : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) layer->installEventFilter(this);
  // A live card that comes, moves or goes under a message already up, or a
  // layer raised with its buttons under it: the message moves clear at once.
  new MoveWatch(
      window, this, [this](const QWidget* widget) { return !_hasMessage() || _insideASnack(widget); },
      [this] { _placeAgainIfMoved(); });
  setSnackPresenter(this);
}

SnackHost::~SnackHost() {
  if (snackPresenter() == this) setSnackPresenter(nullptr);
}

void SnackHost::showSnack(const SnackRequest& request) {
  if (!_window) return;
  hideCurrentSnack();
  _keptWhenPlaced = _keptNow();
  _current = new SnackBarFrame(request, _window);
  _current->showAnimated();
}

void SnackHost::showPlainSnack(const QString& text, int durationMs) {
  if (!_window) return;
  delete _plain.data();
  _keptWhenPlaced = _keptNow();
  _plain = new PlainSnackFrame(text, durationMs, _window);
  _plain->place();
  _plain->show();
  _plain->raise();
}

void SnackHost::showAlertSnack(const QString& title, const QString& text, int durationMs) {
  if (!_window) return;
  delete _plain.data();
  _keptWhenPlaced = _keptNow();
  _plain = new PlainSnackFrame(title + QLatin1Char('\n') + text, durationMs, _window, PlainSnackFrame::Style::alert);
  _plain->place();
  _plain->show();
  _plain->raise();
}

void SnackHost::showActionSnack(const ActionSnackRequest& request) {
  if (!_window) return;
  hideCurrentSnack();
  _keptWhenPlaced = _keptNow();
  _current = new SnackBarFrame(request, _window);
  _current->showAnimated();
}

void SnackHost::showTitledSnack(const TitledSnackRequest& request) {
  if (!_window) return;
  delete _titled.data();
  _keptWhenPlaced = _keptNow();
  _titled = new TitledSnackFrame(request, _window);
  _titled->place();
  _titled->show();
  _titled->raise();
}

void SnackHost::hideCurrentSnack() {
  // The newest call wins: the one showing goes at once.
  delete _current.data();
  _current = nullptr;
}

bool SnackHost::_hasMessage() const {
  // Asked while a message is being destroyed too: no cast to a kind it no longer is.
  return !_current.isNull() || !_plain.isNull() || !_titled.isNull();
}

void SnackHost::_placeAll() {
  if (_current) _current->place();
  if (_plain) _plain->place();
  if (_titled) _titled->place();
}

QRegion SnackHost::_keptNow() const {
  QRegion kept = LiveCover::liveCardsOf(*_window);
  for (const QRect& button : _buttonsOfTheTopLayer(*_window)) kept += button;
  return kept;
}

void SnackHost::_placeAgainIfMoved() {
  if (!_window) return;
  // Live values move widgets inside the cards every second: placed again only
  // when what the messages keep clear of did move.
  const QRegion kept = _keptNow();
  if (kept == _keptWhenPlaced) return;
  _keptWhenPlaced = kept;
  _placeAll();
}

void SnackHost::_keepMessagesOnTop() {
  for (QWidget* message : {static_cast<QWidget*>(_current), static_cast<QWidget*>(_plain),
                           static_cast<QWidget*>(_titled)}) {
    if (message != nullptr && message->isVisible()) message->raise();
  }
}

bool SnackHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) _placeAll();
  // A layer put over the window after a message (a carousel, a dialog's dim)
  // would take the clicks of the message it shows through: the message stays
  // on top. Loading alone takes every click, the messages' too.
  if (watched == _window && event->type() == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) {
      child->installEventFilter(this);
      _keepMessagesOnTop();
    }
  }
  if (event->type() == QEvent::ZOrderChange && watched != _window && watched->isWidgetType()) {
    auto* layer = static_cast<QWidget*>(watched);
    if (layer->parentWidget() == _window && !_insideASnack(layer) && !qobject_cast<LoadingOverlayWidget*>(layer)) {
      _keepMessagesOnTop();
    }
  }
  return QObject::eventFilter(watched, event);
}
