/*
 * Builds and drives a form for recording one primary diagnosis, its comorbidities and free-text
 * remarks. The constructor creates the widgets, loads any initial data and ends with _refresh(),
 * which derives visibility, colours and error texts from the stored state. User actions change
 * that state first, then redraw through _refresh() or _rebuildComorbidityCards(), then hand a full
 * snapshot to the owner through _notifyChanged(). While a primary diagnosis is set, its card and
 * the comorbidity section replace the classification choice and the search. Comorbidities are
 * shown as cards addressed by list index, so a change to the list has to be followed by a rebuild.
 */
#include "features/patients/widgets/diagnosis_form_widget.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/app_radio_button.h"
#include "kit/widgets/field_label_line.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"

namespace {
// These strings are both the radio button captions and the stored classification: the click
// handlers pass option->text() on as the type, and the constructor compares initial data with
// kIcd11. Rewording a caption therefore changes the data the form reports and accepts.
const QString kIcd10 = QStringLiteral("ICD 10");
const QString kIcd11 = QStringLiteral("ICD 11");

// The size is a design number, scaled once through design::sp when the label is made. Nothing here
// recomputes it later.
QLabel* _diagnosisText(const QString& text, double size, int weight, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(fieldFont(design::sp(size), weight));
  setFieldTextColor(label, QColor::fromRgba(color));
  return label;
}

QLabel* _requiredLabel(const QString& text, QWidget* parent) {
  return new FieldLabelLine(FieldLabelLine::Parts{.label = text, .required = true}, parent);
}

// A line of rich text that is cut with an ellipsis when too narrow.
class _ElidedRichLine final : public QLabel {
 public:
  explicit _ElidedRichLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    // Ignoring the width hint lets the row make the line narrower than its text. Otherwise a long
    // diagnosis would claim its full width and _fit() would have nothing to cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
  }
  // Takes the same content twice: plain text for measuring, cutting and the tooltip, rich text for
  // display. Callers must escape user text in the rich version themselves. Set the font first,
  // because a font change alone does not run _fit() again.
  void setParts(const QString& plain, const QString& rich) {
    _plain = plain;
    _rich = rich;
    setToolTip(plain);
    _fit();
  }
  QString plainText() const { return _plain; }

 protected:
  // The choice between full and cut text depends on the width, so it is made again on each resize.
  // A line that was cut gets its colours back once it is wide enough.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    _fit();
  }

 private:
  void _fit() {
    // Rich text does not elide by itself: past the width the line falls back to plain, cut text.
    const QFontMetrics metrics(font());
    // A width of zero or less gives nothing to measure against, so the rich text goes in and a
    // later resize decides. With a width of 200 and a plain text 260 wide, the other branch is
    // taken.
    if (width() <= 0 || metrics.horizontalAdvance(_plain) <= width()) {
      setText(_rich);
    } else {
      // The label stays in rich text mode, so the cut text is escaped too; a name holding "<"
      // would otherwise be read as markup.
      setText(metrics.elidedText(_plain, Qt::ElideRight, width()).toHtmlEscaped());
    }
  }
  QString _plain;
  QString _rich;
};

// Returns the code as markup in the link colour. The code is escaped here, so callers must insert
// the result as it is; escaping it again would show the tags as text.
QString _codeHtml(const QString& code) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>")
      .arg(QColor::fromRgba(AppColors::kLink).name(), code.toHtmlEscaped());
}

// An icon that leads a button's label, with the gap before the label.
QWidget* _leadingIcon(const QString& icon, double size, QRgb color, double gap) {
  auto* holder = new QWidget();
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, qRound(gap), 0);
  row->setSpacing(0);
  QWidget* svg = showLocalSvg(icon, size, size, QColor::fromRgba(color));
  svg->setParent(holder);
  row->addWidget(svg, 0, Qt::AlignVCenter);
  return holder;
}

