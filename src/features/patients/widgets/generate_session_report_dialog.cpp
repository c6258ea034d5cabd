/*
 * Shows a card for a clinical observation, saves its text on the session and then has the
 * session's report made. showGenerateSessionReportDialog() checks the ids, opens the card and
 * waits until it is gone; confirming starts _generate(), which runs on independently of the card.
 * For that reason _generate() holds the card by a weak pointer and everything else by value. The
 * card's State steers its button and status: editing, then saving, then either dismissal or
 * saveFailed.
 */
#include "features/patients/widgets/generate_session_report_dialog.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "core/utils/snackbar.h"
#include "core/utils/text_controller.h"
#include "core/utils/wake_latch.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/widgets/modal_barrier.h"
#include "state/patients/patient_controller.h"
#include "state/session_report_controller.h"

namespace {
// Resumes once the object is gone, on a later turn than its destruction.
QCoro::Task<> _untilGone(QPointer<QObject> object) {
  // An object already gone will not emit destroyed again, so waiting for it would never end.
  if (!object) co_return;
  WakeLatch latch;
  // The latch lives in the coroutine's frame, which stays while suspended, so capturing it by
  // reference holds. Its context as receiver ends the connection together with the latch.
  QObject::connect(object, &QObject::destroyed, latch.context(), [&latch] { latch.wakeLater(); });
  co_await latch;
}

QCoro::Task<> _generate(QPointer<GenerateSessionReportDialog> dialog, QString text, QString sessionInstanceId,
                        QString patientHashId, std::function<void()> onGenerationStarted,
                        std::function<void()> onReportGenerated, std::function<bool()> stillWanted) {
  // Called before anything is checked or saved, so it does not promise that a report will follow;
  // onReportGenerated comes only after the report call has returned.
  if (onGenerationStarted) onGenerationStarted();
  auto* reports = Registry::instance().find<SessionReportController>();
  // Remembered to notice a sign-out during the save. If the count is 2 here and 3 afterwards, no
  // report is made.
  const quint64 signOuts = reports != nullptr ? reports->signOutCount() : 0;
  const QString observation = text.trimmed();
  // Blank text is not saved, so it overwrites nothing on the session; the card closes and the
  // report is made straight away.
  if (observation.isEmpty()) {
    if (dialog) dialog->dismiss();
  } else {
    if (dialog) dialog->setState(GenerateSessionReportDialog::State::saving);
    bool saved = false;
    if (auto* patients = Registry::instance().find<PatientController>()) {
      saved = co_await patients->updatePatientSessionInstance(observation, sessionInstanceId, false);
    }
    if (saved) {
      if (dialog) dialog->dismiss();
    } else if (dialog) {
      // The text stays on screen; the report goes on without it.
      dialog->setState(GenerateSessionReportDialog::State::saveFailed);
    } else {
      // With the card closed there is no place left to show the failure, so a message outside it
      // has to do.
      showError(QStringLiteral("The observation could not be saved."));
    }
  }
  // Looked up again, because the controller found before the save may have gone during the wait.
  reports = Registry::instance().find<SessionReportController>();
  if (reports == nullptr || reports->signOutCount() != signOuts) co_return;
  // An empty function means nobody needs asking, and the report goes on.
  if (stillWanted && !stillWanted()) co_return;
  co_await reports->generateAndOpenReport(sessionInstanceId, patientHashId);
  if (onReportGenerated) onReportGenerated();
}
}  // namespace

GenerateSessionReportDialog::GenerateSessionReportDialog(const QString& observation, double scale)
    : QWidget(nullptr), _scale(scale), _observation(new TextController(observation, this)) {
  setObjectName(QStringLiteral("generate_session_report_dialog"));
  auto* column = new QVBoxLayout(this);
  const int pad = qRound(12 * scale);
  column->setContentsMargins(pad, pad, pad, pad);
  _panel = new ClinicalObservationPanel(_observation, scale, this);
  column->addWidget(_panel);
  connect(_panel, &ClinicalObservationPanel::closeRequested, this, &GenerateSessionReportDialog::closeRequested);
  connect(_panel, &ClinicalObservationPanel::actionRequested, this, &GenerateSessionReportDialog::confirmRequested);
  connect(_observation, &TextController::textChanged, this, &GenerateSessionReportDialog::_followText);
  setState(State::editing);
}

