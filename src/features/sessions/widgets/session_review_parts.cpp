/*
 * Builds the small widgets of the session review pages from design units scaled through the design
 * helpers. The ReviewParts functions return ordinary widgets owned by the parent they are given,
 * and those that take ready-made widgets move them under the new container. The button classes fix
 * their colour and tap handler in the constructor, so an inert one simply gets no handler. The
 * stars and the table paint themselves, the table behind cells that its grid places.
 */
#include "features/sessions/widgets/session_review_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/rounded_fill.h"

namespace {
// Changes a copy of the label's own palette, so its other roles keep their values. Both text roles
// are set to the same colour.
void colourText(QWidget* label, QRgb color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
  palette.setColor(QPalette::Text, QColor::fromRgba(color));
  label->setPalette(palette);
}
}  // namespace

namespace ReviewParts {

QLabel* text(const QString& text, double designPx, QFont::Weight weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  // Never below 9 pixels, however small the scale: a scaled size of 7.2 would round to 7 and
  // becomes 9.
  font.setPixelSize(qMax(9, qRound(design::sp(designPx))));
  font.setWeight(weight);
  label->setFont(font);
  colourText(label, color);
  return label;
}

QWidget* headerChip(const QString& label, const QString& value, std::optional<QRgb> valueColor, const QString& key,
                    QWidget* parent) {
  auto* chip = new QWidget(parent);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(4)));
  row->addWidget(text(label, 14, QFont::Normal, ReviewColors::kChipLabel, chip));
  QLabel* shown = text(value, 14, QFont::Bold, valueColor.value_or(AppColors::kBlack), chip);
  // The key names the value label, not the chip, so a lookup by object name finds the text that
  // varies.
  shown->setObjectName(key);
  row->addWidget(shown);
  return chip;
}

// Takes over the chips by moving them under the new line, which then deletes them with itself.
// Three chips get two dividers; an empty list gives a line with only the stretch.
QWidget* headerRow(const QList<QWidget*>& chips, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(qRound(design::w(12)));
  for (int i = 0; i < chips.size(); ++i) {
    if (i > 0) {
      auto* divider = new RoundedFill(ReviewColors::kTableBorder, 0.0, line);
      divider->setFixedWidth(1);
      row->addWidget(divider);
    }
    chips[i]->setParent(line);
    row->addWidget(chips[i]);
  }
  // The stretch takes the spare width, so the chips stay packed to the left.
  row->addStretch(1);
  return line;
}

QWidget* card(const QString& title, QWidget* content, const QString& key, QWidget* parent) {
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(12), parent);
  box->setObjectName(key);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, qRound(design::h(4)), 0, qRound(design::h(4)));
  column->setSpacing(qRound(design::h(10)));
  column->addWidget(text(title, 18, QFont::DemiBold, ReviewColors::kCardTitle, box));
  // The card becomes the content's owner, whatever parent it was built with.
  content->setParent(box);
  column->addWidget(content);
  return box;
}

QWidget* borderedText(const QString& shown, QRgb color, double minHeight, const QString& key, QWidget* parent) {
  auto* box = new RoundedFill(AppColors::kWhite, RoundedFill::designRadius(8), parent);
  box->setOutline(ReviewColors::kTableBorder);
  // minHeight is used as given, without design scaling, so callers pass a size that is already
  // scaled. Wrapped text can still make the box taller.
  box->setMinimumHeight(qRound(minHeight));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(qRound(design::w(12)), qRound(design::h(12)), qRound(design::w(12)),
                             qRound(design::h(12)));
  QLabel* label = ReviewParts::text(shown, 14, QFont::Normal, color, box);
  label->setObjectName(key);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  column->addWidget(label);
  return box;
}

QWidget* reportSpinner(QWidget* parent) {
  const double side = design::r(18);
  auto* spinner = new BusySpinner(QSizeF(side, side), 2, QColor::fromRgba(ReviewColors::kAccent), parent);
  spinner->setObjectName(QStringLiteral("insights_report_spinner"));
  return spinner;
}

}  // namespace ReviewParts

