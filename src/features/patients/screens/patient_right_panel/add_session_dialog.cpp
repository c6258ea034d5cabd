/*
 * Lets the doctor choose current, duration, EEG and day for a new session and hands them to the
 * caller's coroutine. The choices live in the dialog's fields; a tile or date change writes its
 * field and calls _rebuild(), which makes the whole content again from them. The session count per
 * day is taken once at construction and decides, with today's date, which days are allowed.
 * showOver() puts the dialog on an overlay, and _closed makes closed() go out once whether the
 * dialog or the overlay ends it. Handlers that may outlive the dialog hold it through a QPointer.
 */
#include "features/patients/screens/patient_right_panel/add_session_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "core/utils/snackbar.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/schedule_option_tile.h"
#include "features/patients/screens/patient_right_panel/adding_sessions/side_panel_place.h"
#include "features/sessions/widgets/date_picker_dialog.h"
#include "kit/components/dismissible_overlay.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/rounded_fill.h"
#include "state/patients/schedule_clock.h"

namespace {
constexpr QRgb kSessionDark = 0xFF18292E;
constexpr QRgb kSessionMuted = 0xFF565656;
constexpr QRgb kDisabledFill = 0xFF9E9E9E;
constexpr QRgb kRefusal = 0xFFE53935;
constexpr QRgb kFieldOutline = 0xFFBDBDBD;
constexpr double kDesignWidth = 640;
// These are compared with == to find the selected tile. That works because a click stores the very
// value from this list, and these four are exact in binary.
const QList<double> kSessionCurrents = {0.5, 1.0, 1.5, 2.0};
const QList<int> kSessionMinutes = {10, 15, 20, 25, 30};

// The key of the count map. Its format has to match the one the constructor uses when it counts
// the sessions, or lookups would find nothing.
QString _dayKey(const QDateTime& date) { return date.date().toString(QStringLiteral("yyyy-MM-dd")); }
}  // namespace

AddSessionDialog::AddSessionDialog(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("add_session_dialog"));
  // Starts on today even when that day is already full; the date row then shows the reason and the
  // submit button is disabled until another day is picked.
  _selectedDate = ScheduleClock::now();
  // Every status counts: a day with a completed and a scheduled session is full.
  for (const PatientCalendarNewSession& session : _params.existingSessions) {
    // A missing key starts at zero, so two sessions on one day give 2. The counts are not updated
    // later, so the dialog works with the sessions it was opened with.
    _sessionCountByDay[session.scheduledDate().toString(QStringLiteral("yyyy-MM-dd"))] += 1;
  }
  // Has to exist, like the counts above, before the callback below runs, since that sets its
  // margins and adds the content to it.
  _column = new QVBoxLayout(this);
  // Made again at the window's new units when it is resized: the choices are kept.
  design::follow(this, [this] {
    const int pad = qRound(design::w(24));
    _column->setContentsMargins(pad, qRound(design::h(20)), pad, qRound(design::h(20)));
    _rebuild();
  });
}

// Opens the dialog on a dismissible overlay and returns it, so the caller can connect to closed().
// It is made without a parent and handed to the overlay, which _refit() later looks for as its
// parent widget.
AddSessionDialog* AddSessionDialog::showOver(QWidget* window, Params params) {
  auto* dialog = new AddSessionDialog(std::move(params));
  QPointer<AddSessionDialog> guard(dialog);
  auto* overlay = new DismissibleOverlay(window, dialog, AppColors::kModalBarrier, [guard](const QSize& size) {
    // The overlay may ask for a place when the dialog is already gone; an empty rectangle is the
    // answer then.
    if (!guard) return QRect();
    return sidePanelPlace(size, qRound(design::w(kDesignWidth)), guard->sizeHint().height());
  });
  // Covers the overlay being dismissed from its own side. When _close() came first the flag is
  // already set, so closed() is not sent a second time.
  connect(overlay, &DismissibleOverlay::closed, dialog, [guard] {
    if (guard && !guard->_closed) {
      guard->_closed = true;
      emit guard->closed();
    }
  });
  return dialog;
}

int AddSessionDialog::_countOn(const QDateTime& date) const { return _sessionCountByDay.value(_dayKey(date), 0); }

// Derived from the reason text, so the button's state and the red line under the date cannot
// disagree.
bool AddSessionDialog::isDateValidForNewSessions(const QDateTime& date) const {
  return _getDateStatusText(date).isEmpty();
}

