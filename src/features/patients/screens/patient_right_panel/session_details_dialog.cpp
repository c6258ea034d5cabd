/*
 * Shows one day's sessions as cards and rebuilds all of its content from _working whenever the
 * mode or a chosen value changes. _rebuild makes the header and the cards, then _refit measures
 * the result and passes its size to the surrounding barrier. A card's index is its place in
 * _working, and the edit and delete handlers rely on it. _startEditing and _cancelOrClose switch
 * modes, each starting again from _original. _save and _deleteSession are coroutines that work
 * through the shared controllers, so they test a QPointer to the dialog after waiting, before they
 * touch it again.
 */
#include "features/patients/screens/patient_right_panel/session_details_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/error_handling.h"
#include "core/utils/responsive.h"
#include "core/utils/snackbar.h"
#include "features/patients/widgets/session_report_action_button.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/confirm_box.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/modal_barrier.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/rounded_fill.h"
#include "state/patients/patient_controller.h"
#include "state/patients/schedule_change.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"

namespace {
const QString kSaveFailed = QStringLiteral("Failed to update session details. Please try again.");
const QString kDeleteIncomplete = QStringLiteral("This session cannot be deleted: its record is incomplete.");
// The choices offered in the edit layout. A stored value need not be among them; the drop-down
// builder handles that case.
const QList<double> kCurrentOptions = {0.5, 1.0, 1.5, 2.0};
const QList<int> _durationOptions = {10, 15, 20, 25, 30};

// Status checks compare upper-case text, so "Scheduled" and "SCHEDULED" are treated alike.
QString _upper(const PatientCalendarNewSession& s) { return s.status.toUpper(); }

// The fallback rule for offering Insights, used when the opener supplies no
// canViewSessionInsights.
bool _isRunStatus(const QString& upper) {
  return upper == QLatin1String("COMPLETED") || upper == QLatin1String("INPROGRESS") ||
         upper == QLatin1String("PARTIALLY_COMPLETED");
}

// A disabled button is drawn in the idle colour and never receives onTap, so its handler is
// dropped rather than merely blocked.
NewAppButton* _button(const QString& label, bool filled, bool enabled, std::function<void()> onTap, QWidget* parent) {
  NewAppButton::Params params;
  params.label = label;
  params.isFilled = filled;
  params.color = QColor::fromRgba(enabled ? AppColors::kPrimaryButton : AppColors::kReportIdle);
  params.textColor = filled ? QColor::fromRgba(AppColors::kWhite)
                            : QColor::fromRgba(enabled ? AppColors::kPrimaryButton : AppColors::kReportIdle);
  params.fontSize = 14;
  params.fontWeight = QFont::DemiBold;
  params.radius = 20;
  params.height = design::h(40);
  if (enabled) params.onTap = std::move(onTap);
  auto* button = new NewAppButton(std::move(params), parent);
  button->setEnabled(enabled);
  return button;
}
}  // namespace

SessionDetailsDialog::SessionDetailsDialog(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("session_details_dialog"));
  // Copies, ordered by number once; the opener's sessions are never written.
  _original = _params.sessions;
  // The stable sort keeps sessions with the same number in the order the opener gave them, so card
  // positions are predictable.
  std::stable_sort(_original.begin(), _original.end(),
                   [](const auto& a, const auto& b) { return a.number < b.number; });
  // Both lists start with the same order and length, and later code only assigns one to the other
  // or changes fields. An index taken when a card was built therefore stays in range.
  _working = _original;
  _column = new QVBoxLayout(this);
  const int pad = qRound(design::w(20));
  _column->setContentsMargins(pad, qRound(design::h(16)), pad, qRound(design::h(16)));
  _column->setSpacing(qRound(design::h(12)));
  _rebuild();
}

// The constructor's own _refit finds no barrier and returns early, so the size is worked out again
// here once the barrier exists. The 1 by 1 size is a placeholder until then.
SessionDetailsDialog* SessionDetailsDialog::showOver(QWidget* window, Params params) {
  auto* dialog = new SessionDetailsDialog(std::move(params));
  new ModalBarrier(window, dialog, QSizeF(1, 1));
  dialog->_refit();
  return dialog;
}

// Decided by the sessions passed in, so editing does not change the width: one session gives 380,
// two or more give 710.
double SessionDetailsDialog::designWidth() const {
  return _params.sessions.size() < 2 ? kNarrowWidth : kWideWidth;
}