// The colour is settled once, in the initialiser, and then serves both the ring and the icon. An
// enabled button with an empty action keeps its colour but gets no tap handler.
ReviewIconAction::ReviewIconAction(const QString& assetPath, std::function<void()> action, bool enabled,
                                   QRgb enabledColor, QWidget* parent)
    : InkButton(parent), _color(enabled ? enabledColor : ReviewColors::kInert) {
  const int side = qRound(design::r(30));
  setFixedSize(side, side);
  Decoration decoration;
  decoration.shape = Shape::circle;
  decoration.border = QColor::fromRgba(_color);
  decoration.borderWidth = 1;
  setDecoration(decoration);
  auto* icon = new LocalSvgView(assetPath, design::r(16), design::r(16), QColor::fromRgba(_color), this);
  // Centred by hand, as there is no layout here: a side of 30 and an icon of 16 put it at 7.
  icon->move((side - icon->width()) / 2, (side - icon->height()) / 2);
  // The icon covers the middle of the button, so the pointer has to reach the button through it.
  passPointerThrough(icon);
  if (enabled && action) setOnTap(std::move(action));
}

ReviewIconAction* reviewEyeAction(std::function<void()> action, bool enabled, std::optional<QRgb> enabledColor,
                                  QWidget* parent) {
  // The default colour matters only when enabled; otherwise the constructor replaces it with the
  // inert one.
  return new ReviewIconAction(QStringLiteral("assets/images/ic_eye.svg"), std::move(action), enabled,
                              enabledColor.value_or(ReviewColors::kEyeEnabled), parent);
}

ReviewStars::ReviewStars(int rating, double starSize, QWidget* parent)
    : QWidget(parent), _rating(rating), _starSize(starSize) {
  // sizeHint reads _starSize, so this has to come after the initialisers.
  setMinimumSize(sizeHint());
}

// Five stars and four gaps of 0.3 star, rounded up so that nothing is cut: a star of 20 gives 100
// + 24 = 124 by 20.
QSize ReviewStars::sizeHint() const { return QSize(qCeil(_starSize * 5 + _starSize * 0.3 * 4), qCeil(_starSize)); }

void ReviewStars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double gap = _starSize * 0.3;
  const double total = _starSize * 5 + gap * 4;
  // Spare width is split evenly, which centres the stars in a wider widget.
  double x = (width() - total) / 2;
  const double y = (height() - _starSize) / 2;
  for (int i = 0; i < 5; ++i) {
    QPainterPath star;
    const QPointF centre(x + _starSize / 2, y + _starSize / 2);
    // Ten points, 36 degrees apart and starting straight up, alternate between the outer and the
    // inner radius. For a star of 20 these are 10 and 4.2.
    for (int p = 0; p < 10; ++p) {
      const double radius = (p % 2 == 0 ? 0.5 : 0.21) * _starSize;
      const double angle = -M_PI / 2 + p * M_PI / 5;
      const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
      if (p == 0)
        star.moveTo(point);
      else
        star.lineTo(point);
    }
    star.closeSubpath();
    // A rating of 3 fills stars 0 to 2 and outlines the other two. Zero or less outlines all five,
    // and above 5 fills them all, so no clamping is needed.
    if (i < _rating) {
      painter.fillPath(star, QColor::fromRgba(ReviewColors::kStarFilled));
    } else {
      // The outline grows with the star but stays at least 1 wide: 28 gives 2, and 14 or less
      // gives 1.
      painter.setPen(QPen(QColor::fromRgba(ReviewColors::kStarEmpty), qMax(1.0, _starSize / 14)));
      painter.drawPath(star);
    }
    x += _starSize + gap;
  }
}