QString AddSessionDialog::_getDateStatusText(const QDateTime& date) const {
  // Calendar days in local time: an instant window of 24 hours would let a
  // daylight-saving change open yesterday or close the last day.
  const QDate today = ScheduleClock::today();
  const QDate day = date.date();
  // The first reason that applies wins, so a past day that is also full reads "Past date". Today
  // and the day exactly kDaysAhead later are both allowed.
  if (day < today) return QStringLiteral("Past date");
  if (day > today.addDays(kDaysAhead)) return QStringLiteral("Too far in future");
  if (_countOn(date) >= kMaxSessionsPerDay) return QStringLiteral("Maximum sessions reached");
  return QString();
}

// Gives "(1 session)" or "(2 sessions)", and an empty string for a free day so that the date field
// leaves the second line out.
QString AddSessionDialog::_getSessionCountText(const QDateTime& date) const {
  const int n = _countOn(date);
  if (n == 0) return QString();
  return QStringLiteral("(") + QString::number(n) + QStringLiteral(" session") + (n >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(")");
}

void AddSessionDialog::_selectDate() {
  const QDate today = ScheduleClock::today();
  // The picker is given the window, not this dialog, so its answer may arrive when the dialog no
  // longer exists. The lower bound passed is yesterday, which is why _applyPickedDate() has to
  // refuse past days itself.
  QPointer<AddSessionDialog> self(this);
  auto* picker = new DatePickerDialog(QStringLiteral("DD/MM/YYYY"), today.addDays(-1), today.addDays(kDaysAhead),
                                      _selectedDate.date(), [self](QDate picked) {
                                        if (self) self->_applyPickedDate(QDateTime(picked, QTime(0, 0)));
                                      },
                                      window());
  picker->setObjectName(QStringLiteral("add_session_date_picker"));
  picker->open();
}

// Checks the picked day again and tells the doctor which rule it breaks; a refused day leaves the
// earlier choice in place. Today is read anew, so a picker left open past midnight is judged by
// the new day.
void AddSessionDialog::_applyPickedDate(const QDateTime& picked) {
  if (!picked.isValid() || picked == _selectedDate) return;
  const QDate today = ScheduleClock::today();
  if (picked.date() < today) {
    showError(QStringLiteral("Cannot schedule sessions for past dates"));
    return;
  }
  if (picked.date() > today.addDays(kDaysAhead)) {
    showError(QStringLiteral("Cannot schedule sessions more than 45 days in advance"));
    return;
  }
  if (_countOn(picked) >= kMaxSessionsPerDay) {
    showError(QStringLiteral("Cannot schedule more than 2 sessions per day"));
    return;
  }
  _selectedDate = picked;
  _rebuild();
}

// Sends the choices and closes the dialog if they were accepted. Without a callback sent stays
// true and the dialog just closes. When the callback gives false the dialog stays open with its
// choices, ready for another try.
QCoro::Task<> AddSessionDialog::_confirm() {
  if (!isDateValid() || _submitting || _closed) co_return;
  // Set before the wait, so a second tap while the first request is running ends at the check
  // above.
  _submitting = true;
  QPointer<AddSessionDialog> self(this);
  bool sent = true;
  if (_params.onAddSession) {
    sent = co_await _params.onAddSession(_selectedCurrent, _selectedDuration, _prePostEEGIncluded, _selectedDate);
  }
  // The dialog can be destroyed during the wait. No member may be touched before this check.
  if (!self) co_return;
  _submitting = false;
  if (sent) _close();
}

void AddSessionDialog::_close() {
  if (_closed) return;
  // Set before the signal and before the overlay is closed, because the handler in showOver()
  // reads it to decide whether closed() still has to be sent.
  _closed = true;
  emit closed();
  DismissibleOverlay::closeHostOf(this);
}

// Replaces the whole content with one made from the current fields and scale. Selection marks, the
// date's reason and the button's state come out right because nothing is patched in place.
void AddSessionDialog::_rebuild() {
  if (_content) {
    // This often runs inside the click of a tile that belongs to the old content, so deleting it
    // at once would destroy the sender during its own signal. Hiding it takes it out of the layout
    // until the event loop deletes it.
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(16)));
  column->addWidget(_buildHeader(_content));
  column->addWidget(_buildOptions(_content));
  column->addWidget(_buildEeg(_content));
  column->addWidget(_buildDate(_content));

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  const bool valid = isDateValid();
  AppButton::Params params;
  params.text = QStringLiteral("Add Session");
  params.isFilled = true;
  params.color = valid ? QColor(Qt::transparent) : QColor::fromRgba(kDisabledFill);
  params.showBorder = true;
  params.borderColor = QColor::fromRgba(valid ? kSessionDark : kDisabledFill);
  params.textColor = valid ? QColor::fromRgba(kSessionDark) : QColor(Qt::white);
  params.fontSize = design::sp(15);
  params.fontWeight = QFont::DemiBold;
  params.radius = design::r(22);
  params.height = design::h(44);
  params.width = design::w(180);
  params.padding = QMarginsF(design::w(16), 0, design::w(12), 0);
  params.trailingIcon = showLocalSvg(QStringLiteral("assets/images/ic_chevron_right.svg"), design::r(18), design::r(18),
                                     valid ? QColor::fromRgba(kSessionDark) : QColor(Qt::white));
  QPointer<AddSessionDialog> self(this);
  // An invalid day gets no tap action at all, besides the disabled state and grey colours. The
  // task returned by _confirm() is dropped: a QCoro task starts at once and runs on without being
  // awaited.
  if (valid) {
    params.onTap = [self] {
      if (self) self->_confirm();
    };
  }
  auto* submit = new AppButton(std::move(params), _content);
  submit->setObjectName(QStringLiteral("add_session_submit"));
  submit->setEnabled(valid);
  footer->addWidget(submit);
  column->addLayout(footer);
  _column->addWidget(_content);
  // A layout counts a widget that has not been shown as empty. Shown here, the new content is
  // included when _refit() measures the dialog.
  _content->show();
  _refit();
}