// Today still counts as editable. With today as 10 May, a scheduled session of 9 May is refused,
// one of 10 May is accepted, and a missed one of 10 May is refused for its status.
bool SessionDetailsDialog::canEditSession(const PatientCalendarNewSession& session, const QDate& today) {
  if (session.scheduledDate() < today) return false;
  return _upper(session) == QLatin1String("SCHEDULED");
}

// The wording for a refused edit. The past date is tested ahead of most statuses, so a missed
// session from yesterday reads as a past session, while a completed one keeps its own wording. An
// empty result does not prove the session editable: a future session with a status not listed here
// gets no message, yet canEditSession still refuses it.
QString SessionDetailsDialog::getEditErrorMessage(const PatientCalendarNewSession& session, const QDate& today) {
  const QString upper = _upper(session);
  const bool past = session.scheduledDate() < today;
  if (past && upper == QLatin1String("COMPLETED")) return QStringLiteral("Completed sessions cannot be edited");
  if (past) return QStringLiteral("Past sessions cannot be edited");
  if (upper == QLatin1String("COMPLETED")) return QStringLiteral("Completed sessions cannot be edited");
  if (upper == QLatin1String("INPROGRESS")) return QStringLiteral("In-Progress sessions cannot be edited");
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QStringLiteral("Partially completed sessions cannot be edited");
  if (upper == QLatin1String("MISSED")) return QStringLiteral("Missed sessions cannot be edited");
  return QString();
}

// An unlisted status is shown in its original spelling rather than the upper-case form used for
// comparing; an empty one reads Unknown.
QString SessionDetailsDialog::_statusTitle(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return QStringLiteral("Completed");
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QStringLiteral("Partially Completed");
  if (upper == QLatin1String("INPROGRESS")) return QStringLiteral("In Progress");
  if (upper == QLatin1String("MISSED")) return QStringLiteral("Missed");
  if (upper == QLatin1String("SCHEDULED")) return QStringLiteral("Scheduled");
  return status.isEmpty() ? QStringLiteral("Unknown") : status;
}

// Missed has no branch of its own and is drawn black, as are unknown statuses.
QColor SessionDetailsDialog::_statusColor(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == QLatin1String("COMPLETED")) return QColor::fromRgba(AppColors::kScheduleCompleted);
  if (upper == QLatin1String("PARTIALLY_COMPLETED")) return QColor::fromRgba(AppColors::kSchedulePartial);
  if (upper == QLatin1String("INPROGRESS")) return QColor::fromRgba(AppColors::kDetailsInProgress);
  if (upper == QLatin1String("SCHEDULED")) return QColor::fromRgba(AppColors::kScheduleDark);
  return QColor::fromRgba(AppColors::kBlack);
}

void SessionDetailsDialog::_rebuild() {
  // A rebuild is often started by a button or drop-down inside the old content, so that content
  // must outlive the signal being handled. It is hidden at once, which takes it out of the
  // layout's measuring, and deleted when control returns to the event loop.
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  // Must be set before the header and cards are built, since they take _content as their parent.
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(12)));
  column->addWidget(_buildHeader());
  auto* cards = new QHBoxLayout;
  cards->setSpacing(qRound(design::w(14)));
  for (int i = 0; i < _working.size(); ++i) cards->addWidget(_buildCard(i), 1, Qt::AlignTop);
  column->addLayout(cards);
  // One Save button serves all the cards, because _save sends the whole of _working.
  if (_isEditing) {
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    QPointer<SessionDetailsDialog> self(this);
    auto* save = _button(QStringLiteral("Save Changes"), true, true, [self] {
      if (self) self->_save();
    }, _content);
    save->setObjectName(QStringLiteral("session_details_save"));
    save->setFixedWidth(qRound(design::w(150)));
    footer->addWidget(save);
    column->addLayout(footer);
  }
  _column->addWidget(_content);
  // Shown now, not when the layout gets round to it, so the card is measured with it.
  _content->show();
  _refit();
}

