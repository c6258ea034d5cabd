/*
 * Runs a search box whose panel shows a spinner, a "no results" line or a list of diagnoses.
 * Typing restarts a pause timer that leads to _runSearch(), while focusing the empty box leads to
 * _loadSuggestions(); both are coroutines that store their answer and call _refreshPanel(). That
 * method alone decides, from the text, the focus, the flags and the two lists, whether the panel
 * shows and which page it has. So code that changes one of these has to call it afterwards. A
 * click on a row ends in _pick(), which closes the panel and emits the item.
 */
#include "features/patients/widgets/diagnosis_search_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/field_box.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/plain_focus_line_edit.h"

namespace {
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kDescriptionRole = Qt::UserRole + 2;

// One row: the code in blue, then " | " and the description, cut at the right.
class _DiagnosisRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws from the two data roles, not from the item's text, because code and description need
  // different colours. Only hovering is marked; a selected row looks like the others. The painter
  // is shared with the view, hence the save and restore.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, QColor::fromRgba(AppColors::kRowHover));
    const QRect text = option.rect.adjusted(qRound(design::w(16)), 0, -qRound(design::w(8)), 0);
    const QString code = index.data(kCodeRole).toString();
    const QString rest = QStringLiteral(" | ") + index.data(kDescriptionRole).toString();
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    // The code takes its room first and the description gets what is left. In a text area 300
    // wide, a code 50 wide leaves 250 for the rest; a code wider than 300 is cut and leaves
    // nothing.
    const int codeWidth = qMin(metrics.horizontalAdvance(code), text.width());
    painter->setPen(QColor::fromRgba(AppColors::kLink));
    painter->drawText(QRect(text.left(), text.top(), codeWidth, text.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(code, Qt::ElideRight, text.width()));
    painter->setPen(QColor::fromRgba(AppColors::kBodyDarkGrey));
    const QRect restBox(text.left() + codeWidth, text.top(), text.width() - codeWidth, text.height());
    painter->drawText(restBox, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(rest, Qt::ElideRight, restBox.width()));
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(100, QFontMetrics(option.font).height() + qRound(design::h(16)));
  }
};
}  // namespace

