/*
 * Turns a session's data into a description of pill text, labels, markers and bars, and paints
 * that as a strip. layoutFor makes the decisions: it picks the texts, colours, looks and fills
 * from the session and touches no widget. setSession compares its result with the stored _layout
 * and asks for a repaint on a difference. paintEvent draws from _layout alone, so the session
 * itself is not kept. The pill's rectangle is worked out in one place, for both painting and the
 * tooltip.
 */
#include "features/home/screens/ongoing_session/session_phase_strip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/formatters.h"
#include "features/home/screens/ongoing_session/info_mark.h"

namespace {
QColor green() { return QColor::fromRgba(AppColors::kSessionGreen); }
QColor grey() { return QColor::fromRgba(AppColors::kSessionGrey); }
QColor orange() { return QColor::fromRgba(AppColors::kSessionOrange); }

bool skipped(const QString& status) { return status.toUpper() == QLatin1String("SKIPPED"); }
}  // namespace

SessionPhaseStrip::Layout SessionPhaseStrip::layoutFor(const SessionData& s) {
  Layout layout;
  // Held at zero: 30 seconds elapsed with 45 interrupted would give -15, and the pill then shows
  // the text for 0.
  layout.pill = formatSecondToMMSS(qMax<qint64>(0, s.timeElapsed - s.interruptedSeconds));
  const bool inTdcs = s.mode == EnumSessionState::tdcs;
  if (s.eegRequired) {
    const bool pre = skipped(s.preEegStatus);
    layout.labels << Label{pre ? QStringLiteral("Pre-EEG (Skipped)") : QStringLiteral("Pre-EEG (2.5 Min.)"),
                           pre ? orange() : green()};
  }
  // The minutes are rounded to a whole number, so 19.6 reads as 20. The label is green while the
  // mode is tdcs, and stays green in later modes once tdcsUploaded is set.
  layout.labels << Label{QStringLiteral("tDCS+CET (%1 Min.)").arg(qRound(s.tdcsDuration)),
                         !inTdcs && !s.tdcsUploaded ? grey() : green()};
  if (s.eegRequired) {
    const bool post = skipped(s.postEegStatus);
    // A skip wins over the mode and the upload flag. Otherwise the label stays green in postEEG
    // mode or after the upload, and is grey before that.
    QColor color = green();
    if (post) {
      color = orange();
    } else if (s.mode != EnumSessionState::postEEG && !s.postEegUploaded) {
      color = grey();
    }
    layout.labels << Label{post ? QStringLiteral("Post-EEG (Skipped)") : QStringLiteral("Post-EEG (2.5 Min.)"), color};
  }

  auto marker = [](MarkerLook look) { return Element{false, look, 0, false}; };
  // Thickness follows the progress passed in, not the fill: bar(1.0, 0.5) is full but thin, and
  // only a progress of exactly 1.0 makes it thick.
  auto bar = [](double fill, double progress) { return Element{true, MarkerLook::pending, fill, progress == 1.0}; };
  // Elements are added in drawing order, from left to right. With EEG the row is four markers with
  // three bars between them; without it, two markers around the tDCS bar.
  if (s.eegRequired) {
    MarkerLook pre = MarkerLook::pending;
    if (skipped(s.preEegStatus)) {
      pre = MarkerLook::skipped;
    } else if (s.preEegProgress == 1.0) {
      pre = MarkerLook::done;
    }
    layout.elements << marker(pre) << bar(s.preEegProgress, s.preEegProgress);
  }
  layout.elements << marker(!inTdcs && !s.tdcsUploaded ? MarkerLook::pending : MarkerLook::done)
                  << bar(s.tdcsUploaded ? 1.0 : s.tdcsProgress, s.tdcsProgress);
  // This marker ends the tDCS bar, so it is added even when no EEG is required. It turns done as
  // soon as the tDCS data is uploaded, before the post-EEG bar has to move.
  MarkerLook post = MarkerLook::pending;
  if (skipped(s.postEegStatus)) {
    post = MarkerLook::skipped;
  } else if (s.mode == EnumSessionState::postEEG || s.tdcsUploaded) {
    post = MarkerLook::done;
  }
  layout.elements << marker(post);
  if (s.eegRequired) {
    layout.elements << bar(s.postEegUploaded ? 1.0 : s.postEegProgress, s.postEegProgress)
                    << marker(s.postEegUploaded ? MarkerLook::done : MarkerLook::pending);
  }
  return layout;
}

SessionPhaseStrip::SessionPhaseStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("session_phase_strip"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Gives paintEvent a complete layout to draw, and setSession one to compare with, before any
  // session arrives.
  _layout = layoutFor(initSessionDataModel());
}

void SessionPhaseStrip::setSession(const SessionData& session) {
  Layout next = layoutFor(session);
  // The derived layouts are compared, not the sessions, so a change in a field that layoutFor does
  // not read costs no repaint.
  if (next == _layout) return;
  _layout = std::move(next);
  update();
}

QSize SessionPhaseStrip::sizeHint() const { return {qRound(design::w(600)), qRound(design::h(72))}; }

// Centred on the current height and computed on each call, so the tooltip's area stays on the
// drawn pill after a resize.
QRectF SessionPhaseStrip::_pillRect() const {
  const double ph = design::h(40);
  return {design::w(24), (height() - ph) / 2, design::w(120), ph};
}

bool SessionPhaseStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (_pillRect().contains(help->pos())) {
      QToolTip::showText(help->globalPos(), kPillTooltip, this);
    } else {
      // The pointer is on the strip but off the pill, so a tooltip still open from the pill is
      // taken down.
      QToolTip::hideText();
    }
    // The event counts as handled in both cases and does not reach QWidget's own tooltip handling.
    return true;
  }
  return QWidget::event(event);
}

void SessionPhaseStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the lower corners are rounded: the band is the card's foot.
  const double radius = design::r(20);
  QPainterPath band;
  band.moveTo(0, 0);
  band.lineTo(width(), 0);
  band.lineTo(width(), height() - radius);
  // The control point is the card's square corner and the curve ends one radius along the bottom
  // edge, which rounds the corner.
  band.quadTo(width(), height(), width() - radius, height());
  band.lineTo(radius, height());
  band.quadTo(0, height(), 0, height() - radius);
  band.closeSubpath();
  painter.fillPath(band, QColor::fromRgba(AppColors::kPhaseStripFill));

  const QRectF pill = _pillRect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(green());
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  QFont bold = font();
  bold.setPixelSize(qRound(design::sp(17)));
  bold.setWeight(QFont::Bold);
  painter.setFont(bold);
  painter.setPen(QColor::fromRgba(AppColors::kWhite));
  const double icon = design::w(14);
  // At a scale of 1 the pill runs from 24 to 144, the text from 36 to 116 and the icon from 120 to
  // 134, which leaves 10 units before the pill's rounded end.
  const QRectF pillText(pill.left() + design::w(12), pill.top(), pill.width() - design::w(12) - icon - design::w(14),
                        pill.height());
  painter.drawText(pillText, Qt::AlignCenter, _layout.pill);
  const QRectF info(pillText.right() + design::w(4), pill.center().y() - icon / 2, icon, icon);
  paintInfoMark(painter, info.adjusted(-0.7, -0.7, 0.7, 0.7), QColor::fromRgba(AppColors::kWhite), 1.4);

  // Labels above, markers and bars below, in the rest of the width.
  const double left = pill.right() + design::w(24);
  const double right = width() - design::w(24);
  // At least 1, so a strip too narrow for anything beside the pill does not give the labels a
  // negative width.
  const double span = qMax(1.0, right - left);
  QFont labelFont = font();
  labelFont.setPixelSize(qRound(design::sp(13)));
  labelFont.setWeight(QFont::DemiBold);
  painter.setFont(labelFont);
  // Labels share the width equally, whatever the markers below them do: three labels over 600 get
  // 200 each. The lower bound of 1 guards the division if there are no labels.
  const double labelWidth = span / qMax<qsizetype>(1, _layout.labels.size());
  const double labelTop = height() * 0.12;
  for (int i = 0; i < _layout.labels.size(); ++i) {
    painter.setPen(_layout.labels[i].color);
    painter.drawText(QRectF(left + i * labelWidth, labelTop, labelWidth, height() * 0.38), Qt::AlignCenter,
                     _layout.labels[i].text);
  }

  const double rowY = height() * 0.7;
  const double gap = design::w(6);
  // First pass: add up the fixed marker widths and count the bars, so the bars can share what is
  // left. The widths 12 and 17 must match those used for drawing below, or the row would not end
  // at the right edge.
  double markersWidth = 0;
  int bars = 0;
  for (const Element& e : _layout.elements) {
    if (e.isBar) {
      ++bars;
    } else {
      markersWidth += e.look == MarkerLook::pending ? design::w(12) : design::w(17);
    }
  }
  // Example at a scale of 1: a span of 600 with four pending markers (48) and six gaps (36) leaves
  // 516, so each of the three bars gets 172. When space runs out the bars shrink to zero, not
  // below.
  const double barWidth =
      bars == 0 ? 0 : qMax(0.0, (span - markersWidth - gap * (_layout.elements.size() - 1)) / bars);
  double x = left;
  for (const Element& e : _layout.elements) {
    if (e.isBar) {
      const double thickness = design::h(e.thick ? 8 : 4);
      const QRectF track(x, rowY - thickness / 2, barWidth, thickness);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(AppColors::kSessionTrack));
      painter.drawRoundedRect(track, thickness / 2, thickness / 2);
      // Progress outside 0 to 1 is cut to that range, so the green part cannot run past its track.
      const double fill = qBound(0.0, e.fill, 1.0);
      if (fill > 0) {
        painter.setBrush(green());
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, thickness), thickness / 2,
                                thickness / 2);
      }
      x += barWidth + gap;
      continue;
    }
    const bool large = e.look != MarkerLook::pending;
    // The marker is centred on rowY, like the bars, so the larger done and skipped markers stay in
    // line with the small pending ones.
    const QRectF m(x, rowY - design::h(large ? 14 : 10) / 2, design::w(large ? 17 : 12), design::h(large ? 14 : 10));
    painter.setPen(Qt::NoPen);
    painter.setBrush(e.look == MarkerLook::done ? green() : e.look == MarkerLook::skipped ? orange() : grey());
    painter.drawEllipse(m);
    painter.setPen(QPen(QColor::fromRgba(AppColors::kWhite), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (e.look == MarkerLook::done) {
      // A tick: from the left at mid height, down to a low point near the middle, then up to the
      // right. The points are fractions of the marker, so the tick scales with it.
      painter.drawPolyline(QPolygonF({QPointF(m.left() + m.width() * 0.28, m.center().y()),
                                      QPointF(m.left() + m.width() * 0.45, m.bottom() - m.height() * 0.3),
                                      QPointF(m.right() - m.width() * 0.25, m.top() + m.height() * 0.3)}));
    } else if (e.look == MarkerLook::skipped) {
      painter.drawLine(QPointF(m.left() + m.width() * 0.3, m.center().y()),
                       QPointF(m.right() - m.width() * 0.3, m.center().y()));
    }
    x += m.width() + gap;
  }
}
