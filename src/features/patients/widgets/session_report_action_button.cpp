/*
 * Shows one session's report control as a pill or a bare icon and runs the action that fits its
 * state. The state is not stored: hasSession, hasReport and isGeneratingHere work it out from
 * _params and from the id SessionReportController says is being generated, and isActionable joins
 * them. A change of that id calls _refresh, which sets the tooltip, the enabled state, the cursor
 * and the spinner and asks for a repaint; paintEvent and _onTap then ask the same questions again.
 * A tap opens the stored report or, when there is none, the dialog that generates one.
 */
#include "features/patients/widgets/session_report_action_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "core/constants/theme.h"
#include "core/utils/registry.h"
#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "state/patients/patient_controller.h"
#include "features/patients/widgets/generate_session_report_dialog.h"
#include "state/session_report_controller.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/screen_scale.h"

namespace {
constexpr double kIconSize = 20;
constexpr double kPillHeight = 34;

// Without a registered controller the id is empty, which the callers read as "nothing is being
// generated".
QString _runningId() {
  auto* reports = Registry::instance().find<SessionReportController>();
  return reports != nullptr ? reports->generatingSessionIdText() : QString();
}

// A page with a folded corner and an arrow into a tray (the stored report).
void _drawDownload(QPainter& painter, const QRectF& box) {
  const double x = box.left(), y = box.top(), s = box.width();
  painter.drawLine(QPointF(x + s * 0.5, y + s * 0.12), QPointF(x + s * 0.5, y + s * 0.62));
  QPainterPath head;
  head.moveTo(x + s * 0.3, y + s * 0.44);
  head.lineTo(x + s * 0.5, y + s * 0.64);
  head.lineTo(x + s * 0.7, y + s * 0.44);
  painter.drawPath(head);
  QPainterPath tray;
  tray.moveTo(x + s * 0.15, y + s * 0.66);
  tray.lineTo(x + s * 0.15, y + s * 0.85);
  tray.lineTo(x + s * 0.85, y + s * 0.85);
  tray.lineTo(x + s * 0.85, y + s * 0.66);
  painter.drawPath(tray);
}

// A sheet with a folded corner (no report yet).
void _drawOpenFile(QPainter& painter, const QRectF& box) {
  const double x = box.left(), y = box.top(), s = box.width();
  QPainterPath sheet;
  sheet.moveTo(x + s * 0.22, y + s * 0.1);
  sheet.lineTo(x + s * 0.58, y + s * 0.1);
  sheet.lineTo(x + s * 0.78, y + s * 0.3);
  sheet.lineTo(x + s * 0.78, y + s * 0.9);
  sheet.lineTo(x + s * 0.22, y + s * 0.9);
  sheet.closeSubpath();
  painter.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(x + s * 0.58, y + s * 0.1);
  fold.lineTo(x + s * 0.58, y + s * 0.3);
  fold.lineTo(x + s * 0.78, y + s * 0.3);
  painter.drawPath(fold);
  painter.drawLine(QPointF(x + s * 0.34, y + s * 0.52), QPointF(x + s * 0.66, y + s * 0.52));
  painter.drawLine(QPointF(x + s * 0.34, y + s * 0.68), QPointF(x + s * 0.66, y + s * 0.68));
}
}  // namespace

SessionReportActionButton::SessionReportActionButton(Params params, QWidget* parent)
    : QAbstractButton(parent), _params(std::move(params)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // The spinner takes its size from the scale at construction; later only its position is brought
  // up to date.
  const double side = kIconSize * _scale();
  _spinner = new BusySpinner(QSizeF(side, side), 2 * _scale(), QColor::fromRgba(AppColors::kPrimaryButton), this);
  _spinner->hide();
  connect(this, &QAbstractButton::clicked, this, &SessionReportActionButton::_onTap);
  if (auto* reports = Registry::instance().find<SessionReportController>()) {
    connect(reports, &SessionReportController::generatingSessionIdChanged, this, &SessionReportActionButton::_refresh);
  }
  _refresh();
}

double SessionReportActionButton::_scale() const { return screenResponsive(this).scale; }

// At least one pixel, because QFont refuses a pixel size of zero or less.
QFont SessionReportActionButton::_labelFont() const {
  QFont labelFont = font();
  // The size of the buttons it stands beside (the session details' "Insights").
  labelFont.setPixelSize(qMax(1, qRound(design::sp(14))));
  labelFont.setWeight(QFont::DemiBold);
  return labelFont;
}

bool SessionReportActionButton::hasSession() const {
  return _params.sessionInstanceId && !_params.sessionInstanceId->trimmed().isEmpty();
}

bool SessionReportActionButton::hasReport() const {
  return _params.sessionReportId && !_params.sessionReportId->trimmed().isEmpty();
}

bool SessionReportActionButton::isGeneratingHere() const {
  // hasSession comes first for two reasons: it makes the dereference valid, and it keeps a blank
  // session id from matching the empty id that stands for "nothing running".
  return hasSession() && _runningId().trimmed() == _params.sessionInstanceId->trimmed();
}

bool SessionReportActionButton::isActionable() const {
  // A running generation blocks only the sessions that would need to start one. With "s2" being
  // generated, session "s1" can still open its report if it has one, but cannot ask for a new one.
  const bool anotherRunning = !hasReport() && !_runningId().trimmed().isEmpty();
  return _params.canAct && hasSession() && !anotherRunning && !isGeneratingHere();
}

