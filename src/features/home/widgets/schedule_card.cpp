/*
 * Lays out one schedule row as avatar, name, detail line, status pill and menu button, and reports
 * the user's actions through two callbacks, either of which may be empty. What it shows is worked
 * out once in the constructor from the row and the past flag with the ScheduleRows helpers, so a
 * changed row needs a new card. The button opens a fresh menu from buildMenu() and remembers it in
 * a guarded pointer, from which shownMenu() tells whether it is still on screen.
 */
#include "features/home/widgets/schedule_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"

namespace {
constexpr QRgb kBorder = 0xFFE5E7EB;
constexpr QRgb kAvatar = 0xFFE5E7EB;
constexpr QRgb kName = 0xFF111827;
constexpr QRgb kDetail = 0xFF6B7280;

QLabel* cardText(const QString& value, double size, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  // Without this QLabel guesses the format, and a value that looks like markup would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  design::follow(label, [label, size, weight] {
    QFont font = label->font();
    // Very small scales stop at 8 pixels: a computed 6 becomes 8.
    font.setPixelSize(qMax(8, qRound(design::sp(size))));
    font.setWeight(weight);
    label->setFont(font);
  });
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(palette);
  return label;
}

// Text that elides to its width instead of widening the card.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // A plain label asks for the width of its text as its minimum. Zero width lets the layout
  // squeeze it, while the height stays that of the font.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // The text is shortened only while painting, for the current width, so text() still returns
    // the full name and a wider card shows more of it.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

// Keeps its box square so that the painted ellipse is a circle. Empty initials leave the circle
// blank.
class Avatar final : public QWidget {
 public:
  Avatar(QString initials, QWidget* parent) : QWidget(parent), _initials(std::move(initials)) {
    setObjectName(QStringLiteral("schedule_card_initials"));
    design::follow(this, [this] {
      const int side = qRound(design::r(44));
      setFixedSize(side, side);
    });
  }
  QString initials() const { return _initials; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kAvatar));
    painter.drawEllipse(QRectF(rect()));
    // The font is derived on each paint, so it uses the design scale of that moment without being
    // stored.
    QFont font = painter.font();
    font.setPixelSize(qRound(design::sp(15)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF374151));
    painter.drawText(rect(), Qt::AlignCenter, _initials);
  }

 private:
  QString _initials;
};

class StatusPill final : public QWidget {
 public:
  // The label is also exposed as the "text" property, since this widget paints it itself and has
  // no text of its own.
  StatusPill(ScheduleRows::StatusLook look, QWidget* parent) : QWidget(parent), _look(std::move(look)) {
    setObjectName(QStringLiteral("schedule_card_status"));
    setProperty("text", _look.label);
    design::follow(this, [this] {
      // The font must be set before measuring, because the fixed width comes from its metrics. At
      // a scale of one the added 36 covers 12 before the dot, 7 for the dot and 6 after it,
      // leaving 11 to the right of the text.
      QFont font = this->font();
      font.setPixelSize(qRound(design::sp(13)));
      font.setWeight(QFont::Medium);
      setFont(font);
      const int textWidth = fontMetrics().horizontalAdvance(_look.label);
      setFixedSize(textWidth + qRound(design::w(36)), qRound(design::h(30)));
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_look.pill));
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const double dot = design::r(7);
    const double x = design::w(12);
    painter.setBrush(QColor::fromRgba(_look.text));
    painter.drawEllipse(QRectF(x, (height() - dot) / 2, dot, dot));
    painter.setPen(QColor::fromRgba(_look.text));
    painter.drawText(QRectF(x + dot + design::w(6), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     _look.label);
  }

 private:
  ScheduleRows::StatusLook _look;
};
}  // namespace

