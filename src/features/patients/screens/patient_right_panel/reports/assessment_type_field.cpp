/*
 * Lets the user choose an assessment type by searching, and writes the choice straight into the
 * shared AssessmentEntry. A choice comes in through selectOption, selectCustomFromSearch or
 * clearSelection, or by emptying the search text; each updates the entry, tells the controller and
 * ends in _refresh. _refresh is the single place that derives the list, the clear icon and the
 * visibility of the custom-name field from the search text, the entry and _showOptions. Writing
 * the search text from code fires the same signal as typing, so those writes are bracketed by
 * _settingSearch.
 */
#include "features/patients/screens/patient_right_panel/reports/assessment_type_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants/report_theme.h"
#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "features/patients/screens/patient_right_panel/reports/report_form_parts.h"
#include "kit/widgets/field_style.h"
#include "state/clinical_report_controller.h"

namespace {
// Marks the row that offers the typed text as a custom name. Ordinary rows never set this role, so
// their data reads back as an invalid QVariant, which toBool() turns into false.
constexpr int kCustomRole = Qt::UserRole + 1;

QString customRowText(const QString& name) {
  return QStringLiteral("Use \"") + name + QStringLiteral("\" as custom assessment");
}
}  // namespace

AssessmentTypeField::AssessmentTypeField(std::shared_ptr<AssessmentEntry> entry, QStringList options,
                                         QString otherLabel, ClinicalReportController& controller, QWidget* parent)
    : QWidget(parent),
      _entry(std::move(entry)),
      _options(std::move(options)),
      _otherLabel(std::move(otherLabel)),
      _controller(&controller) {
  setObjectName(QStringLiteral("assessment_type_field"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));

  _searchController = ReportFormParts::lineEdit(QStringLiteral("Search assessment type"), this);
  _searchController->setObjectName(QStringLiteral("assessment_type_search"));
  // The right margin keeps long text from running under the clear button, which sits inside the
  // line edit itself.
  _searchController->setTextMargins(0, 0, qRound(design::w(28)), 0);
  _searchController->installEventFilter(this);
  _clear = new QToolButton(_searchController);
  _clear->setObjectName(QStringLiteral("assessment_type_clear"));
  _clear->setAutoRaise(true);
  _clear->setCursor(Qt::PointingHandCursor);
  // Without focus of its own, the button leaves the cursor in the search field when it is clicked.
  _clear->setFocusPolicy(Qt::NoFocus);
  setFieldTextColor(_clear, QColor::fromRgba(AppColors::kReportChipIdle));
  auto* inner = new QHBoxLayout(_searchController);
  inner->setContentsMargins(0, 0, qRound(design::w(6)), 0);
  inner->addStretch(1);
  inner->addWidget(_clear, 0, Qt::AlignVCenter);
  column->addWidget(_searchController);

  _list = new QListWidget(this);
  _list->setObjectName(QStringLiteral("assessment_type_options"));
  _list->setFont(ReportFormParts::fieldTextFont());
  _list->setMaximumHeight(qRound(design::h(220)));
  _list->setFrameShape(QFrame::StyledPanel);
  _list->hide();
  column->addWidget(_list);

  _customController = ReportFormParts::lineEdit(QStringLiteral("Enter custom assessment name"), this);
  _customController->setObjectName(QStringLiteral("assessment_custom_name"));
  _customController->hide();
  column->addWidget(_customController);

  // Runs before the signals are connected, so showing the stored values neither writes to the
  // entry nor notifies the controller.
  _syncFromEntry();
  connect(_searchController, &QLineEdit::textChanged, this, &AssessmentTypeField::_onSearchChanged);
  // textEdited fires only for the user's typing, unlike textChanged, so the setText calls on this
  // field elsewhere do not come back here and need no guard flag.
  connect(_customController, &QLineEdit::textEdited, this, [this](const QString& text) {
    _entry->customTypeName = text;
    _notify();
  });
  connect(_clear, &QToolButton::clicked, this, [this] {
    // With nothing typed the button acts as a search icon: it focuses the field and opens the
    // list. Otherwise it clears the choice and leaves the full list open for a new one.
    if (_searchController->text().isEmpty()) {
      _searchController->setFocus();
      _setShowOptions(true);
      return;
    }
    clearSelection();
    _setShowOptions(true);
  });
  connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item->data(kCustomRole).toBool()) {
      // The row's text is a whole sentence around the name, so the name is read from the search
      // field instead of the item.
      selectCustomFromSearch();
    } else {
      // text() returns a copy, which selectOption needs: it refreshes the list, and that deletes
      // the clicked item.
      selectOption(item->text());
    }
  });
  _refresh();
}

bool AssessmentTypeField::_isOtherSelected() const { return _entry->type == _otherLabel; }