// Loading wins over enabled: it takes the disabled outline and drops the tap. Only one of _spinner
// and _label is created and the other stays null, so code using either must check first.
TimelineButton::TimelineButton(std::function<void()> onTap, bool enabled, bool loading, QWidget* parent)
    : InkButton(parent), _loading(loading) {
  setObjectName(QStringLiteral("view_session_timeline_button"));
  const QRgb color = enabled && !loading ? ReviewColors::kAccent : ReviewColors::kAccentDisabled;
  Decoration decoration;
  decoration.border = QColor::fromRgba(color);
  decoration.borderWidth = 1;
  decoration.radius = design::r(8);
  setDecoration(decoration);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(qRound(design::w(14)), qRound(design::h(6)), qRound(design::w(14)), qRound(design::h(6)));
  if (loading) {
    const double side = design::r(16);
    _spinner = new BusySpinner(QSizeF(side, side), 2, QColor::fromRgba(ReviewColors::kAccentSpinner), this);
    row->addWidget(_spinner, 0, Qt::AlignCenter);
  } else {
    _label = ReviewParts::text(QStringLiteral("View Session Timeline"), 14, QFont::DemiBold, color, this);
    passPointerThrough(_label);
    row->addWidget(_label, 0, Qt::AlignCenter);
  }
  setMinimumWidth(qRound(design::w(190)));
  if (enabled && !loading && onTap) setOnTap(std::move(onTap));
}

QSize TimelineButton::sizeHint() const {
  // The width does not depend on the content, so the button keeps its size when a spinner replaces
  // the label. The height grows if the row needs more than the design height.
  return QSize(qRound(design::w(190)), qMax(qRound(design::h(36)), layout()->sizeHint().height()));
}

ReviewTable::ReviewTable(QList<int> columnStretch, QWidget* parent) : QWidget(parent) {
  _grid = new QGridLayout(this);
  // The 1-pixel margin leaves room for the outline that paintEvent draws; with zero spacing the
  // row grounds meet without gaps.
  _grid->setContentsMargins(1, 1, 1, 1);
  _grid->setHorizontalSpacing(0);
  _grid->setVerticalSpacing(0);
  for (int c = 0; c < columnStretch.size(); ++c) _grid->setColumnStretch(c, columnStretch[c]);
}

// Appends one row and takes over its cells. Each cell gets a padded holder, and a null cell still
// gets an empty one, so its place in the row is kept. A column beyond the alignments list falls
// back to left and vertically centred.
void ReviewTable::addRow(const QList<QWidget*>& cells, const QList<Qt::Alignment>& alignments, QRgb ground,
                         double minRowHeight) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* holder = new QWidget(this);
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(qRound(design::w(12)), qRound(design::h(8)), qRound(design::w(12)), qRound(design::h(8)));
    if (cells[c] != nullptr) {
      cells[c]->setParent(holder);
      box->addWidget(cells[c], 0, alignments.value(c, Qt::AlignLeft | Qt::AlignVCenter));
    }
    holder->setMinimumHeight(qRound(minRowHeight));
    _grid->addWidget(holder, _rows, c);
  }
  // One ground per row, in step with _rows, because paintEvent indexes the list by row number.
  _grounds << ground;
  ++_rows;
}

void ReviewTable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppColors::kWhite));
  const QColor line = QColor::fromRgba(ReviewColors::kTableBorder);
  for (int r = 0; r < _rows; ++r) {
    // The grid gives the row's top and height from its first column; the ground then spans the
    // full widget width, across all columns.
    const QRect first = _grid->cellRect(r, 0);
    const QRect rowRect(0, first.top(), width(), first.height());
    if (_grounds[r] != 0) painter.fillRect(rowRect, QColor::fromRgba(_grounds[r]));
    // The separator lies on the top pixel of each row after the first, so three rows get two
    // lines.
    if (r > 0) painter.fillRect(QRect(0, first.top(), width(), 1), line);
  }
  painter.setPen(line);
  // Drawn last, over the ends of the grounds and separators. A 1-pixel pen reaches one pixel past
  // the rectangle's size, so 1 is taken off to keep the right and bottom edges inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