NewAppButton* _pill(const QString& text, const QString& icon, QRgb color, const QString& name, QWidget* parent,
                    std::function<void()> onTap) {
  NewAppButton::Params p;
  p.label = text;
  p.color = QColor::fromRgba(AppColors::kWhite);
  p.borderColor = QColor::fromRgba(AppColors::kDivider);
  p.textColor = QColor::fromRgba(color);
  // Font size and radius are handed over as plain design numbers, while the icon, gap and padding
  // below are already scaled with design::r, design::w and design::h. Keep the two kinds apart
  // when changing values.
  p.fontSize = 13;
  p.fontWeight = QFont::DemiBold;
  p.radius = 16;
  p.isFilled = true;
  p.onTap = std::move(onTap);
  p.leading = _leadingIcon(icon, design::r(14), color, design::w(5));
  // Room inside the 2 r border on every side, so the label never touches it.
  p.padding = QMarginsF(design::w(12), design::h(7), design::w(14), design::h(7));
  auto* button = new NewAppButton(p, parent);
  button->setObjectName(name);
  return button;
}

QWidget* _card(const QString& name, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(name);
  card->setFrameShape(QFrame::StyledPanel);
  // A plain frame does not paint its own background; without this the white set in the palette
  // below would not show.
  card->setAutoFillBackground(true);
  QPalette palette = card->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(AppColors::kWhite));
  card->setPalette(palette);
  return card;
}
}  // namespace

DiagnosisFormWidget::DiagnosisFormWidget(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
  setObjectName(QStringLiteral("diagnosis_form"));
  // Insets are in design units, whether given or default, and are scaled side by side below: w for
  // left and right, h for top and bottom.
  const QMargins insets = _params.insets.value_or(QMargins(32, 10, 32, 24));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(qRound(design::w(insets.left())), qRound(design::h(insets.top())),
                             qRound(design::w(insets.right())), qRound(design::h(insets.bottom())));
  column->setSpacing(qRound(design::h(16)));

  _classification = _buildClassificationSection();
  column->addWidget(_classification);

  _searchBlock = new QWidget(this);
  auto* searchColumn = new QVBoxLayout(_searchBlock);
  searchColumn->setContentsMargins(0, 0, 0, 0);
  searchColumn->setSpacing(qRound(design::h(8)));
  searchColumn->addWidget(_requiredLabel(QStringLiteral("Diagnosis"), _searchBlock));
  _search = new DiagnosisSearchField(QStringLiteral("spotlight_diagnosis_search"), _params.onSearch,
                                     _params.onLoadSuggestions, _searchBlock);
  searchColumn->addWidget(_search);
  column->addWidget(_searchBlock);
  connect(_search, &DiagnosisSearchField::edited, this, &DiagnosisFormWidget::_onPrimaryEdited);
  connect(_search, &DiagnosisSearchField::picked, this, &DiagnosisFormWidget::_onPrimaryPicked);

  _primaryCard = _buildPrimaryCard();
  column->addWidget(_primaryCard);
  _comorbiditySection = _buildComorbiditySection();
  column->addWidget(_comorbiditySection);
  column->addWidget(_buildRemarksField());

  _error = _diagnosisText(QString(), 14, 500, AppColors::kFieldError, this);
  _error->setObjectName(QStringLiteral("diagnosis_form_error"));
  _error->setWordWrap(true);
  column->addWidget(_error);
  if (_params.footer) {
    // Reparenting makes the form the footer's owner, so the footer is deleted together with the
    // form.
    _params.footer->setParent(this);
    column->addWidget(_params.footer, 0, Qt::AlignLeft);
  }
  // Takes up the spare height, so the fields stay together at the top when the form is taller than
  // its content.
  column->addStretch(1);

  if (_params.initialData) {
    const DiagnosisFormData& initial = *_params.initialData;
    _icdType = initial.icdType;
    // A primary diagnosis needs both name and code. If either is absent, the other and the id are
    // ignored and the form opens without a primary. "Asthma" with "J45" fills the search with
    // "Asthma | J45".
    if (initial.diagnosisName && initial.code) {
      _diagnosisName = initial.diagnosisName;
      _diagnosisCode = initial.code;
      _diagnosisId = initial.diagnosisId;
      _search->setText(*initial.diagnosisName + QStringLiteral(" | ") + *initial.code);
    }
    _comorbidities.append(initial.comorbidities);
    _remarks->setPlainText(initial.remarks);
  }
  // Checking a radio button from code does not emit clicked, so _chooseIcdType() does not run
  // here. That keeps loading from being reported as a change, and it is why the search is told the
  // type by hand.
  if (_icdType) {
    (_icdType == kIcd11 ? _icd11 : _icd10)->setChecked(true);
    _search->setIcdType(_icdType);
  }
  // The remarks report only what the doctor types from here on.
  connect(_remarks, &QPlainTextEdit::textChanged, this, &DiagnosisFormWidget::_notifyChanged);
  setErrorText(_params.errorText);
  // These two calls come last because they touch widgets from all the build methods above as well
  // as the loaded data.
  _rebuildComorbidityCards();
  _refresh();
}

