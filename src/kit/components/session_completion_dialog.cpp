/*
 * Builds the two-sided card shown when a session is completed and keeps it fitted to its window.
 * showOver() makes the card, puts it on a ModalBarrier and has design::follow call _setScale(),
 * which makes the summary side anew and only rescales the observation panel. The panel's signals
 * pass out as generateRequested() and, after a possible question, closeRequested(); neither closes
 * the card by itself, so the owner calls dismiss(). _summary is a copy held for the rebuilds, so a
 * later change to a shown value has to be stored there as well.
 */
#include "kit/components/session_completion_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/components/clinical_observation_panel.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/rounded_fill.h"

namespace {
QLabel* _text(const QString& text, double pixelSize, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  // Whole pixels, never below 8, so that a small scale stays legible: 14 at scale 0.5 would be 7
  // and becomes 8.
  font.setPixelSize(qMax(8, qRound(pixelSize)));
  font.setWeight(weight);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(palette);
  return label;
}

// Thin lines between the summary rows.
class RowLine final : public QWidget {
 public:
  explicit RowLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(AppColors::kDivider)); }
};
}  // namespace

SessionCompletionDialog::SessionCompletionDialog(const SessionCompletionSummary& summary, TextController* observation,
                                                 double scale)
    : QWidget(nullptr), _summary(summary), _scale(scale), _canGenerate(summary.canGenerate) {
  setObjectName(QStringLiteral("session_completion_dialog"));
  _row = new QHBoxLayout(this);
  _summarySide = _buildSummary();
  _row->addWidget(_summarySide, 1);

  auto* divider = new QWidget(this);
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kDivider));
  divider->setPalette(dividerPalette);
  _row->addWidget(divider);

  _panel = new ClinicalObservationPanel(observation, scale, this);
  connect(_panel, &ClinicalObservationPanel::closeRequested, this, [this] { _askThenClose(); });
  connect(_panel, &ClinicalObservationPanel::actionRequested, this, &SessionCompletionDialog::generateRequested);
  _row->addWidget(_panel, 1);
  // _scale already equals scale here, so this call sets only the margins and the spacing, and the
  // summary is not built twice.
  _setScale(scale);
  setState(State::editing);
}

void SessionCompletionDialog::_setScale(double scale) {
  // Compared before _scale is overwritten; _buildSummary() reads _scale, so the new value has to
  // be stored before the rebuild below.
  const bool changed = scale != _scale;
  _scale = scale;
  const int pad = qRound(12 * scale);
  _row->setContentsMargins(pad, pad, pad, pad);
  _row->setSpacing(pad);
  if (changed) {
    QWidget* old = _summarySide;
    _summarySide = _buildSummary();
    // replaceWidget() hands back the old layout item, which is ours to delete. The old widget is
    // not deleted with it, so it goes separately on the next line.
    delete _row->replaceWidget(old, _summarySide);
    delete old;
    // A child made while its parent is already visible stays hidden until it is shown.
    _summarySide->show();
    _panel->setScale(scale);
  }
  update();
}