// The text column alone stretches, so the pill and the button keep to the right and a long name
// gives way first. The parameters are moved from in the initialiser list, so the body must read
// _row and _isPast.
ScheduleCard::ScheduleCard(ScheduleRows::Row row, bool isPast, std::function<void()> onTap,
                           std::function<void()> onGenerateReport, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _isPast(isPast), _onTap(std::move(onTap)),
      _onGenerateReport(std::move(onGenerateReport)) {
  setObjectName(QStringLiteral("schedule_card"));
  setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(this);
  line->addWidget(new Avatar(ScheduleRows::initials(_row.patientName), this));
  auto* texts = new QVBoxLayout();
  auto* name = new ElidedLabel(ScheduleRows::toTitleCase(_row.patientName), this);
  name->setObjectName(QStringLiteral("schedule_card_name"));
  QPalette palette = name->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kName));
  name->setPalette(palette);
  texts->addWidget(name);
  auto* detail = cardText(ScheduleRows::detailLine(_row), 13, QFont::Normal, kDetail, this);
  detail->setObjectName(QStringLiteral("schedule_card_detail"));
  texts->addWidget(detail);
  line->addLayout(texts, 1);
  line->addWidget(new StatusPill(ScheduleRows::statusLook(_row.status, _isPast), this), 0, Qt::AlignVCenter);
  _more = new QToolButton(this);
  _more->setObjectName(QStringLiteral("schedule_card_more"));
  _more->setText(QStringLiteral("\u22EE"));
  _more->setAutoRaise(true);
  _more->setCursor(Qt::PointingHandCursor);
  // Registered once all the widgets it touches exist.
  design::follow(this, [this, line, texts, name] {
    line->setContentsMargins(qRound(design::w(14)), qRound(design::h(12)), qRound(design::w(8)),
                             qRound(design::h(12)));
    line->setSpacing(qRound(design::w(12)));
    texts->setSpacing(qRound(design::h(3)));
    QFont nameFont = name->font();
    nameFont.setPixelSize(qRound(design::sp(16)));
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // Must follow setFont(), as the height is taken from the new font's metrics.
    name->setMinimumHeight(name->fontMetrics().height());
    QFont moreFont = _more->font();
    moreFont.setPixelSize(qRound(design::sp(20)));
    _more->setFont(moreFont);
  });
  // Deletion on close is set here and not in buildMenu(), so a menu built by another caller lives
  // until that caller or the card removes it. popup() returns at once, and the guarded pointer
  // turns null when the menu is deleted.
  connect(_more, &QToolButton::clicked, this, [this] {
    QMenu* menu = buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    _shown = menu;
    menu->popup(_more->mapToGlobal(QPoint(0, _more->height())));
  });
  line->addWidget(_more, 0, Qt::AlignVCenter);
}

// The menu is a child of the card, so destroying the card takes an open menu with it. The first
// entry runs the same callback as a tap on the card, and the report entry is added only where
// offersReport() allows it.
QMenu* ScheduleCard::buildMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("schedule_card_menu"));
  // Drawn like the console's other menus, each entry with its picture.
  menu->setStyleSheet(AppStyles::popupMenu());
  QAction* details = menu->addAction(QIcon(QStringLiteral(":/images/ic_eye.svg")), QStringLiteral("View Session Details"));
  details->setObjectName(QStringLiteral("schedule_card_view_details"));
  connect(details, &QAction::triggered, this, [this] {
    if (_onTap) _onTap();
  });
  if (ScheduleRows::offersReport(_row.status, _isPast)) {
    menu->addSeparator();
    QAction* report =
        menu->addAction(QIcon(QStringLiteral(":/images/ic_pdf_document.svg")), QStringLiteral("Generate Report"));
    report->setObjectName(QStringLiteral("schedule_card_generate_report"));
    connect(report, &QAction::triggered, this, [this] {
      if (_onGenerateReport) _onGenerateReport();
    });
  }
  return menu;
}

// A closed menu may still exist until its deferred deletion, so being non-null is not enough.
QMenu* ScheduleCard::shownMenu() const { return _shown && _shown->isVisible() ? _shown.data() : nullptr; }

void ScheduleCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kBorder), 1));
  painter.setBrush(Qt::white);
  const double radius = design::r(12);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A tap counts on release and only inside the card, so dragging off before letting go cancels it.
// The base class is called after the callback, so the callback must not delete the card directly.
void ScheduleCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  QWidget::mouseReleaseEvent(event);
}