QWidget* SessionDetailsDialog::_buildHeader() {
  auto* header = new QWidget(_content);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(4)));
  auto* row = new QHBoxLayout;
  auto* title = makeScaledLabel(QStringLiteral("Session Details"), 20, QFont::Bold, AppColors::kScheduleDark, header);
  title->setObjectName(QStringLiteral("session_details_title"));
  row->addWidget(title);
  row->addStretch(1);
  auto* close = new CloseCrossButton(design::r(14), QColor::fromRgba(AppColors::kScheduleDark), design::r(6), header);
  close->setObjectName(QStringLiteral("session_details_close"));
  // The same cross leaves edit mode while editing and closes the dialog otherwise; _cancelOrClose
  // decides which.
  connect(close, &QAbstractButton::clicked, this, &SessionDetailsDialog::_cancelOrClose);
  row->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(row);
  // In edit mode the date is left out here, as each editable card shows it in its own summary.
  if (!_isEditing) {
    auto* date = makeScaledLabel(_params.date.toString(QStringLiteral("dd/MM/yy")), 14, QFont::Medium, AppColors::kMutedText,
                        header);
    date->setObjectName(QStringLiteral("session_details_date"));
    column->addWidget(date);
    column->addWidget(makeDivider(header));
  }
  return header;
}

QWidget* SessionDetailsDialog::_buildCard(int index) {
  const PatientCalendarNewSession& session = _working[index];
  // Read once, so the choice of layout and the refusal text cannot disagree when midnight passes
  // between them.
  const QDate today = ScheduleClock::today();
  auto* card = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(12), _content);
  card->setOutline(AppColors::kTableBorder);
  card->setObjectName(QStringLiteral("session_card_") + QString::number(index));
  auto* column = new QVBoxLayout(card);
  const int pad = qRound(design::w(16));
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(qRound(design::h(10)));
  // Edit mode applies to the whole day, but a card whose session may not be edited keeps the view
  // layout. A day with one scheduled and one completed session shows one form and one plain card.
  const bool edit = _isEditing && canEditSession(session, today);
  column->addWidget(edit ? _buildEditLayout(index, card) : _buildViewLayout(index, card));
  const QString refusal = getEditErrorMessage(session, today);
  // The refusal appears in view mode too, so the reason is visible before anyone tries to edit.
  if (!refusal.isEmpty()) {
    auto* footer = makeScaledLabel(QStringLiteral("*") + refusal, 12, QFont::Medium, AppColors::kScheduleDanger, card);
    footer->setObjectName(QStringLiteral("session_card_refusal_") + QString::number(index));
    footer->setWordWrap(true);
    column->addWidget(footer);
  }
  column->addStretch(1);
  return card;
}

QWidget* SessionDetailsDialog::_buildViewLayout(int index, QWidget* card) {
  const PatientCalendarNewSession& session = _working[index];
  auto* box = new QWidget(card);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(10)));
  // Adds one name and value row. The key plus the card index becomes the value label's object
  // name, which keeps the names distinct between cards.
  const auto line = [&](const QString& name, const QString& value, QRgb colour, const QString& key) {
    auto* row = new QHBoxLayout;
    row->addWidget(makeScaledLabel(name, 14, QFont::Medium, AppColors::kMutedText, box));
    row->addStretch(1);
    auto* shown = makeScaledLabel(value, 14, QFont::DemiBold, colour, box);
    shown->setObjectName(key + QString::number(index));
    row->addWidget(shown);
    column->addLayout(row);
  };
  line(QStringLiteral("Session No."), QString::number(session.number), AppColors::kScheduleDark,
       QStringLiteral("session_number_"));
  line(QStringLiteral("Status"), _statusTitle(session.status), _statusColor(session.status).rgba(),
       QStringLiteral("session_status_"));
  line(QStringLiteral("Protocol Duration"), QString::number(session.duration) + QStringLiteral(" min"),
       AppColors::kScheduleDark, QStringLiteral("session_duration_"));
  line(QStringLiteral("Current intensity"), ScheduleChange::currentText(session.tdcsCurrent), AppColors::kScheduleDark,
       QStringLiteral("session_current_"));
  // Reads preEEG alone, although an edit writes both the pre and post flags.
  line(QStringLiteral("EEG"), session.preEEG ? QStringLiteral("Yes") : QStringLiteral("No"), AppColors::kScheduleDark,
       QStringLiteral("session_eeg_"));
  if (QWidget* buttons = _buildBottomButton(index, box)) column->addWidget(buttons);
  return box;
}