QWidget* DiagnosisFormWidget::_buildClassificationSection() {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("spotlight_diagnosis_classification"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));
  column->addWidget(_requiredLabel(QStringLiteral("Select Diagnostic Classification Code"), section));
  auto* box = new QFrame(section);
  box->setObjectName(QStringLiteral("diagnosis_classification_box"));
  box->setFrameShape(QFrame::Box);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(qRound(design::w(12)), qRound(design::h(8)), qRound(design::w(12)), qRound(design::h(8)));
  row->setSpacing(qRound(design::w(24)));
  _icdGroup = new QButtonGroup(section);
  _icd10 = new AppRadioButton(kIcd10, box);
  _icd10->setObjectName(QStringLiteral("diagnosis_icd_10"));
  _icd11 = new AppRadioButton(kIcd11, box);
  _icd11->setObjectName(QStringLiteral("diagnosis_icd_11"));
  for (AppRadioButton* option : {_icd10, _icd11}) {
    option->setFont(fieldFont(design::sp(15), 500));
    // The box's muted palette would make the choices look disabled.
    setFieldTextColor(option, QColor::fromRgba(AppColors::kBlack));
    _icdGroup->addButton(option);
    row->addWidget(option);
    // Listens to clicked rather than toggled, so only a user's choice gets here, not setChecked().
    // Clicking the option that is already checked also counts and reloads the suggestions.
    connect(option, &QAbstractButton::clicked, this, [this, option] { _chooseIcdType(option->text()); });
  }
  row->addStretch(1);
  column->addWidget(box);
  _classificationError = _diagnosisText(QStringLiteral("Please select ICD 10 or ICD 11 to continue."), 13, 400,
                               AppColors::kFieldError, section);
  _classificationError->setObjectName(QStringLiteral("diagnosis_classification_error"));
  column->addWidget(_classificationError);
  return section;
}

QWidget* DiagnosisFormWidget::_buildPrimaryCard() {
  QWidget* card = _card(QStringLiteral("primary_diagnosis_card"), this);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(qRound(design::w(16)), qRound(design::h(12)), qRound(design::w(16)), qRound(design::h(12)));
  column->setSpacing(qRound(design::h(8)));
  column->addWidget(_diagnosisText(QStringLiteral("Primary Diagnosis"), 15, 700, AppColors::kBlack, card));
  column->addWidget(makeDivider(card));
  auto* row = new QHBoxLayout();
  row->setSpacing(qRound(design::w(8)));
  auto* line = new _ElidedRichLine(card);
  line->setObjectName(QStringLiteral("primary_diagnosis_line"));
  line->setFont(fieldFont(design::sp(14), 500));
  // The line type is local to this source file, so the member holds it under a base type and
  // _refresh() casts it back. Whatever is stored here must remain an _ElidedRichLine.
  _primaryLine = line;
  row->addWidget(line, 1);
  row->addWidget(_pill(QStringLiteral("Edit"), QStringLiteral("assets/images/ic_edit.svg"), AppColors::kBodyDarkGrey,
                       QStringLiteral("primary_diagnosis_edit"), card, [this] { _onEditPrimaryDiagnosis(); }));
  row->addWidget(_pill(QStringLiteral("Delete"), QStringLiteral("assets/images/ic_delete.svg"), AppColors::kDangerText,
                       QStringLiteral("primary_diagnosis_delete"), card, [this] { _onDeletePrimaryDiagnosis(); }));
  column->addLayout(row);
  return card;
}

