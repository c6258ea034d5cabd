/*
 * Shows a strip with a message and the time of the last data heard, visible while HomeController
 * reports live monitoring as interrupted. The constructor builds the row, connects liveLinkChanged
 * to _sync and then calls _sync once, so the strip is right before the first signal. _sync reads
 * all of its state afresh from the controller and keeps no copy beyond the label texts.
 */
#include "features/home/widgets/live_link_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "state/home/home_controller.h"

LiveLinkBanner::LiveLinkBanner(HomeController& home, QWidget* parent) : QWidget(parent), _home(&home) {
  setObjectName(QStringLiteral("live_link_banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(qRound(design::w(24)), qRound(design::h(10)), qRound(design::w(24)), qRound(design::h(10)));
  row->setSpacing(qRound(design::w(16)));

  QPalette text = palette();
  text.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::kWhite));
  _message = new QLabel(kMessage, this);
  _message->setObjectName(QStringLiteral("live_link_banner_message"));
  QFont strong = _message->font();
  strong.setPixelSize(qRound(design::sp(16)));
  strong.setBold(true);
  _message->setFont(strong);
  _message->setPalette(text);
  row->addWidget(_message);

  _lastHeard = new QLabel(this);
  _lastHeard->setObjectName(QStringLiteral("live_link_banner_last_heard"));
  QFont plain = _lastHeard->font();
  plain.setPixelSize(qRound(design::sp(14)));
  _lastHeard->setFont(plain);
  _lastHeard->setPalette(text);
  row->addWidget(_lastHeard);
  row->addStretch(1);

  connect(&home, &HomeController::liveLinkChanged, this, &LiveLinkBanner::_sync);
  _sync();
}

QString LiveLinkBanner::lastHeardText() const { return _lastHeard->text(); }

QString LiveLinkBanner::messageText() const { return _message->text(); }

void LiveLinkBanner::_sync() {
  // The QPointer is null once the controller is destroyed; the strip then keeps its last texts and
  // visibility.
  if (!_home) return;
  const std::optional<QDateTime> heard = _home->lastDataHeardAt();
  // The time is in 24-hour form, such as 14:05:09, and without a date.
  _lastHeard->setText(heard ? QStringLiteral("Last data heard at %1").arg(heard->toString(QStringLiteral("HH:mm:ss")))
                            : QStringLiteral("No data heard yet"));
  _message->setText(_home->liveMonitoringStopped() ? kStoppedMessage : kMessage);
  // Set after both texts, so the strip never appears with old ones.
  setVisible(_home->liveMonitoringInterrupted());
}

void LiveLinkBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kError));
}