// Picks the actions for a card in view layout. With the fallback rule, a completed session with an
// instance id gets Insights and Report, one in progress gets Insights, and a scheduled one from
// today on gets Edit Session. Null means no buttons at all, for example for a missed session, and
// the caller then adds nothing.
QWidget* SessionDetailsDialog::_buildBottomButton(int index, QWidget* parent) {
  const PatientCalendarNewSession& session = _working[index];
  const QString upper = _upper(session);
  // The opener's rule, when given, replaces the status check entirely. If it accepts a scheduled
  // session, that card shows Insights instead of Edit Session.
  const bool insights =
      _params.canViewSessionInsights ? _params.canViewSessionInsights(session) : _isRunStatus(upper);
  // A report needs a completed run and an instance id that is not blank; an id of spaces counts as
  // none.
  const bool report = upper == QLatin1String("COMPLETED") && session.sessionInstanceId &&
                      !session.sessionInstanceId->trimmed().isEmpty();
  QPointer<SessionDetailsDialog> self(this);
  if (!insights && !report) {
    if (upper != QLatin1String("SCHEDULED") || !canEditSession(session, ScheduleClock::today())) return nullptr;
    auto* edit = _button(QStringLiteral("Edit Session"), true, true, [self] {
      if (self) self->_startEditing();
    }, parent);
    edit->setObjectName(QStringLiteral("edit_session_button_") + QString::number(index));
    return edit;
  }
  auto* area = new QWidget(parent);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(0, qRound(design::h(6)), 0, 0);
  row->setSpacing(qRound(design::w(8)));
  NewAppButton* insightsButton = nullptr;
  if (insights) {
    // Without an instance id the button stays visible but idle, so the card still shows that the
    // action exists.
    const bool enabled = session.sessionInstanceId.has_value();
    // The handler keeps its own copy of the session, so a later reassignment of _working cannot
    // change what it opens.
    const PatientCalendarNewSession chosen = session;
    auto* button = _button(QStringLiteral("Insights"), false, enabled, [self, chosen] {
      if (!self || !self->_params.onViewSessionInsights) return;
      self->_params.onViewSessionInsights(self, chosen);
    }, area);
    button->setObjectName(QStringLiteral("session_insights_") + QString::number(index));
    row->addWidget(button, 1);
    insightsButton = button;
  }
  if (report) {
    SessionReportActionButton::Params params;
    params.sessionInstanceId = session.sessionInstanceId;
    params.sessionReportId = resolveSessionReportId(session.metadata, session.sessionReportId);
    params.canAct = true;
    params.label = QStringLiteral("Report");
    params.onGenerationStarted = [self] {
      if (self) self->_closeThisDialog();
    };
    // A plain function that holds no dialog pointer, so it can still run after onGenerationStarted
    // has closed the dialog.
    params.onReportGenerated = &ScheduleChange::refreshCurrentProtocolSessions;
    auto* button = new SessionReportActionButton(std::move(params), area);
    button->setObjectName(QStringLiteral("session_report_") + QString::number(index));
    row->addWidget(button, 1);
    // Side by side, the two buttons are one height.
    if (insightsButton) insightsButton->setFixedHeight(button->sizeHint().height());
  }
  return area;
}