// Builds the cards' layout, the add button and the editor once. The editor is kept for the life of
// the form and _refresh() swaps it with the add button according to _isAddingComorbidity.
QWidget* DiagnosisFormWidget::_buildComorbiditySection() {
  auto* section = new QWidget(this);
  section->setObjectName(QStringLiteral("comorbidity_section"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));
  _comorbidityCards = new QVBoxLayout();
  _comorbidityCards->setSpacing(qRound(design::h(8)));
  column->addLayout(_comorbidityCards);

  NewAppButton::Params add;
  add.label = QStringLiteral("Add Comorbidity");
  add.isFilled = false;
  add.color = QColor::fromRgba(AppColors::kPrimaryButton);
  add.textColor = QColor::fromRgba(AppColors::kPrimaryButton);
  add.fontSize = 14;
  add.fontWeight = QFont::DemiBold;
  add.radius = 10;
  add.leading = _leadingIcon(QStringLiteral("assets/images/ic_add.svg"), design::r(16), AppColors::kPrimaryButton,
                             design::w(6));
  add.padding = QMarginsF(design::w(14), design::h(8), design::w(16), design::h(8));
  add.onTap = [this] { _openComorbidityEditor(QString()); };
  _addComorbidity = new NewAppButton(add, section);
  _addComorbidity->setObjectName(QStringLiteral("add_comorbidity"));
  column->addWidget(_addComorbidity, 0, Qt::AlignLeft);

  _comorbidityEditor = _card(QStringLiteral("comorbidity_editor"), section);
  auto* editor = new QVBoxLayout(_comorbidityEditor);
  editor->setContentsMargins(qRound(design::w(16)), qRound(design::h(12)), qRound(design::w(16)), qRound(design::h(12)));
  editor->setSpacing(qRound(design::h(8)));
  auto* header = new QHBoxLayout();
  header->addWidget(_diagnosisText(QStringLiteral("Add Comorbidity"), 15, 700, AppColors::kBlack, _comorbidityEditor), 1);
  auto* close = new QPushButton(QStringLiteral("\u00D7"), _comorbidityEditor);
  close->setObjectName(QStringLiteral("comorbidity_editor_close"));
  close->setFlat(true);
  connect(close, &QPushButton::clicked, this, &DiagnosisFormWidget::_closeComorbidityEditor);
  header->addWidget(close);
  editor->addLayout(header);
  editor->addWidget(_requiredLabel(QStringLiteral("Select Diagnostic Classification Code"), _comorbidityEditor));
  auto* options = new QHBoxLayout();
  options->setSpacing(qRound(design::w(24)));
  _comorbidityIcdGroup = new QButtonGroup(_comorbidityEditor);
  _comorbidityIcd10 = new AppRadioButton(kIcd10, _comorbidityEditor);
  _comorbidityIcd10->setObjectName(QStringLiteral("comorbidity_icd_10"));
  _comorbidityIcd11 = new AppRadioButton(kIcd11, _comorbidityEditor);
  _comorbidityIcd11->setObjectName(QStringLiteral("comorbidity_icd_11"));
  for (AppRadioButton* option : {_comorbidityIcd10, _comorbidityIcd11}) {
    option->setFont(fieldFont(design::sp(15), 500));
    // The box's muted palette would make the choices look disabled.
    setFieldTextColor(option, QColor::fromRgba(AppColors::kBlack));
    _comorbidityIcdGroup->addButton(option);
    options->addWidget(option);
    connect(option, &QAbstractButton::clicked, this, [this, option] { _chooseComorbidityIcdType(option->text()); });
  }
  options->addStretch(1);
  editor->addLayout(options);
  editor->addWidget(new FieldLabelLine(FieldLabelLine::Parts{.label = QStringLiteral("Comorbidity")}, _comorbidityEditor));
  _comorbiditySearch = new DiagnosisSearchField(QStringLiteral("comorbidity_search"), _params.onSearch,
                                                _params.onLoadSuggestions, _comorbidityEditor);
  editor->addWidget(_comorbiditySearch);
  // A pending id belongs to the text it came with. Once the user edits that text the id no longer
  // describes it, so it is dropped until another result is picked.
  connect(_comorbiditySearch, &DiagnosisSearchField::edited, this, [this] { _pendingComorbidityId.reset(); });
  connect(_comorbiditySearch, &DiagnosisSearchField::picked, this, &DiagnosisFormWidget::_onComorbidityPicked);
  column->addWidget(_comorbidityEditor);
  return section;
}