DiagnosisSearchField::DiagnosisSearchField(const QString& name, Search search, LoadSuggestions loadSuggestions,
                                           QWidget* parent)
    : QWidget(parent), _search(std::move(search)), _loadSuggestionsOp(std::move(loadSuggestions)) {
  setObjectName(name);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _box = new FieldBox(QColor::fromRgba(AppColors::kWhite), QColor::fromRgba(AppColors::kFieldOutline), this);
  _box->setRadius(design::r(8));
  auto* boxRow = new QHBoxLayout(_box);
  boxRow->setContentsMargins(qRound(design::w(14)), qRound(design::h(10)), qRound(design::w(14)), qRound(design::h(10)));
  _input = new PlainFocusLineEdit(_box);
  _input->setObjectName(name + QStringLiteral("_input"));
  _input->setFrame(false);
  _input->setFont(fieldFont(design::sp(15)));
  QPalette palette = _input->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  _input->setPalette(palette);
  // Focus changes of the input reach this class only through eventFilter(), which opens the panel
  // and starts its delayed closing.
  _input->installEventFilter(this);
  boxRow->addWidget(_input);
  column->addWidget(_box);

  _panel = new QWidget(this);
  _panel->setObjectName(name + QStringLiteral("_panel"));
  // One height for all three pages, so the panel does not jump when the spinner gives way to the
  // list.
  _panel->setFixedHeight(qRound(design::h(kPanelHeight)));
  _panel->setAutoFillBackground(true);
  QPalette panelPalette = _panel->palette();
  panelPalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  _panel->setPalette(panelPalette);
  auto* panelColumn = new QVBoxLayout(_panel);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  _panelPages = new QStackedWidget(_panel);
  panelColumn->addWidget(_panelPages);
  auto* spinnerPage = new QWidget(_panelPages);
  auto* spinnerRow = new QHBoxLayout(spinnerPage);
  _spinner = new BusySpinner(QSizeF(design::r(24), design::r(24)), design::r(3), QColor::fromRgba(AppColors::kPrimaryButton),
                             spinnerPage);
  spinnerRow->addWidget(_spinner, 0, Qt::AlignCenter);
  // The order of the addWidget() calls matters: _refreshPanel() picks pages by number, 0 for the
  // spinner, 1 for the empty message, 2 for the list.
  _panelPages->addWidget(spinnerPage);
  _empty = new QLabel(QStringLiteral("No results found"), _panelPages);
  _empty->setObjectName(name + QStringLiteral("_no_results"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setFont(fieldFont(design::sp(14)));
  setFieldTextColor(_empty, QColor::fromRgba(AppColors::kMutedText));
  _panelPages->addWidget(_empty);
  _list = new QListWidget(_panelPages);
  _list->setObjectName(name + QStringLiteral("_list"));
  // Clicking a row leaves the focus in the input; _pick() takes it away itself.
  _list->setFocusPolicy(Qt::NoFocus);
  _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setMouseTracking(true);
  // Holds because the delegate's sizeHint() depends on the font alone, never on the row's content.
  _list->setUniformItemSizes(true);
  _list->setItemDelegate(new _DiagnosisRowDelegate(_list));
  _list->setFont(fieldFont(design::sp(14)));
  _panelPages->addWidget(_list);
  // The panel is part of the column, not a popup, so showing it takes up room in the layout.
  column->addWidget(_panel);
  _panel->hide();

  _error = makeFieldErrorLabel(this);
  _error->setObjectName(name + QStringLiteral("_error"));
  column->addWidget(_error);

  _hideTimer = new QTimer(this);
  _hideTimer->setSingleShot(true);
  connect(_hideTimer, &QTimer::timeout, this, [this] {
    _dropdownOpen = false;
    _refreshPanel();
  });
  _debounce = new QTimer(this);
  _debounce->setSingleShot(true);
  connect(_debounce, &QTimer::timeout, this, [this] { _runSearch(); });
  // QLineEdit emits textEdited for the user's input but not for setText(), so text set by code
  // starts no search and emits no edited signal.
  connect(_input, &QLineEdit::textEdited, this, &DiagnosisSearchField::_onEdited);
  connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { _pick(_list->row(item)); });
  // Comes last because it uses the input, the box and the panel built above. The field thus starts
  // read-only, until a classification is set.
  setIcdType(std::nullopt);
}

// Changes the classification and the look only. It neither loads nor drops a list; that is left to
// reloadSuggestions() and forgetLists(). A value other than "ICD 11" gets the F1-F99 hint.
void DiagnosisSearchField::setIcdType(const std::optional<QString>& icdType) {
  _icdType = icdType;
  _input->setReadOnly(!_icdType);
  _box->setFill(QColor::fromRgba(_icdType ? AppColors::kWhite : AppColors::kChipFill));
  if (!_icdType) {
    _input->setPlaceholderText(QStringLiteral("First Select Diagnostic Classification Code"));
  } else if (*_icdType == QLatin1String("ICD 11")) {
    _input->setPlaceholderText(QStringLiteral("Search disorder by name or code (6A00-7B2Z)"));
  } else {
    _input->setPlaceholderText(QStringLiteral("Search disorder by name or code (F1-F99)"));
  }
  _refreshPanel();
}

void DiagnosisSearchField::reloadSuggestions() {
  _suggestions.reset();
  _loadSuggestions();
}

void DiagnosisSearchField::forgetLists() {
  _suggestions.reset();
  _results.reset();
  _isSearching = false;
  _debounce->stop();
  _refreshPanel();
}

QString DiagnosisSearchField::text() const { return _input->text(); }

void DiagnosisSearchField::setText(const QString& text) { _input->setText(text); }

void DiagnosisSearchField::setErrorText(const std::optional<QString>& message) {
  _error->setText(message.value_or(QString()));
  _error->setVisible(message.has_value());
  _box->setBorderColor(QColor::fromRgba(message ? AppColors::kFieldError : AppColors::kFieldOutline));
}

// clearFocus() on a focused input runs the focus-out path, which starts the hide timer again. Its
// timeout then merely repeats the closed state, and a new focus stops it.
void DiagnosisSearchField::release() {
  _hideTimer->stop();
  _dropdownOpen = false;
  _input->clearFocus();
  _refreshPanel();
}

// Asks for the panel's own hidden flag, not isVisible(), so the answer does not depend on whether
// the window around it is on screen.
bool DiagnosisSearchField::isPanelShown() const { return !_panel->isHidden(); }

bool DiagnosisSearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    _onFocusChanged(event->type() == QEvent::FocusIn);
  }
  // The event is only observed: the input still gets it and handles its focus as usual.
  return QWidget::eventFilter(watched, event);
}

void DiagnosisSearchField::_onFocusChanged(bool focused) {
  // Stopped in both directions. If the focus leaves and is back after 200 of the 350 ms, the old
  // timer would otherwise clear _dropdownOpen under a focused field.
  _hideTimer->stop();
  if (focused) {
    _dropdownOpen = true;
    if (_input->text().trimmed().isEmpty()) _loadSuggestions();
  } else {
    _hideTimer->start(kHideDelayMs);
  }
  _refreshPanel();
}