// Builds the form for one editable card. Each choice is written straight into _working at this
// index and reaches the server only through _save.
QWidget* SessionDetailsDialog::_buildEditLayout(int index, QWidget* card) {
  const PatientCalendarNewSession& session = _working[index];
  auto* box = new QWidget(card);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));

  auto* summary = new QWidget(box);
  summary->setAutoFillBackground(true);
  QPalette palette = summary->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kEditSummaryFill));
  summary->setPalette(palette);
  auto* summaryColumn = new QVBoxLayout(summary);
  summaryColumn->setContentsMargins(qRound(design::w(10)), qRound(design::h(8)), qRound(design::w(10)),
                                    qRound(design::h(8)));
  summaryColumn->setSpacing(qRound(design::h(4)));
  auto* day = makeScaledLabel(session.scheduledDate().toString(QStringLiteral("dd/MM/yy")), 13, QFont::DemiBold,
                     AppColors::kScheduleDark, summary);
  day->setObjectName(QStringLiteral("edit_summary_date_") + QString::number(index));
  summaryColumn->addWidget(day);
  auto* summaryRow = new QHBoxLayout;
  summaryRow->setSpacing(qRound(design::w(4)));
  summaryRow->addWidget(makeScaledLabel(QStringLiteral("Session No: ") + QString::number(session.number), 13, QFont::Medium,
                               AppColors::kScheduleDark, summary));
  summaryRow->addStretch(1);
  summaryRow->addWidget(makeScaledLabel(QStringLiteral("Status: "), 13, QFont::Medium, AppColors::kScheduleDark, summary));
  summaryRow->addWidget(
      makeScaledLabel(_statusTitle(session.status), 13, QFont::DemiBold, _statusColor(session.status).rgba(), summary));
  summaryColumn->addLayout(summaryRow);
  column->addWidget(summary);

  QPointer<SessionDetailsDialog> self(this);
  // Builds one titled drop-down. texts and values must have the same length, since entry i pairs
  // texts[i] with values[i]; apply writes the chosen value into _working.
  const auto dropDown = [&](const QString& title, const QString& key, const QStringList& texts,
                            const QList<QVariant>& values, const QVariant& currentValue,
                            std::function<void(const QVariant&)> apply) {
    column->addWidget(makeScaledLabel(title, 13, QFont::Medium, AppColors::kMutedText, box));
    auto* combo = new QComboBox(box);
    combo->setObjectName(key + QString::number(index));
    int selected = -1;
    for (int i = 0; i < texts.size(); ++i) {
      combo->addItem(texts[i], values[i]);
      if (values[i] == currentValue) selected = i;
    }
    // A stored value outside the options is shown as it is rather than as a choice it is not.
    if (selected < 0) {
      // A stored 12 minutes matches no option, so a row without text that carries 12 goes in at
      // the top and is selected. Until a listed option is picked, _working keeps the 12.
      combo->insertItem(0, QString(), currentValue);
      selected = 0;
    }
    combo->setCurrentIndex(selected);
    combo->setMinimumHeight(qRound(design::h(36)));
    // activated fires on a user's choice and not on setCurrentIndex, so building the form writes
    // nothing. Picking the row without text is ignored, which leaves the stored value in place.
    connect(combo, &QComboBox::activated, this, [self, combo, apply](int chosen) {
      const QVariant value = combo->itemData(chosen);
      if (!self || !value.isValid() || combo->itemText(chosen).isEmpty()) return;
      apply(value);
      // Builds the form again from _working, which is what makes the EEG note appear or go. The
      // combo that sent the signal is deleted later, not during this call.
      self->_rebuild();
    });
    column->addWidget(combo);
  };
  QStringList currentTexts;
  QList<QVariant> currentValues;
  for (double value : kCurrentOptions) {
    currentTexts << QString::number(value, 'f', 1) + QStringLiteral(" mA");
    currentValues << value;
  }
  dropDown(QStringLiteral("Current"), QStringLiteral("current_dropdown_"), currentTexts, currentValues,
           session.tdcsCurrent, [this, index](const QVariant& v) { _working[index].tdcsCurrent = v.toDouble(); });
  QStringList durationTexts;
  QList<QVariant> durationValues;
  for (int minutes : _durationOptions) {
    durationTexts << QString::number(minutes) + QStringLiteral(" min");
    // Held as qint64, like the stored duration below, so the two are compared as the same type.
    durationValues << qint64(minutes);
  }
  dropDown(QStringLiteral("Duration"), QStringLiteral("duration_dropdown_"), durationTexts, durationValues,
           qint64(session.duration), [this, index](const QVariant& v) { _working[index].duration = v.toLongLong(); });
  dropDown(QStringLiteral("EEG Recording"), QStringLiteral("eeg_dropdown_"), {QStringLiteral("Yes"), QStringLiteral("No")},
           {true, false}, session.preEEG, [this, index](const QVariant& v) {
             // One choice stands for both recordings.
             _working[index].preEEG = v.toBool();
             // Without this line a change to the drop-down would leave the post-session recording
             // at its old setting.
             _working[index].postEEG = v.toBool();
           });
  if (session.preEEG) {
    auto* note = makeScaledLabel(QStringLiteral("Note: EEG recording adds 2.5 minutes before and after the session"), 12,
                        QFont::Normal, AppColors::kMutedText, box);
    note->setObjectName(QStringLiteral("eeg_note_") + QString::number(index));
    note->setWordWrap(true);
    column->addWidget(note);
  }
  auto* remove = new QToolButton(box);
  remove->setObjectName(QStringLiteral("delete_session_") + QString::number(index));
  remove->setText(QStringLiteral("Delete Session"));
  remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  remove->setAutoRaise(true);
  remove->setCursor(Qt::PointingHandCursor);
  const int icon = qMax(10, qRound(design::r(16)));
  remove->setIconSize(QSize(icon, icon));
  // Drawn at twice the icon size and scaled down by the button: a 16 pixel icon comes from a 32
  // pixel pixmap, which keeps its edges smooth.
  QPixmap bin(icon * 2, icon * 2);
  // A new pixmap holds undefined pixels, so it must be cleared before the drawing is laid over it.
  bin.fill(Qt::transparent);
  {
    // The enclosing braces end the painter before the pixmap is handed to QIcon; a pixmap should
    // not be copied while it is being painted on.
    QPainter painter(&bin);
    auto* svg = showLocalSvg(QStringLiteral("assets/images/ic_delete.svg"), icon * 2, icon * 2,
                             QColor::fromRgba(AppColors::kScheduleDanger));
    svg->render(&painter);
    delete svg;
  }
  remove->setIcon(QIcon(bin));
  QFont font = remove->font();
  font.setPixelSize(qMax(8, qRound(design::sp(13))));
  font.setUnderline(true);
  font.setWeight(QFont::DemiBold);
  remove->setFont(font);
  QPalette linkPalette = remove->palette();
  linkPalette.setColor(QPalette::ButtonText, QColor::fromRgba(AppColors::kScheduleDanger));
  remove->setPalette(linkPalette);
  connect(remove, &QToolButton::clicked, this, [self, index] {
    if (self) self->_deleteSession(index);
  });
  column->addWidget(remove, 0, Qt::AlignLeft);
  return box;
}