QWidget* DiagnosisFormWidget::_buildRemarksField() {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(8)));
  auto* label = _diagnosisText(QStringLiteral("Remarks<i>&nbsp;&nbsp;Optional</i>"), 14, 600, AppColors::kFieldLabelStrong, block);
  label->setTextFormat(Qt::RichText);
  column->addWidget(label);
  _remarks = new QPlainTextEdit(block);
  _remarks->setObjectName(QStringLiteral("spotlight_diagnosis_remarks"));
  _remarks->setPlaceholderText(QStringLiteral("Add severity, presentation or sub-type"));
  // Tab goes on to the next field, as everywhere else in the console.
  _remarks->setTabChangesFocus(true);
  _remarks->setFont(fieldFont(design::sp(15)));
  // Keeps the field between two and three text lines high, plus 20 design units of room. With a
  // line spacing of 18 and a scale of 1 that is 56 to 74 pixels; longer remarks scroll.
  const int line = QFontMetrics(_remarks->font()).lineSpacing();
  _remarks->setMinimumHeight(line * 2 + qRound(design::h(20)));
  _remarks->setMaximumHeight(line * 3 + qRound(design::h(20)));
  column->addWidget(_remarks);
  return block;
}

// Visibility follows whether a value is present, not whether it has characters: nullopt hides the
// line, while an empty string leaves a blank one showing.
void DiagnosisFormWidget::setErrorText(const std::optional<QString>& text) {
  _params.errorText = text;
  _error->setText(text.value_or(QString()));
  _error->setVisible(text.has_value());
}

void DiagnosisFormWidget::setShowClassificationError(bool show) {
  _params.showClassificationError = show;
  _refresh();
}

// Collects the stored state, with the remarks read straight from their field. Text typed in the
// search is not included: name, code and id come from a picked result or the initial data.
DiagnosisFormData DiagnosisFormWidget::currentData() const {
  DiagnosisFormData data;
  data.icdType = _icdType;
  data.diagnosisName = _diagnosisName;
  data.code = _diagnosisCode;
  data.diagnosisId = _diagnosisId;
  data.comorbidities = _comorbidities;
  data.remarks = _remarks->toPlainText();
  return data;
}

void DiagnosisFormWidget::_chooseIcdType(const QString& type) {
  _icdType = type;
  // The search must know the new type before it reloads, or the suggestions would be asked for
  // under the previous one. _refresh() then unlocks the remarks, which stay read-only until a type
  // is set.
  _search->setIcdType(_icdType);
  _search->reloadSuggestions();
  _refresh();
  _notifyChanged();
}

void DiagnosisFormWidget::_chooseComorbidityIcdType(const QString& type) {
  _comorbidityIcdType = type;
  _comorbiditySearch->setIcdType(_comorbidityIcdType);
  _comorbiditySearch->reloadSuggestions();
  _notifyChanged();
}

void DiagnosisFormWidget::_onPrimaryEdited(const QString& text) {
  // From the first edit on, _refresh() shows the "Diagnosis is required" message for as long as no
  // primary is set.
  _searchTouched = true;
  // Blank text, spaces included, counts as removing the diagnosis, and the comorbidities go with
  // it because they are recorded under a primary. Other text leaves the stored values alone until
  // a result is picked.
  if (text.trimmed().isEmpty()) {
    _diagnosisName.reset();
    _diagnosisCode.reset();
    _diagnosisId.reset();
    _comorbidities.clear();
    _closeComorbidityEditor();
    _rebuildComorbidityCards();
  }
  _refresh();
  _notifyChanged();
}

void DiagnosisFormWidget::_onPrimaryPicked(const DiagnosisSearchItem& item) {
  _diagnosisName = item.description;
  _diagnosisCode = item.code;
  _diagnosisId = item.id;
  _search->setText(item.description + QStringLiteral(" | ") + item.code);
  _refresh();
  _notifyChanged();
  // The owner hears about the pick after the general change report, and only if a classification
  // is chosen, since the callback needs the type.
  if (_icdType && _params.onDiagnosisPicked) {
    _params.onDiagnosisPicked(*_icdType, DiagnosisSearchItem{item.description, item.code, item.id});
  }
}

// Clears the primary but keeps the comorbidities, unlike deleting. They are hidden with their
// section, stay in the reported data, and reappear when a new primary is picked.
void DiagnosisFormWidget::_onEditPrimaryDiagnosis() {
  _diagnosisName.reset();
  _diagnosisCode.reset();
  _diagnosisId.reset();
  _search->setText(QString());
  _search->release();
  _refresh();
  _notifyChanged();
}