void DiagnosisSearchField::_onEdited(const QString& text) {
  if (!text.trimmed().isEmpty()) {
    // start() on a running timer restarts it, so each further key puts the search off by the whole
    // pause.
    if (_icdType) _debounce->start(kSearchDebounceMs);
  } else {
    _results.reset();
    _isSearching = false;
    _debounce->stop();
  }
  _refreshPanel();
  emit edited(text);
}

QCoro::Task<> DiagnosisSearchField::_runSearch() {
  // The widget may be deleted while the search is awaited. After the co_await no member may be
  // touched before this pointer has been checked.
  QPointer<DiagnosisSearchField> self(this);
  const QString query = _input->text().trimmed();
  if (query.isEmpty() || !_icdType) {
    _results.reset();
    _isSearching = false;
    _refreshPanel();
    co_return;
  }
  // Typing "dep" and then "depr" may start searches 1 and 2. If the answer to 1 comes late, its
  // seq of 1 no longer equals _searchSeq, which is 2.
  const int seq = ++_searchSeq;
  _isSearching = true;
  _refreshPanel();
  QList<DiagnosisSearchItem> answer = co_await _search(query, *_icdType);
  // An answer overtaken by a newer search is dropped; the newer one ends the busy state.
  if (!self || seq != _searchSeq) co_return;
  _results = std::move(answer);
  _isSearching = false;
  _refreshPanel();
}

QCoro::Task<> DiagnosisSearchField::_loadSuggestions() {
  // One load at a time, and none once a list is there. An empty list counts as loaded too; only a
  // reset of _suggestions lets the next call ask again.
  if (!_icdType || _suggestions || _isLoadingSuggestions) co_return;
  QPointer<DiagnosisSearchField> self(this);
  // Copied, since _icdType may change during the wait and the copy tells below which
  // classification the answer belongs to.
  const QString type = *_icdType;
  _isLoadingSuggestions = true;
  _refreshPanel();
  QList<DiagnosisSearchItem> answer;
  try {
    answer = co_await _loadSuggestionsOp(type);
  } catch (...) {
    // A failed load is treated as an empty list, so the spinner ends and the box can still be used
    // for searching.
    answer.clear();
  }
  if (!self) co_return;
  _isLoadingSuggestions = false;
  // A list for a classification chosen before the current one is not shown.
  if (_icdType == type) _suggestions = std::move(answer);
  _refreshPanel();
}

void DiagnosisSearchField::_refreshPanel() {
  const bool show = _icdType && (_input->hasFocus() || _dropdownOpen);
  _panel->setVisible(show);
  if (!show) return;
  // Trimmed, so a box holding only blanks still shows the suggestions.
  const bool searching = !_input->text().trimmed().isEmpty();
  // A search waiting out its pause is as good as running: the answer for the
  // text on screen has not come yet.
  const bool busy = searching ? _isSearching || _debounce->isActive() : _isLoadingSuggestions;
  const QList<DiagnosisSearchItem> items = searching ? _results.value_or(QList<DiagnosisSearchItem>())
                                                     : _suggestions.value_or(QList<DiagnosisSearchItem>());
  if (busy) {
    _panelPages->setCurrentIndex(0);
    return;
  }
  // Only an answer can say there is nothing; before one, the list is just empty.
  if (searching && _results && items.isEmpty()) {
    _panelPages->setCurrentIndex(1);
    return;
  }
  _panelPages->setCurrentIndex(2);
  // Kept in the same order as the rows added below, because _pick() finds the item by its row
  // number.
  _shownItems = items;
  _list->clear();
  for (const DiagnosisSearchItem& item : items) {
    // Passing the list as parent appends the row to it and makes the list its owner.
    auto* row = new QListWidgetItem(item.code + QStringLiteral(" | ") + item.description, _list);
    row->setData(kCodeRole, item.code);
    row->setData(kDescriptionRole, item.description);
    row->setToolTip(item.code + QStringLiteral(" | ") + item.description);
  }
}

void DiagnosisSearchField::_pick(int row) {
  if (row < 0 || row >= _shownItems.size()) return;
  // A copy, so that the item handed to the receivers of picked survives a refill of _shownItems.
  const DiagnosisSearchItem item = _shownItems.at(row);
  _hideTimer->stop();
  _dropdownOpen = false;
  _input->clearFocus();
  _refreshPanel();
  emit picked(item);
}