// Sizes the barrier's card to the current content. Without a barrier as parent, or a window behind
// it, nothing is changed.
void SessionDetailsDialog::_refit() {
  auto* barrier = qobject_cast<ModalBarrier*>(parentWidget());
  if (barrier == nullptr || barrier->parentWidget() == nullptr) return;
  const double scale = Responsive::fromSize(barrier->parentWidget()->size()).scale;
  const double width = design::w(designWidth());
  // The width is pinned just while the height is measured, so the content is laid out at the width
  // it will have. The limits are released below, leaving the barrier free to set the size.
  setFixedWidth(qRound(width));
  layout()->activate();
  // The larger of the two hints is used, so the card is never asked to be shorter than its
  // content's minimum.
  const double height = qMax(sizeHint().height(), minimumSizeHint().height());
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
  // The barrier takes design units, so the pixel sizes are divided by the window's scale. If
  // design::w turns 380 into 475 pixels at a scale of 1.25, the barrier receives 380 again.
  barrier->setMaxDesignSize(QSizeF(width / scale, height / scale));
}

// Opens the forms of all editable sessions of the day, not just the card whose button was tapped.
// An online patient blocks this before any state changes.
void SessionDetailsDialog::_startEditing() {
  if (ScheduleChange::isSelectedPatientOnline()) {
    showError(QStringLiteral("Patient is online can't edit sessions"), QStringLiteral("Error"));
    return;
  }
  _working = _original;
  _isEditing = true;
  _rebuild();
}

void SessionDetailsDialog::_cancelOrClose() {
  if (!_isEditing) {
    _closeThisDialog();
    return;
  }
  // Every value goes back to what the dialog was opened with.
  _working = _original;
  _isEditing = false;
  _rebuild();
}