// Removes the primary and everything recorded under it. The list is emptied before the cards are
// rebuilt, and the owner is told last, so it receives the final state.
void DiagnosisFormWidget::_onDeletePrimaryDiagnosis() {
  _diagnosisName.reset();
  _diagnosisCode.reset();
  _diagnosisId.reset();
  _search->setText(QString());
  _search->release();
  _comorbidities.clear();
  _closeComorbidityEditor();
  _rebuildComorbidityCards();
  _refresh();
  _notifyChanged();
}

// Picking a result saves it straight away; there is no separate save step. The text here is code
// first, as in "J45 | Asthma", the reverse of the primary search.
void DiagnosisFormWidget::_onComorbidityPicked(const DiagnosisSearchItem& item) {
  _pendingComorbidityId = item.id;
  _comorbiditySearch->setText(item.code + QStringLiteral(" | ") + item.description);
  if (_comorbidityIcdType && _params.onDiagnosisPicked) {
    _params.onDiagnosisPicked(*_comorbidityIcdType, DiagnosisSearchItem{item.description, item.code, item.id});
  }
  _onSaveComorbidity(item);
}

void DiagnosisFormWidget::_onSaveComorbidity(const DiagnosisSearchItem& item) {
  if (_comorbiditySearch->text().trimmed().isEmpty() || !_comorbidityIcdType) return;
  // The entry takes its type, name, code and id before the editor closes, because closing resets
  // both the type and the pending id. A repeated pick is added as a second entry.
  _comorbidities << DiagnosisEntry{*_comorbidityIcdType, item.description.trimmed(), item.code.trimmed(),
                                   _pendingComorbidityId};
  _closeComorbidityEditor();
  _rebuildComorbidityCards();
  _notifyChanged();
}

void DiagnosisFormWidget::_onEditComorbidity(int index) {
  if (index < 0 || index >= _comorbidities.size()) return;
  // Takes a copy out of the list, since the rebuild and the editor run after the entry has gone.
  // Saving appends, so editing the first of three and picking again puts the result last, at index
  // 2.
  const DiagnosisEntry entry = _comorbidities.takeAt(index);
  _rebuildComorbidityCards();
  _openComorbidityEditor(entry.code.isEmpty() ? entry.name : entry.name + QStringLiteral(" | ") + entry.code);
  _pendingComorbidityId = entry.id;
  _notifyChanged();
}

void DiagnosisFormWidget::_onDeleteComorbidity(int index) {
  // The index comes from a card's button and is checked against the current list before use.
  if (index < 0 || index >= _comorbidities.size()) return;
  _comorbidities.removeAt(index);
  _rebuildComorbidityCards();
  _notifyChanged();
}

void DiagnosisFormWidget::_openComorbidityEditor(const QString& text) {
  _isAddingComorbidity = true;
  _comorbiditySearch->setText(text);
  _refresh();
}

// Returns the editor to its blank state and hides it, leaving saved comorbidities alone. It does
// not notify; callers that also changed the data do so themselves.
void DiagnosisFormWidget::_closeComorbidityEditor() {
  _isAddingComorbidity = false;
  _comorbiditySearch->setText(QString());
  _pendingComorbidityId.reset();
  _comorbidityIcdType.reset();
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while both
  // are cleared and then restored. Without this the old choice would still look selected at the
  // next opening.
  _comorbidityIcdGroup->setExclusive(false);
  _comorbidityIcd10->setChecked(false);
  _comorbidityIcd11->setChecked(false);
  _comorbidityIcdGroup->setExclusive(true);
  _comorbiditySearch->setIcdType(std::nullopt);
  _comorbiditySearch->forgetLists();
  _comorbiditySearch->release();
  _refresh();
}