GenerateSessionReportDialog* GenerateSessionReportDialog::showOver(QWidget* window, const QString& observation) {
  const double scale = Responsive::fromSize(window->size()).scale;
  auto* dialog = new GenerateSessionReportDialog(observation, scale);
  new ModalBarrier(window, dialog, QSizeF(kMaxWidth, kMaxHeight));
  // The barrier fits the card to a resized window; its content follows, so
  // that nothing in it overflows the smaller card or is cut.
  design::follow(dialog, [dialog, host = QPointer<QWidget>(window)] {
    // The weak pointer covers a window that goes before the card stops following the scale.
    if (host) dialog->_setScale(Responsive::fromSize(host->size()).scale);
  });
  dialog->_panel->box()->setFocus();
  return dialog;
}

void GenerateSessionReportDialog::_setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  // Whole pixels from the new scale: at 1.5 the padding is 18.
  const int pad = qRound(12 * scale);
  layout()->setContentsMargins(pad, pad, pad, pad);
  _panel->setScale(scale);
  update();
}

void GenerateSessionReportDialog::dismiss() { ModalBarrier::dismissCard(this); }

QString GenerateSessionReportDialog::text() const { return _observation->text(); }

void GenerateSessionReportDialog::_followText() {
  // Outside editing the button belongs to the saving or failed state, and typing must not
  // overwrite it.
  if (_state != State::editing) return;
  _panel->setBusy(false, _observation->text().trimmed().isEmpty() ? QStringLiteral("Continue anyway")
                                                                  : QStringLiteral("Generate"));
}

void GenerateSessionReportDialog::setState(State state) {
  // Set before the switch, because _followText() returns at once unless the state is already
  // editing.
  _state = state;
  switch (state) {
    case State::editing:
      _panel->setStatus(QString());
      _followText();
      break;
    case State::saving:
      _panel->showSaving();
      break;
    case State::saveFailed:
      _panel->showSaveFailed(QStringLiteral("Generate"));
      break;
  }
}

// The shadow colour fills the whole card and the surface is laid over it one pixel smaller on each
// side, which leaves a thin rim.
void GenerateSessionReportDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kCardShadow));
  painter.drawRoundedRect(QRectF(rect()), 16 * _scale, 16 * _scale);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16 * _scale, 16 * _scale);
}

QCoro::Task<> showGenerateSessionReportDialog(QWidget* context, std::optional<QString> observation,
                                             std::optional<QString> patientHashId,
                                             std::optional<QString> sessionInstanceId,
                                             std::function<void()> onGenerationStarted,
                                             std::function<void()> onReportGenerated,
                                             std::function<bool()> stillWanted) {
  // Trimmed before the check, so an id of blanks counts as missing and is not sent on.
  const QString sessionId = sessionInstanceId.value_or(QString()).trimmed();
  const QString patientId = patientHashId.value_or(QString()).trimmed();
  if (sessionId.isEmpty() || patientId.isEmpty() || context == nullptr) {
    showError(QStringLiteral("Session or patient information is missing."));
    co_return;
  }
  GenerateSessionReportDialog* dialog =
      GenerateSessionReportDialog::showOver(context->window(), observation.value_or(QString()).trimmed());
  // The dialog is also the receiver here and below, so neither handler can run after its deletion.
  QObject::connect(dialog, &GenerateSessionReportDialog::closeRequested, dialog, [dialog] { dialog->dismiss(); });
  QObject::connect(dialog, &GenerateSessionReportDialog::confirmRequested, dialog,
                   [dialog, sessionId, patientId, onGenerationStarted, onReportGenerated, stillWanted] {
                     // The dialog does not wait for the report.
                     [[maybe_unused]] auto running = _generate(dialog, dialog->text(), sessionId, patientId,
                                                               onGenerationStarted, onReportGenerated, stillWanted);
                   });
  // The barrier deletes the card with itself.
  co_await _untilGone(dialog);
}
