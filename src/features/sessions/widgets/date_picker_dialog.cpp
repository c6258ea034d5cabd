#include "features/sessions/widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/responsive.h"
#include "kit/widgets/chevron_button.h"
#include "kit/widgets/focus_fence.h"

namespace {
const QString kTypedFormat = QStringLiteral("dd/MM/yyyy");

QString _css(QRgb colour) { return QColor::fromRgba(colour).name(); }

// The days in the console's look: the picked day a filled dark-blue disc with a
// white figure, today a ring, days of other months and days out of range grey.
class ConsoleCalendar final : public QCalendarWidget {
 public:
  ConsoleCalendar(int fontPx, QWidget* parent) : QCalendarWidget(parent), _fontPx(fontPx) {}

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, QColor::fromRgba(AppColors::kWhite));
    const bool offered = date >= minimumDate() && date <= maximumDate();
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    const double side = qMin(rect.width(), rect.height()) - 4;
    const QRectF disc(rect.center().x() + 0.5 - side / 2, rect.center().y() + 0.5 - side / 2, side, side);
    QColor ink = QColor::fromRgba(offered && inMonth ? AppColors::kCalendarDay : AppColors::kCalendarMuted);
    if (date == selectedDate()) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor::fromRgba(AppColors::kCalendarPicked));
      painter->drawEllipse(disc);
      ink = QColor::fromRgba(AppColors::kWhite);
    } else if (date == QDate::currentDate()) {
      painter->setPen(QPen(QColor::fromRgba(AppColors::kCalendarPicked), 1.5));
      painter->setBrush(Qt::NoBrush);
      painter->drawEllipse(disc);
    }
    QFont font = this->font();
    font.setPixelSize(_fontPx);
    painter->setFont(font);
    painter->setPen(ink);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
  }

 private:
  int _fontPx;
};
}  // namespace