QWidget* AddSessionDialog::_buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(6)));
  auto* title = makeScaledLabel(QStringLiteral("Add Session "), 20, QFont::Bold, kSessionDark, header);
  title->setObjectName(QStringLiteral("add_session_title"));
  row->addWidget(title);
  auto* arrow = showLocalSvg(QStringLiteral("assets/images/ic_chevron_right.svg"), design::r(18), design::r(18),
                             QColor::fromRgba(kSessionDark));
  arrow->setParent(header);
  row->addWidget(arrow);
  row->addWidget(makeScaledLabel(QStringLiteral(" Set Current and Duration"), 16, QFont::Medium, kSessionMuted, header));
  row->addStretch(1);
  auto* close = new CloseCrossButton(design::r(14), QColor::fromRgba(kSessionDark), design::r(6), header);
  close->setObjectName(QStringLiteral("add_session_close"));
  connect(close, &QAbstractButton::clicked, this, &AddSessionDialog::_close);
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

// Lays the current and duration tiles out as two columns. A tile is marked when its value equals
// the field, so a click that stores a new value and rebuilds also takes the mark off the old tile.
QWidget* AddSessionDialog::_buildOptions(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(32)));
  QPointer<AddSessionDialog> self(this);

  auto* currents = new QVBoxLayout;
  currents->setSpacing(qRound(design::h(8)));
  currents->addWidget(makeScaledLabel(QStringLiteral("Current"), 16, QFont::DemiBold, kSessionDark, box));
  for (double value : kSessionCurrents) {
    // One fixed decimal keeps the labels alike: 1.0 reads "1.0 mA", not "1 mA". The object name
    // below uses the same form, as in current_1.0.
    auto* tile = new ScheduleOptionTile(QString::number(value, 'f', 1) + QStringLiteral(" mA"), value == _selectedCurrent,
                                        value == 2.0, 200, box);
    tile->setObjectName(QStringLiteral("current_") + QString::number(value, 'f', 1));
    connect(tile, &QAbstractButton::clicked, this, [self, value] {
      if (!self) return;
      self->_selectedCurrent = value;
      self->_rebuild();
    });
    currents->addWidget(tile);
  }
  currents->addStretch(1);
  row->addLayout(currents);

  auto* durations = new QVBoxLayout;
  durations->setSpacing(qRound(design::h(8)));
  durations->addWidget(makeScaledLabel(QStringLiteral("tDCS Duration"), 16, QFont::DemiBold, kSessionDark, box));
  for (int minutes : kSessionMinutes) {
    auto* tile = new ScheduleOptionTile(QString::number(minutes) + QStringLiteral(" minutes"),
                                        minutes == _selectedDuration, minutes == 20, 200, box);
    tile->setObjectName(QStringLiteral("duration_") + QString::number(minutes));
    connect(tile, &QAbstractButton::clicked, this, [self, minutes] {
      if (!self) return;
      self->_selectedDuration = minutes;
      self->_rebuild();
    });
    durations->addWidget(tile);
  }
  durations->addStretch(1);
  row->addLayout(durations);
  row->addStretch(1);
  return box;
}