void DiagnosisFormWidget::_rebuildComorbidityCards() {
  // Empties the layout from the front until takeAt() returns null. A layout item does not own its
  // widget, so the two are released separately.
  while (QLayoutItem* item = _comorbidityCards->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // The rebuild can be started by a click on a button inside this very card. Deleting later
      // lets that click finish first, and hiding makes the card vanish at once.
      widget->deleteLater();
    }
    delete item;
  }
  for (int i = 0; i < _comorbidities.size(); ++i) {
    const DiagnosisEntry& entry = _comorbidities.at(i);
    QWidget* card = _card(QStringLiteral("comorbidity_card_%1").arg(i), _comorbiditySection);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(qRound(design::w(16)), qRound(design::h(10)), qRound(design::w(16)), qRound(design::h(10)));
    row->setSpacing(qRound(design::w(8)));
    auto* line = new _ElidedRichLine(card);
    line->setObjectName(QStringLiteral("comorbidity_line_%1").arg(i));
    line->setFont(fieldFont(design::sp(14), 500));
    // Passing all values in one arg() call fills the places in a single pass, so a "%1" inside a
    // diagnosis name stays as text. Chained calls would replace it.
    const QString plain = QStringLiteral("Comorbidity  |  %1 \u2022 %2 | %3").arg(entry.icdType, entry.code, entry.name);
    const QString rich = QStringLiteral("<b>Comorbidity</b><span style=\"color:%1\">&nbsp;&nbsp;|&nbsp;&nbsp;</span>%2 \u2022 %3 | %4")
                             .arg(QColor::fromRgba(AppColors::kDataLabel).name(), entry.icdType.toHtmlEscaped(),
                                  _codeHtml(entry.code), entry.name.toHtmlEscaped());
    line->setParts(plain, rich);
    row->addWidget(line, 1);
    // The buttons remember the index, not the entry. After a removal the indexes shift, and
    // rebuilding all the cards brings them back in line with the list.
    row->addWidget(_pill(QStringLiteral("Edit"), QStringLiteral("assets/images/ic_edit.svg"), AppColors::kBodyDarkGrey,
                         QStringLiteral("comorbidity_edit_%1").arg(i), card, [this, i] { _onEditComorbidity(i); }));
    row->addWidget(_pill(QStringLiteral("Delete"), QStringLiteral("assets/images/ic_delete.svg"), AppColors::kDangerText,
                         QStringLiteral("comorbidity_delete_%1").arg(i), card, [this, i] { _onDeleteComorbidity(i); }));
    _comorbidityCards->addWidget(card);
  }
}

// Can be called repeatedly, as it derives the display from the stored state without changing the
// diagnosis data or notifying. It needs all the widgets to exist, so it must not run before the
// constructor has built them.
void DiagnosisFormWidget::_refresh() {
  const bool chosen = hasPrimary();
  _classification->setVisible(!chosen);
  _searchBlock->setVisible(!chosen);
  _primaryCard->setVisible(chosen);
  _comorbiditySection->setVisible(chosen);
  _classificationError->setVisible(_params.showClassificationError);
  // The box is found by its object name, which must match the one given in
  // _buildClassificationSection(). If it is not found, only the border colour is left unchanged.
  if (auto* box = _classification->findChild<QFrame*>(QStringLiteral("diagnosis_classification_box"))) {
    QPalette palette = box->palette();
    // A plain box frame draws its border in the WindowText colour, so this recolours the outline.
    palette.setColor(QPalette::WindowText,
                     QColor::fromRgba(_params.showClassificationError ? AppColors::kFieldError : AppColors::kDivider));
    box->setPalette(palette);
  }
  _search->setErrorText(_searchTouched && !chosen ? std::optional<QString>(QStringLiteral("Diagnosis is required"))
                                                  : std::nullopt);
  if (chosen) {
    // Both values are dereferenced below without a check, so hasPrimary() may be true only when
    // name and code are both set. The card puts the code first: "ICD 10 • J45 | Asthma".
    auto* line = static_cast<_ElidedRichLine*>(_primaryLine);
    const QString type = _icdType.value_or(QString());
    line->setParts(QStringLiteral("%1 \u2022 %2 | %3").arg(type, *_diagnosisCode, *_diagnosisName),
                   QStringLiteral("%1 \u2022 %2 | %3").arg(type.toHtmlEscaped(), _codeHtml(*_diagnosisCode),
                                                           _diagnosisName->toHtmlEscaped()));
  }
  _addComorbidity->setVisible(!_isAddingComorbidity);
  _comorbidityEditor->setVisible(_isAddingComorbidity);
  // Without a classification the remarks can be read but not typed in, and the grey fill shows it.
  // Text already there is kept.
  _remarks->setReadOnly(!_icdType);
  QPalette palette = _remarks->palette();
  palette.setColor(QPalette::Base, QColor::fromRgba(_icdType ? AppColors::kWhite : AppColors::kChipFill));
  _remarks->setPalette(palette);
}

void DiagnosisFormWidget::_notifyChanged() {
  // Sends the whole form each time rather than the changed part, so the owner can replace its
  // copy. Call it after the state is updated, or the owner gets old values.
  if (_params.onChanged) _params.onChanged(currentData());
}