QSize SessionReportActionButton::sizeHint() const {
  const double scale = _scale();
  if (!_params.label) return QSize(qCeil(36 * scale), qCeil(36 * scale));
  const QFontMetrics metrics(_labelFont());
  // Measured on the longer of the two labels, so the pill keeps its width when "Generate" turns
  // into "Report". At scale 1 the width is the text plus 56, and paintEvent leaves the text that
  // width less 51.5, so it fits with 4.5 pixels to spare.
  const int text = metrics.horizontalAdvance(QStringLiteral("Generate"));
  // The pill is never lower than its label with some air around it.
  return QSize(qCeil(text + (kIconSize + 36) * scale), qMax(qCeil(kPillHeight * scale), metrics.height() + 8));
}

void SessionReportActionButton::_refresh() {
  const bool spinning = isGeneratingHere();
  const bool anotherRunning = !hasReport() && !_runningId().trimmed().isEmpty();
  const bool actionable = isActionable();
  // Asked first, because a session whose own report is being generated also counts as not
  // actionable and, having no report yet, as blocked by a running one; the later branches would
  // give it the wrong tooltip.
  if (spinning) {
    setToolTip(QStringLiteral("Generating report…"));
  } else if (actionable) {
    setToolTip(hasReport() ? QStringLiteral("Download Report") : QStringLiteral("Generate Now"));
  } else if (anotherRunning) {
    setToolTip(QStringLiteral("Another report is being generated"));
  } else {
    setToolTip(_params.disabledTooltip.value_or(QStringLiteral("Report not available")));
  }
  setEnabled(actionable);
  setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const QSize box = _spinner->size();
  _spinner->move((width() - box.width()) / 2, (height() - box.height()) / 2);
  _spinner->setVisible(spinning);
  update();
}

void SessionReportActionButton::paintEvent(QPaintEvent*) {
  // The spinner is a child and paints itself, so nothing is drawn under it. It is centred again
  // here because the button may have been resized since the last _refresh.
  if (isGeneratingHere()) {
    const QSize box = _spinner->size();
    _spinner->move((width() - box.width()) / 2, (height() - box.height()) / 2);
    return;
  }
  const double scale = _scale();
  const bool actionable = isActionable();
  const QColor idle = QColor::fromRgba(AppColors::kReportIdle);
  const QColor iconColor = !actionable ? idle
                           : hasReport() ? QColor::fromRgba(AppColors::kCompletedStatus)
                                         : QColor::fromRgba(AppColors::kBlack);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double icon = kIconSize * scale;
  QRectF iconBox;
  if (_params.label) {
    const double border = 1.5 * scale;
    const QRectF pill = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(actionable ? QColor::fromRgba(AppColors::kBlack) : idle, border));
    painter.setBrush(QColor::fromRgba(AppColors::kWhite));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    iconBox = QRectF(pill.left() + 12 * scale, pill.center().y() - icon / 2, icon, icon);
    const QFont labelFont = _labelFont();
    painter.setFont(labelFont);
    painter.setPen(actionable ? QColor::fromRgba(AppColors::kBlack) : idle);
    const QRectF textBox(iconBox.right() + 6 * scale, pill.top(), pill.right() - iconBox.right() - 18 * scale,
                         pill.height());
    const QString text = hasReport() ? QStringLiteral("Report") : QStringLiteral("Generate");
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(labelFont).elidedText(text, Qt::ElideRight, qRound(textBox.width())));
  } else {
    iconBox = QRectF(QPointF(width() / 2.0 - icon / 2, height() / 2.0 - icon / 2), QSizeF(icon, icon));
    // Only the bare icon has a hover disc. WA_Hover, set in the constructor, brings the repaint
    // when the mouse enters or leaves.
    if (actionable && underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(AppColors::kTapHoverOverlayOnLight));
      painter.drawEllipse(QRectF(rect()));
    }
  }
  // The line never gets thinner than 1.5 pixels: at scale 0.5 the plain sum would give 0.9.
  painter.setPen(QPen(iconColor, qMax(1.5, 1.8 * scale), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  if (hasReport()) {
    _drawDownload(painter, iconBox);
  } else {
    _drawOpenFile(painter, iconBox);
  }
}

void SessionReportActionButton::_onTap() {
  // Asked again at the tap, since the state is read live and may differ from what the last
  // _refresh enabled.
  if (!isActionable()) return;
  if (hasReport()) {
    if (auto* reports = Registry::instance().find<SessionReportController>()) {
      [[maybe_unused]] auto opening = reports->openReportByReportId(_params.sessionReportId->trimmed());
    }
    return;
  }
  std::optional<QString> patientHashId;
  // With no patient selected the id stays unset and the dialog is opened all the same.
  if (auto* patients = Registry::instance().find<PatientController>(); patients && patients->selectedPatient()) {
    patientHashId = patients->selectedPatient()->data.id;
  }
  [[maybe_unused]] auto dialog =
      showGenerateSessionReportDialog(this, _params.observation, patientHashId, _params.sessionInstanceId,
                                      _params.onGenerationStarted, _params.onReportGenerated);
}

std::optional<QString> resolveSessionReportId(const std::optional<json>& metadata,
                                              const std::optional<QString>& explicitId) {
  if (explicitId && !explicitId->trimmed().isEmpty()) return explicitId->trimmed();
  if (!metadata || !metadata->is_object()) return std::nullopt;
  const json* value = nullptr;
  // The second spelling is looked up only when the first key is absent. A first key that is
  // present but null ends the search, and the session then counts as having no report.
  if (const auto found = metadata->find("session_report_id"); found != metadata->end()) {
    value = &*found;
  } else if (const auto other = metadata->find("sessionReportId"); other != metadata->end()) {
    value = &*other;
  }
  if (value == nullptr || value->is_null()) return std::nullopt;
  // An id may be stored as a number: 42 is dumped as "42". Only real strings go through get, which
  // throws on another type, and dumping them would add quotation marks.
  const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                          : QString::fromStdString(value->dump());
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text.trimmed();
}