QWidget* AddSessionDialog::_buildEeg(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(6)));
  QPointer<AddSessionDialog> self(this);
  auto* tile = new ScheduleOptionTile(QStringLiteral("Pre/Post EEG"), _prePostEEGIncluded, false, 200, box);
  tile->setObjectName(QStringLiteral("pre_post_eeg"));
  // A switch rather than a choice among several: each click flips the flag, and the rebuild shows
  // the new state.
  connect(tile, &QAbstractButton::clicked, this, [self] {
    if (!self) return;
    self->_prePostEEGIncluded = !self->_prePostEEGIncluded;
    self->_rebuild();
  });
  column->addWidget(tile);
  auto* note = new QHBoxLayout;
  note->setSpacing(qRound(design::w(6)));
  auto* info = showLocalSvg(QStringLiteral("assets/images/ic_info_outline.svg"), design::r(16), design::r(16),
                            QColor::fromRgba(kSessionMuted));
  info->setParent(box);
  note->addWidget(info, 0, Qt::AlignTop);
  auto* text = makeScaledLabel(QStringLiteral("Each tDCS session is preceded and succeeded by 2.5 mins of EEG, in order "
                                              "to aid a measurement-based care program."),
                               13, QFont::Normal, kSessionMuted, box);
  text->setWordWrap(true);
  note->addWidget(text, 1);
  column->addLayout(note);
  return box;
}

QWidget* AddSessionDialog::_buildDate(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(6)));
  column->addWidget(makeScaledLabel(QStringLiteral("Select Date"), 16, QFont::DemiBold, kSessionDark, box));
  auto* field = new AppButton(
      [&] {
        AppButton::Params params;
        params.isFilled = false;
        params.showBorder = true;
        params.borderColor = QColor::fromRgba(kFieldOutline);
        params.textColor = QColor::fromRgba(kSessionDark);
        params.fontSize = design::sp(15);
        params.fontWeight = QFont::Medium;
        params.textAlign = Qt::AlignLeft;
        params.mainAxisAlignment = Qt::AlignLeft;
        params.radius = design::r(8);
        params.width = design::w(280);
        params.padding = QMarginsF(design::w(14), design::h(6), design::w(14), design::h(6));
        // Room for the count line whether the day has one or not: the dialog never changes height.
        QFont font;
        font.setPixelSize(qMax(1, qRound(*params.fontSize)));
        font.setWeight(params.fontWeight);
        // Two text lines plus the padding: with a line spacing of 20 and a padding of 6 at top and
        // bottom this is 2 * 20 + 6 + 6 = 52. Reading fontSize and padding without a check is
        // right here because both were set above.
        params.height = 2 * QFontMetrics(font).lineSpacing() + params.padding->top() + params.padding->bottom();
        // Day first, as every table and the picker's hint: 7 January is 07/01.
        params.text = _selectedDate.toString(QStringLiteral("dd/MM/yyyy"));
        const QString count = _getSessionCountText(_selectedDate);
        if (!count.isEmpty()) params.text += QStringLiteral("\n") + count;
        params.trailingIcon = showLocalSvg(QStringLiteral("assets/images/ic_calendar.svg"), design::r(18),
                                           design::r(18), QColor::fromRgba(kSessionDark));
        // The tap action outlives this function, so it holds its own guarded pointer instead of
        // the enclosing references.
        QPointer<AddSessionDialog> self(this);
        params.onTap = [self] {
          if (self) self->_selectDate();
        };
        return params;
      }(),
      box);
  field->setObjectName(QStringLiteral("add_session_date_field"));
  column->addWidget(field, 0, Qt::AlignLeft);
  // The reason's line is there, empty, while the day is valid: when it goes
  // nothing below or above it moves under the pointer.
  auto* refusal = makeScaledLabel(QStringLiteral("Past date"), 13, QFont::Medium, kRefusal, box);
  refusal->setObjectName(QStringLiteral("add_session_date_refusal"));
  // The height is measured with the sample text and fixed before the real reason replaces it, so
  // it stays the same for an empty line and a filled one.
  refusal->setFixedHeight(refusal->sizeHint().height());
  refusal->setText(_getDateStatusText(_selectedDate));
  column->addWidget(refusal);
  return box;
}

// Has the overlay place the dialog again after its content changed. Does nothing while the parent
// is not such an overlay, as during construction in showOver(), where there is no parent yet.
void AddSessionDialog::_refit() {
  if (auto* overlay = qobject_cast<DismissibleOverlay*>(parentWidget())) {
    // Brings the layout up to date first, because the overlay's placing function reads the
    // dialog's size hint for the height.
    layout()->activate();
    overlay->refit();
  }
}

// Paints the white panel itself; the area outside the rounded corners is left unpainted, so what
// lies behind shows there.
void AddSessionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(rect()), design::r(16), design::r(16));
}