// The entry is changed directly, so the controller has to be told separately after each write.
void AssessmentTypeField::_notify() {
  if (_controller != nullptr) _controller->notifyTextChange();
}

void AssessmentTypeField::_syncFromEntry() {
  _settingSearch = true;
  if (_isOtherSelected()) {
    _searchController->setText(_otherLabel);
    _customController->setText(_entry->customTypeName);
  } else {
    _searchController->setText(_entry->type);
    _customController->clear();
  }
  _settingSearch = false;
}

void AssessmentTypeField::selectOption(const QString& option) {
  // Set before the search text, because setText runs _onSearchChanged and _refresh at once, and
  // these read the entry's type.
  _entry->type = option;
  _settingSearch = true;
  _searchController->setText(option);
  _settingSearch = false;
  if (option == _otherLabel) {
    // A name given earlier stays.
    _customController->setText(_entry->customTypeName);
  } else {
    _entry->customTypeName.clear();
    _customController->clear();
  }
  _showOptions = false;
  _notify();
  _refresh();
}

void AssessmentTypeField::selectCustomFromSearch() {
  // Taken before the search text is replaced by the other label below, which would lose the typed
  // name.
  const QString name = _searchController->text().trimmed();
  if (name.isEmpty()) return;
  _entry->type = _otherLabel;
  _entry->customTypeName = name;
  _settingSearch = true;
  _searchController->setText(_otherLabel);
  _settingSearch = false;
  _customController->setText(name);
  _showOptions = false;
  _notify();
  _refresh();
}

// Leaves _showOptions as it is; the clear button's handler opens the list itself.
void AssessmentTypeField::clearSelection() {
  _settingSearch = true;
  _searchController->clear();
  _settingSearch = false;
  _customController->clear();
  _entry->type.clear();
  _entry->customTypeName.clear();
  _notify();
  _refresh();
}

void AssessmentTypeField::_onSearchChanged(const QString& text) {
  if (!_settingSearch && !(_isOtherSelected() && text == _otherLabel) && text.isEmpty()) {
    // Emptying the text after a mere search, with no type stored, changes nothing in the entry and
    // so sends no notice. A partial edit does not get here either: cutting "PHQ-9" down to "PHQ"
    // keeps the stored type "PHQ-9".
    const bool changed = !_entry->type.isEmpty() || !_entry->customTypeName.isEmpty();
    _entry->type.clear();
    _entry->customTypeName.clear();
    _customController->clear();
    if (changed) _notify();
  }
  _refresh();
}

void AssessmentTypeField::_setShowOptions(bool show) {
  _showOptions = show;
  _refresh();
}

QStringList AssessmentTypeField::shownRows() const {
  QStringList rows;
  if (!_showOptions) return rows;
  // The list is filled even while hidden, which is why the flag is checked first instead of the
  // row count.
  for (int i = 0; i < _list->count(); ++i) rows << _list->item(i)->text();
  return rows;
}

void AssessmentTypeField::_refresh() {
  const QString typed = _searchController->text().trimmed();
  const QString query = typed.toLower();
  _clear->setText(_searchController->text().isEmpty() ? QStringLiteral("⌕") : QStringLiteral("✕"));
  _list->clear();
  QStringList matches;
  for (const QString& option : _options) {
    // An empty query is contained in every option, so an empty field lists them all. With the
    // options HAM-D, HAM-A and GAD-7, "ham" keeps the first two, while "gad 7" matches none and
    // leads to the custom row.
    if (option.toLower().contains(query)) matches << option;
  }
  if (!typed.isEmpty() && matches.isEmpty()) {
    auto* row = new QListWidgetItem(QStringLiteral("⊕  ") + customRowText(typed));
    row->setText(customRowText(typed));
    row->setData(kCustomRole, true);
    row->setForeground(QColor::fromRgba(AppColors::kReportDark));
    QFont font = ReportFormParts::fieldTextFont();
    font.setWeight(QFont::Medium);
    row->setFont(font);
    _list->addItem(row);
  } else {
    _list->addItems(matches);
  }
  // sizeHintForRow gives -1 for an empty list, so 18 is the least row height. Three rows of 18
  // make 3 * 18 + 4 = 58 pixels; longer lists stop at the scaled 220 and scroll.
  const int rowHeight = qMax(_list->sizeHintForRow(0), 18);
  _list->setFixedHeight(qMin(qRound(design::h(220)), rowHeight * qMax(1, _list->count()) + 4));
  _list->setVisible(_showOptions);
  _customController->setVisible(_isOtherSelected());
}

bool AssessmentTypeField::eventFilter(QObject* watched, QEvent* event) {
  // A press opens the list but is still passed on, so the line edit places its cursor as usual.
  if (watched == _searchController && event->type() == QEvent::MouseButtonPress) _setShowOptions(true);
  return QWidget::eventFilter(watched, event);
}