// Makes the whole left side from _summary at the current _scale and returns it without adding it
// to _row; the caller does that. It also points _intensity at the new label, so after a rebuild
// setCurrentIntensity() writes to the label on show and not to the replaced one.
QWidget* SessionCompletionDialog::_buildSummary() {
  const SessionCompletionSummary& summary = _summary;
  auto* side = new QWidget(this);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(8 * _scale));

  auto* banner = new RoundedFill(AppColors::kCompletedBanner, 8 * _scale, side);
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(qRound(16 * _scale), qRound(10 * _scale), qRound(16 * _scale), qRound(10 * _scale));
  auto* title = _text(summary.title, 17 * _scale, QFont::Bold, AppColors::kWhite, banner);
  title->setObjectName(QStringLiteral("session_completion_title"));
  title->setWordWrap(true);
  bannerRow->addWidget(title);
  column->addWidget(banner);

  auto* panel = new RoundedFill(AppColors::kSummaryPanel, 8 * _scale, side);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(qRound(16 * _scale), qRound(6 * _scale), qRound(16 * _scale), qRound(6 * _scale));
  rows->setSpacing(qRound(4 * _scale));
  const struct {
    const char* key;
    QString label;
    QString value;
    QRgb color;
  } lines[] = {
      {"session_completion_patient_id", QStringLiteral("Patient ID:"), summary.patientId, AppColors::kDialogText},
      {"session_completion_status", QStringLiteral("Status:"), QStringLiteral("Completed"), AppColors::kCompletedStatus},
      {"session_completion_intensity", QStringLiteral("Current Intensity:"), summary.currentIntensity,
       AppColors::kDialogText},
      {"session_completion_duration", QStringLiteral("Protocol Duration:"), summary.protocolDuration,
       AppColors::kDialogText},
      {"session_completion_eeg", QStringLiteral("EEG:"), summary.eeg, AppColors::kDialogText},
  };
  bool first = true;
  for (const auto& line : lines) {
    // A line goes before each row but the first, so the five rows get four lines.
    if (!first) rows->addWidget(new RowLine(panel));
    first = false;
    auto* entry = new QHBoxLayout();
    entry->addWidget(_text(line.label, 14 * _scale, QFont::Medium, AppColors::kBodyDarkGrey, panel));
    auto* value = _text(line.value, 14 * _scale, QFont::Bold, line.color, panel);
    value->setObjectName(QString::fromLatin1(line.key));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Compared by content with qstrcmp, as comparing two char pointers would only compare
    // addresses. The key here must stay the same as in the table above.
    if (qstrcmp(line.key, "session_completion_intensity") == 0) _intensity = value;
    // The stretch gives the value the rest of the row, so its right alignment reaches the panel's
    // edge.
    entry->addWidget(value, 1);
    rows->addLayout(entry);
  }
  column->addWidget(panel, 1);
  return side;
}

SessionCompletionDialog* SessionCompletionDialog::showOver(QWidget* window, const SessionCompletionSummary& summary,
                                                           TextController* observation) {
  const double scale = Responsive::fromSize(window->size()).scale;
  auto* dialog = new SessionCompletionDialog(summary, observation, scale);
  new ModalBarrier(window, dialog, QSizeF(kMaxWidth, kMaxHeight));
  // The barrier fits the card to a resized window; its content is sized again
  // with it, so that nothing in it overflows the smaller card or is cut.
  design::follow(dialog, [dialog, host = QPointer<QWidget>(window)] {
    // The window is held through a QPointer: once it is gone, the callback does nothing.
    if (host) dialog->_setScale(Responsive::fromSize(host->size()).scale);
  });
  dialog->_panel->box()->setFocus();
  return dialog;
}

void SessionCompletionDialog::_askThenClose() {
  if (_asking) return;
  // Spaces and line breaks alone count as nothing typed, so they close without a question.
  if (_panel->box()->toPlainText().trimmed().isEmpty()) {
    emit closeRequested();
    return;
  }
  // A typed observation goes only when the doctor says so; the safe answer keeps it.
  _asking = true;
  QCoro::connect(askConfirm(this, QStringLiteral("discard_observation_confirm"), QStringLiteral("Discard observation?"),
                            QStringLiteral("The clinical observation you typed will not be saved."),
                            QStringLiteral("Keep editing"), QStringLiteral("Discard")),
                 this, [this](std::optional<bool> discard) {
                   _asking = false;
                   // Only an explicit yes discards. A no and an empty optional, an answer that was
                   // not given, both leave the card open with its text.
                   if (discard == std::optional<bool>(true)) emit closeRequested();
                 });
}

void SessionCompletionDialog::dismiss() { ModalBarrier::dismissCard(this); }

void SessionCompletionDialog::setCurrentIntensity(const QString& text) {
  // Kept in the summary too, so that a summary made again at another size shows it.
  _summary.currentIntensity = text;
  // The label may not exist at the moment; the stored text then appears with the next summary.
  if (_intensity) _intensity->setText(text);
}

void SessionCompletionDialog::setState(State state) {
  _state = state;
  switch (state) {
    case State::editing:
      _panel->setBusy(false, QStringLiteral("Generate Report"));
      // Comes after setBusy() so that the summary's canGenerate has the last word on whether the
      // button can be pressed.
      _panel->actionButton()->setEnabled(_canGenerate);
      _panel->setStatus(QString());
      break;
    case State::saving:
      _panel->showSaving();
      break;
    case State::saveFailed:
      _panel->showSaveFailed(QStringLiteral("Generate Report"));
      break;
  }
}

void SessionCompletionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  painter.drawRoundedRect(QRectF(rect()), 16 * _scale, 16 * _scale);
}