// Sends all working copies as one protocol update. On failure the dialog stays open in edit mode
// with the choices intact, so the doctor can try again.
QCoro::Task<> SessionDetailsDialog::_save() {
  // A false result ends this call at once, so a second tap on Save does not start another update.
  // The value is kept in the coroutine frame, so it spans the wait below.
  const auto running = _saving.begin();
  if (!running) co_return;
  QPointer<SessionDetailsDialog> self(this);
  PatientController& hub = patientController();
  // Both are dereferenced further down, so a missing patient or protocol has to stop the save
  // here.
  if (!hub.selectedPatient() || !hub.currentProtocolData()) {
    showError(kSaveFailed);
    co_return;
  }
  // Copied before the wait, so the update and the later reload concern the same patient even if
  // the selection changes meanwhile.
  const QString id = hub.selectedPatient()->data.id;
  CreateProtocolDTO body;
  try {
    body = ScheduleChange::sessionDetailsBody(*hub.currentProtocolData(), id, _working);
  } catch (...) {
    // A protocol type the console cannot name: nothing is sent.
    errorHandling(std::current_exception());
    showError(kSaveFailed);
    co_return;
  }
  const bool saved = co_await hub.updateProtocol(std::move(body), id);
  // The dialog may have been destroyed during the wait, so this test must come before any use of a
  // member.
  if (!self) co_return;
  if (!saved) {
    showError(kSaveFailed);
    co_return;
  }
  // Closes first, so the doctor does not wait for the reload. What follows uses the local id and
  // the controller, not the dialog.
  _closeThisDialog();
  showSuccess(QStringLiteral("Session details updated successfully"));
  co_await hub.reloadPatientRecord(id);
}

// Deletes one session after a confirmation, or the whole protocol when the patient has a single
// session left. The index is checked first because it comes from a card's handler.
QCoro::Task<> SessionDetailsDialog::_deleteSession(int cardIndex) {
  if (cardIndex < 0 || cardIndex >= _working.size()) co_return;
  if (ScheduleChange::isSelectedPatientOnline()) {
    showError(QStringLiteral("Patient is online can't delete sessions"), QStringLiteral("Error"));
    co_return;
  }
  QPointer<SessionDetailsDialog> self(this);
  PatientController& hub = patientController();
  // Counts the patient's sessions held by the controller, not the cards shown: a day with one card
  // can belong to a protocol of twenty sessions. This count chooses the wording of the question.
  const bool onlySession = hub.patientSessionsV3().size() == 1;
  const std::optional<bool> yes = co_await askConfirm(
      this, QStringLiteral("delete_session_dialog"), QStringLiteral("Delete Session"),
      onlySession ? QStringLiteral("Deleting the only session in protocol will reset the protocol")
                  : QStringLiteral("Are you sure you want to delete this session?"),
      QStringLiteral("Cancel"), QStringLiteral("Delete"));
  // Anything but a clear yes stops here, including an empty answer.
  if (!self || yes != std::optional<bool>(true)) co_return;
  // Counted again, because the list may have changed while the question was open; the action
  // follows the present count.
  if (hub.patientSessionsV3().size() == 1) {
    co_await protocolController().deleteProtocol();
  } else {
    const QString sessionId = _working[cardIndex].id.value_or(QString()).trimmed();
    QString protocolId;
    if (hub.selectedPatient()) {
      const json& meta = hub.selectedPatient()->meta();
      // The key and its type are checked before reading, as the JSON library throws when a value
      // that is not a string is read as one. A failed check leaves protocolId empty, which the
      // test below catches.
      if (meta.is_object() && meta.contains("protocol_id") && meta["protocol_id"].is_string()) {
        protocolId = QString::fromStdString(meta["protocol_id"].get<std::string>()).trimmed();
      }
    }
    // Nothing can be deleted without both ids; the doctor keeps the dialog.
    if (sessionId.isEmpty() || protocolId.isEmpty()) {
      showError(kDeleteIncomplete);
      co_return;
    }
    co_await protocolController().deleteSession(sessionId, protocolId);
  }
  // Deleting also waits, so the dialog has to be checked again before it is closed.
  if (!self) co_return;
  _closeThisDialog();
  // Read after the deletion, unlike in _save, and left empty when no patient is selected.
  const QString id = hub.selectedPatient() ? hub.selectedPatient()->data.id : QString();
  co_await hub.reloadPatientRecord(id);
}

// Reached from the cross, a save, a deletion and the start of a report. The flag lets the first
// call through, so closed() is emitted once and the card is dismissed once.
void SessionDetailsDialog::_closeThisDialog() {
  if (_closed) return;
  _closed = true;
  // Emitted before the dismissal, so listeners run while the dialog still exists.
  emit closed();
  ModalBarrier::dismissCard(this);
}

// Paints the dialog's own rounded surface; the corners outside the curve stay unpainted, so what
// lies behind shows there.
void SessionDetailsDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::kDialogSurface));
  painter.drawRoundedRect(QRectF(rect()), design::r(16), design::r(16));
}