DatePickerDialog::DatePickerDialog(const QString& helpText, QDate first, QDate last, QDate initial,
                                   std::function<void(QDate)> onPicked, QWidget* parent)
    : QDialog(parent != nullptr ? parent->window() : nullptr), _onPicked(std::move(onPicked)) {
  setObjectName(QStringLiteral("datePickerDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(helpText);
  if (QWidget* host = parentWidget()) {
    setWindowFlags(Qt::Widget);
    // Presses beside the card go nowhere, as they did beside a modal window.
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(host->rect());
    host->installEventFilter(this);
    FocusFence::of(this);
  }
  // Scaled like the console's dialogs, to the window it opens over.
  const QSizeF windowSize = parent != nullptr ? QSizeF(parent->window()->size()) : DesignScale::windowSize();
  const Responsive r = Responsive::fromSize(windowSize);
  const auto px = [&r](double units) { return qRound(units * r.scale); };
  const auto textPx = [&r](double size) { return qRound(qMax(kMinTextPx, r.sp(size))); };

  setStyleSheet(
      QStringLiteral(
          "QFrame#datePickerCard { background: %1; border: 1px solid %5; border-radius: %6px; }"
          "QLabel#datePickerHelp { color: %2; font-size: %3px; font-weight: 600; }"
          "QLabel#datePickerMonth { color: %2; font-size: %4px; font-weight: 600; }"
          "QLineEdit#datePickerField { color: %2; background: %1; border: 1px solid %5; border-radius: %6px;"
          " padding: %7px %8px; font-size: %9px; }"
          "QLineEdit#datePickerField:focus { border-color: %2; }"
          "QPushButton#datePickerSelect, QPushButton#datePickerCancel { border-radius: %6px; padding: %7px %10px;"
          " font-size: %9px; font-weight: 600; }"
          "QPushButton#datePickerSelect { background: %11; color: %1; border: 1px solid %11; }"
          "QPushButton#datePickerSelect:disabled { background: %12; border-color: %12; }"
          "QPushButton#datePickerCancel { background: %1; color: %2; border: 1px solid %5; }"
          "QCalendarWidget QTableView { background: %1; border: none; outline: 0; }"
          "QLabel#datePickerRefusal { color: %13; font-size: %14px; }")
          .arg(_css(AppColors::kWhite), _css(AppColors::kNavUnselected))
          .arg(textPx(14))
          .arg(textPx(16))
          .arg(_css(AppColors::kFieldOutline))
          .arg(px(8))
          .arg(px(8))
          .arg(px(12))
          .arg(textPx(14))
          .arg(px(20))
          .arg(_css(AppColors::kPrimaryButton), _css(AppColors::kMutedButton))
          .arg(_css(AppColors::kError))
          .arg(textPx(12)));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("datePickerCard"));
  if (isWindow()) {
    outer->addWidget(card);
  } else {
    outer->addWidget(card, 0, Qt::AlignCenter);
  }
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(px(24), px(20), px(24), px(20));
  column->setSpacing(px(12));
  auto* help = new QLabel(helpText, card);
  help->setObjectName(QStringLiteral("datePickerHelp"));
  column->addWidget(help);

  auto* calendar = new ConsoleCalendar(textPx(14), card);
  _calendar = calendar;
  _calendar->setObjectName(QStringLiteral("datePickerCalendar"));
  _calendar->setDateRange(first, last);
  _calendar->setSelectedDate(qBound(first, initial, last));
  // The console's calendars all start the week on Sunday, whatever the machine's locale.
  _calendar->setFirstDayOfWeek(Qt::Sunday);
  _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  _calendar->setGridVisible(false);
  _calendar->setNavigationBarVisible(false);
  QTextCharFormat weekday;
  weekday.setForeground(QColor::fromRgba(AppColors::kCalendarMuted));
  weekday.setBackground(QColor::fromRgba(AppColors::kWhite));
  weekday.setFontWeight(QFont::DemiBold);
  QFont weekdayFont = _calendar->font();
  weekdayFont.setPixelSize(textPx(12));
  weekday.setFont(weekdayFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
  _calendar->setHeaderTextFormat(weekday);
  // Weekends are days like the others: not red.
  for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) _calendar->setWeekdayTextFormat(day, QTextCharFormat());
  _calendar->setMinimumSize(px(7 * kCellWidth), px(kCellHeight * 7));
  // Days are typed into the field below: the calendar's own editor reads a
  // two-digit year, and a day it turned into another would be picked on Enter.
  _calendar->setDateEditEnabled(false);

  _field = new QLineEdit(card);
  _field->setObjectName(QStringLiteral("datePickerField"));
  _field->setInputMask(QStringLiteral("99/99/9999"));
  _field->setText(_calendar->selectedDate().toString(kTypedFormat));
  column->addWidget(_field);
  _refusal = new QLabel(card);
  _refusal->setObjectName(QStringLiteral("datePickerRefusal"));
  _refusal->hide();
  column->addWidget(_refusal);

  auto* header = new QHBoxLayout();
  header->setSpacing(px(8));
  const double glyph = r.sp(16);
  _previous = new ChevronButton(ChevronButton::Direction::left, glyph, px(32), card);
  _previous->setObjectName(QStringLiteral("datePickerPrevious"));
  _next = new ChevronButton(ChevronButton::Direction::right, glyph, px(32), card);
  _next->setObjectName(QStringLiteral("datePickerNext"));
  _month = new QLabel(card);
  _month->setObjectName(QStringLiteral("datePickerMonth"));
  _month->setAlignment(Qt::AlignCenter);
  header->addWidget(_previous);
  header->addWidget(_month, 1);
  header->addWidget(_next);
  column->addLayout(header);
  column->addWidget(_calendar, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(px(12));
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
  cancel->setObjectName(QStringLiteral("datePickerCancel"));
  auto* pick = new QPushButton(QStringLiteral("Select"), card);
  pick->setObjectName(QStringLiteral("datePickerSelect"));
  pick->setDefault(true);
  for (QPushButton* button : {cancel, pick}) button->setCursor(Qt::PointingHandCursor);
  _select = pick;
  buttons->addWidget(cancel);
  buttons->addWidget(pick);
  column->addLayout(buttons);

  connect(_previous, &QAbstractButton::clicked, _calendar, &QCalendarWidget::showPreviousMonth);
  connect(_next, &QAbstractButton::clicked, _calendar, &QCalendarWidget::showNextMonth);
  connect(_calendar, &QCalendarWidget::currentPageChanged, this, &DatePickerDialog::_refreshMonth);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pick, &QPushButton::clicked, this, &DatePickerDialog::select);
  connect(_calendar, &QCalendarWidget::activated, this, &DatePickerDialog::select);
  // A typed day moves the calendar once it is whole and offered; until then
  // nothing can be picked, so the field and the pick never disagree.
  connect(_field, &QLineEdit::textEdited, this, [this, first, last](const QString& text) {
    _fieldTyped = true;
    const QDate typed = QDate::fromString(text, kTypedFormat);
    const bool offered = typed.isValid() && typed >= first && typed <= last;
    if (offered) _calendar->setSelectedDate(typed);
    _select->setEnabled(offered);
    // A greyed Select says why, once the day is typed out.
    QString why;
    if (!offered && _field->hasAcceptableInput()) {
      why = !typed.isValid() ? QStringLiteral("There is no such day.")
                             : QStringLiteral("Pick a day from %1 to %2.")
                                   .arg(first.toString(kTypedFormat), last.toString(kTypedFormat));
    }
    _refusal->setText(why);
    _refusal->setVisible(!why.isEmpty());
  });
  connect(_calendar, &QCalendarWidget::selectionChanged, this, [this] {
    // A day the doctor is typing moves the calendar; the field is left as typed
    // (rewritten, its cursor would jump to the end and drop the next digits).
    const QString shown = _calendar->selectedDate().toString(kTypedFormat);
    if (_field->text() != shown) {
      _field->setText(shown);
      _fieldTyped = false;
    }
    _select->setEnabled(true);
    _refusal->hide();
  });
  // The doctor who types as it opens types into the field, over the day shown there.
  setTabOrder(_field, _previous);
  setTabOrder(_previous, _next);
  setTabOrder(_next, _calendar);
  setTabOrder(_calendar, cancel);
  setTabOrder(cancel, pick);
  _field->setFocus();
  _field->installEventFilter(this);
  if (auto* days = _calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) days->installEventFilter(this);
  _refreshMonth();
}

bool DatePickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // A click in the field, or a key that moves or deletes in it, edits the day
  // shown there where the doctor put the cursor.
  if (watched == _field && event->type() == QEvent::MouseButtonPress) _fieldTyped = true;
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  const bool typesADay = text.size() == 1 && (text.front().isDigit() || text.front() == QLatin1Char('/')) &&
                         (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  if (!typesADay) {
    static const QList<int> kEditing{Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Backspace,
                                     Qt::Key_Delete};
    if (watched == _field && kEditing.contains(key->key())) _fieldTyped = true;
    return QDialog::eventFilter(watched, event);
  }
  // The first digit typed over a day the picker showed (as it opened, or
  // clicked) starts a new day from the first place, wherever the cursor was.
  if (!_fieldTyped) {
    _fieldTyped = true;
    _field->setText(QString());
    _field->setCursorPosition(0);
  }
  if (watched == _field) return false;
  // Typed while the calendar has the keyboard (after a click on a day): to the field.
  _field->setFocus(Qt::OtherFocusReason);
  QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat());
  QCoreApplication::sendEvent(_field, &typed);
  return true;
}

void DatePickerDialog::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (!visible || isWindow()) return;
  raise();
  // The keyboard is the field's from this moment, before anything is drawn.
  _field->setFocus(Qt::OtherFocusReason);
}

void DatePickerDialog::paintEvent(QPaintEvent* event) {
  if (isWindow()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kModalBarrier));
}

void DatePickerDialog::_refreshMonth() {
  const QDate shown(_calendar->yearShown(), _calendar->monthShown(), 1);
  _month->setText(QLocale().toString(shown, QStringLiteral("MMMM yyyy")));
  const QDate first = _calendar->minimumDate();
  const QDate last = _calendar->maximumDate();
  _previous->setEnabled(shown > QDate(first.year(), first.month(), 1));
  _next->setEnabled(shown < QDate(last.year(), last.month(), 1));
}

void DatePickerDialog::select() {
  if (!_select->isEnabled()) return;
  const QDate picked = _calendar->selectedDate();
  auto onPicked = std::move(_onPicked);
  _onPicked = {};
  accept();
  if (onPicked) onPicked(picked);
}
