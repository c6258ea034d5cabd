/*
 * Builds the support-ticket form, holds what is entered in it and sends it through the global
 * controller. Changes of category, attachment, error or sending state are stored in a field first;
 * then _refresh() brings the widgets in line and emits contentChanged(). Message edits take a
 * shorter path through _onMessageEdited(), which enforces the length limit and updates the
 * counter. Sizes and fonts live in functions registered with _onScale(); applyScale() runs them
 * again and has to come before preferredHeight() when the window's scale has changed. Picking an
 * image and sending are coroutines, so both check that the form still exists after their wait.
 */
#include "features/help/widgets/support_issue_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/snackbar.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/close_cross_button.h"
#include "kit/widgets/dialog_end.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"
#include "state/controllers.h"
#include "state/global_controller.h"

namespace {

QColor _rgb(QRgb value) { return QColor::fromRgba(value); }

const QString kImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)");

QCoro::Task<std::optional<QString>> _systemImagePicker(QWidget* parent) {
  // Not exec(): the dialog is awaited on the one event loop.
  QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("Attach a photo"), QString(), kImageFilter);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->open();
  DialogEnd end(dialog.data());
  const std::optional<int> result = co_await end;
  if (!result) co_return std::nullopt;
  // Read before the dialog is given up. Both outcomes pass the clean-up ahead of the accepted
  // check, so a cancelled dialog is deleted too.
  const QStringList chosen = dialog->selectedFiles();
  dialog->deleteLater();
  if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

// One picker shared by all forms. It stays empty until setImagePicker() is called, and
// _pickAttachments() then uses the system dialog.
SupportIssueDialog::ImagePicker& _picker() {
  static SupportIssueDialog::ImagePicker picker;
  return picker;
}

// The form's white card with rounded corners.
class _Card final : public QWidget {
 public:
  explicit _Card(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = design::r(16);
    QPainterPath path;
    // The corners outside the path stay unpainted, so what lies behind the form shows there.
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, _rgb(AppColors::kWhite));
  }
};

// The dashed drop area, "Click to upload a screenshot".
class _DropArea final : public QWidget {
 public:
  // Set after construction; while it is empty, a click does nothing.
  std::function<void()> onTap;
  explicit _DropArea(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = design::r(10);
    QPainterPath path;
    // Half of the 1.2 pixel line lies outside the path; the inset of 1 keeps that half from being
    // clipped at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    painter.fillPath(path, _rgb(AppColors::kDropAreaFill));
    QPen pen(_rgb(AppColors::kDropAreaBorder), 1.2, Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(path);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press dragged off the area before release is dropped.
    if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap();
  }
};

// A field's caption, with " *" in red when required or " (optional)" in grey.
QLabel* _supportFieldLabel(const QString& caption, bool required, QWidget* parent) {
  // The suffix is markup and goes in as it is, while the caption is escaped below. QColor::name()
  // gives the #rrggbb form that the style attribute accepts.
  const QString suffix = required
                             ? QStringLiteral("<span style=\"color:%1\"> *</span>").arg(_rgb(AppColors::kFieldRequiredMark).name())
                             : QStringLiteral("<span style=\"color:%1\"> (optional)</span>").arg(_rgb(AppColors::kSubtleText).name());
  auto* label = new QLabel(caption.toHtmlEscaped() + suffix, parent);
  label->setTextFormat(Qt::RichText);
  setFieldTextColor(label, _rgb(AppColors::kValueText));
  return label;
}

// Characters as the doctor sees them: an emoji or a letter with its accent is one.
int _graphemeCount(const QString& text) {
  // Each boundary after the start ends one character, and -1 follows the last. An "e" with a
  // combining accent is two UTF-16 units but counts as 1; empty text counts as 0.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// The length in UTF-16 units of the first `count` characters of text.
qsizetype _lengthOfGraphemes(const QString& text, int count) {
  // Stops at the end when the text has fewer characters than asked for. For an emoji of two units
  // followed by "a", a count of 1 gives 2, a count of 2 gives 3 and a count of 5 still gives 3.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) break;
    end = next;
  }
  return end;
}

// lastIndexOf() gives -1 when a separator is missing, and the + 1 turns that into 0, which keeps
// the whole string. "C:\pics/a.png" becomes "pics/a.png", then "a.png".
QString _fileNameOf(const QString& path) {
  // Windows paths name the file after the last backslash; others after the last slash.
  QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

// The combo box is filled from this list and _onCategoryChosen() turns its index back into a text
// with the same list, so the order has to be the same for both.
const QStringList& SupportIssueDialog::categories() {
  static const QStringList list{QStringLiteral("Report generation"), QStringLiteral("Hardware-related issues"),
                                QStringLiteral("Software-related issues"), QStringLiteral("New Recommendations"),
                                kOtherIssues};
  return list;
}

// Takes effect at the next pick, in forms already open as well; an empty picker brings back the
// system dialog.
void SupportIssueDialog::setImagePicker(ImagePicker picker) { _picker() = std::move(picker); }

SupportIssueDialog::SupportIssueDialog(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("support_issue_dialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new _Card(this);
  outer->addWidget(card);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->setSpacing(0);
  cardLayout->addWidget(_buildHead());
  _scroll = new QScrollArea(card);
  _scroll->setObjectName(QStringLiteral("support_issue_body"));
  // The body takes the viewport's width; with the horizontal bar off, only its height can scroll.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own: Tab goes from field to field and scrolls each into view.
  _scroll->setFocusPolicy(Qt::NoFocus);
  QPalette white = _scroll->palette();
  white.setColor(QPalette::Window, _rgb(AppColors::kWhite));
  white.setColor(QPalette::Base, _rgb(AppColors::kWhite));
  _scroll->setPalette(white);
  _scroll->viewport()->setPalette(white);
  cardLayout->addWidget(_scroll, 1);
  // Needs _scroll, whose palette it copies and into which it puts the body. _refresh() has to
  // follow, since it writes to the widgets made here.
  _buildBody();
  _refresh();
}

SupportIssueDialog::~SupportIssueDialog() = default;

// Runs the function at once, so new widgets have their sizes from the start, and keeps it for
// applyScale(). Entries are not removed, so the functions hold guarded pointers and skip a widget
// that is gone.
void SupportIssueDialog::_onScale(std::function<void()> apply) {
  apply();
  _scalers.push_back(std::move(apply));
}

void SupportIssueDialog::applyScale() {
  for (const auto& apply : _scalers) apply();
  // The form is measured in the same turn: a nested layout, and the size the
  // layout around its holder keeps for it, would otherwise answer what they
  // were at the window's earlier scale.
  for (QLayout* layout : findChildren<QLayout*>()) {
    // invalidate() drops the layout's own cached sizes; updateGeometry() makes the layout around
    // its widget ask again.
    layout->invalidate();
    if (QWidget* holder = layout->parentWidget()) holder->updateGeometry();
  }
}

// Adds up the hints of head and body instead of asking the form, because a scroll area's own hint
// is capped and does not tell the full height of its content. Hidden fields are not counted, so
// the result changes with the category, the attachment and the error line.
int SupportIssueDialog::preferredHeight() const {
  const QWidget* head = findChild<QWidget*>(QStringLiteral("support_issue_head"));
  const int headHeight = head != nullptr ? head->sizeHint().height() : 0;
  const QWidget* body = _scroll->widget();
  return headHeight + (body != nullptr ? body->sizeHint().height() : 0);
}

QWidget* SupportIssueDialog::_buildHead() {
  auto* head = new QWidget(this);
  head->setObjectName(QStringLiteral("support_issue_head"));
  auto* row = new QHBoxLayout(head);
  auto* icon = showLocalSvg(QStringLiteral("assets/new_ui/headset_icon.svg"), 24, 24, _rgb(AppColors::kPrimaryButton));
  icon->setParent(head);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("Need support?"), head);
  setFieldTextColor(title, _rgb(AppColors::kValueText));
  auto* line = new QLabel(QStringLiteral("Typically replies in under 2h"), head);
  setFieldTextColor(line, _rgb(AppColors::kMutedText));
  texts->addWidget(title);
  texts->addWidget(line);
  row->addLayout(texts, 1);
  auto* close = new CloseCrossButton(14, _rgb(AppColors::kSnackClose), 6, head);
  close->setObjectName(QStringLiteral("support_issue_close"));
  // The form does not close itself: it asks its owner through _onClose, and without a callback
  // nothing happens.
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (_onClose) _onClose();
  });
  row->addWidget(close, 0, Qt::AlignTop);
  QPointer<QHBoxLayout> rowGuard(row);
  QPointer<LocalSvgView> iconGuard(icon);
  QPointer<QLabel> titleGuard(title);
  QPointer<QLabel> lineGuard(line);
  _onScale([rowGuard, iconGuard, titleGuard, lineGuard] {
    if (rowGuard) {
      rowGuard->setContentsMargins(qRound(design::w(22)), qRound(design::h(20)), qRound(design::w(16)),
                                   qRound(design::h(8)));
      rowGuard->setSpacing(qRound(design::w(12)));
    }
    if (iconGuard) {
      // Replaces the 24 pixels given to showLocalSvg() straight away, as _onScale() runs this
      // function when it is registered.
      const int side = qRound(design::w(30));
      iconGuard->setFixedSize(side, side);
    }
    if (titleGuard) titleGuard->setFont(fieldFont(design::sp(18), 700));
    if (lineGuard) lineGuard->setFont(fieldFont(design::sp(13)));
  });
  return head;
}

void SupportIssueDialog::_buildBody() {
  auto* body = new QWidget();
  // The body fills its own background, so it needs the scroll area's white palette rather than the
  // default one.
  body->setPalette(_scroll->palette());
  body->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(body);
  column->setSpacing(0);
  QList<QPointer<QLabel>> captions;
  QList<QPointer<QWidget>> gaps;
  // The argument is not used: a spacer's height comes from gapHeights below, matched by the order
  // of the calls. Adding or moving a gap needs the same change in that list.
  const auto gap = [&gaps, body, column](double) {
    auto* spacer = new QWidget(body);
    column->addWidget(spacer);
    gaps << spacer;
  };

  auto* categoryLabel = _supportFieldLabel(QStringLiteral("Category"), true, body);
  captions << categoryLabel;
  column->addWidget(categoryLabel);
  gap(6);
  _category = new QComboBox(body);
  _category->setObjectName(QStringLiteral("support_issue_category"));
  _category->addItems(categories());
  _category->setPlaceholderText(QStringLiteral("Choose a category\u2026"));
  // Adding items to an empty box selects the first one. Going back to -1 shows the placeholder and
  // leaves the choice to the doctor.
  _category->setCurrentIndex(-1);
  // activated is emitted for the user's choice only, not for setCurrentIndex() in code.
  connect(_category, &QComboBox::activated, this, &SupportIssueDialog::_onCategoryChosen);
  column->addWidget(_category);
  gap(14);

  // Caption, field and the space beneath form one widget, so _refresh() hides or shows them
  // together, and text typed there survives being hidden.
  _otherBlock = new QWidget(body);
  auto* otherColumn = new QVBoxLayout(_otherBlock);
  otherColumn->setContentsMargins(0, 0, 0, 0);
  otherColumn->setSpacing(qRound(design::h(6)));
  auto* otherLabel = _supportFieldLabel(QStringLiteral("Other"), true, _otherBlock);
  captions << otherLabel;
  otherColumn->addWidget(otherLabel);
  // Edits here are not followed by a signal; hasInput() and _handleSubmit() read the text when
  // they need it.
  _otherIssueController = new QPlainTextEdit(_otherBlock);
  _otherIssueController->setObjectName(QStringLiteral("support_issue_other"));
  _otherIssueController->setPlaceholderText(QStringLiteral("Describe your issue\u2026"));
  _otherIssueController->setStyleSheet(AppStyles::outlinedTextEdit());
  // Tab goes on to the next field, as everywhere else in the console.
  _otherIssueController->setTabChangesFocus(true);
  otherColumn->addWidget(_otherIssueController);
  otherColumn->addSpacing(qRound(design::h(14)));
  column->addWidget(_otherBlock);

  auto* messageLabel = _supportFieldLabel(QStringLiteral("Message"), true, body);
  captions << messageLabel;
  column->addWidget(messageLabel);
  gap(6);
  _messageController = new QPlainTextEdit(body);
  _messageController->setObjectName(QStringLiteral("support_issue_message"));
  _messageController->setPlaceholderText(QStringLiteral("Describe your issue in a few words\u2026"));
  _messageController->setStyleSheet(AppStyles::outlinedTextEdit());
  _messageController->setTabChangesFocus(true);
  connect(_messageController, &QPlainTextEdit::textChanged, this, &SupportIssueDialog::_onMessageEdited);
  column->addWidget(_messageController);
  _counter = new QLabel(body);
  _counter->setObjectName(QStringLiteral("support_issue_counter"));
  _counter->setAlignment(Qt::AlignRight);
  setFieldTextColor(_counter, _rgb(AppColors::kSubtleText));
  column->addWidget(_counter);
  gap(10);

  auto* attachLabel = _supportFieldLabel(QStringLiteral("Attach a photo"), false, body);
  captions << attachLabel;
  column->addWidget(attachLabel);
  gap(6);
  column->addWidget(_buildAttachmentArea());
  _attachmentErrorLabel = new QLabel(body);
  _attachmentErrorLabel->setObjectName(QStringLiteral("support_issue_attachment_error"));
  setFieldTextColor(_attachmentErrorLabel, _rgb(AppColors::kFieldError));
  column->addWidget(_attachmentErrorLabel);
  gap(18);

  auto* arrow = new QLabel(QStringLiteral("\u2192"));
  setFieldTextColor(arrow, _rgb(AppColors::kWhite));
  _submit = new AppButton({.text = QStringLiteral("Submit issue"),
                           .onTap = [this] { _handleSubmit(); },
                           .trailingIcon = arrow},
                          body);
  _submit->setObjectName(QStringLiteral("support_issue_submit"));
  column->addWidget(_submit);
  column->addStretch(1);
  // Hands the body, made without a parent, over to the scroll area; its layout has to be in place
  // by then.
  _scroll->setWidget(body);

  QPointer<QVBoxLayout> columnGuard(column);
  QPointer<QComboBox> categoryGuard(_category);
  QPointer<QPlainTextEdit> otherGuard(_otherIssueController);
  QPointer<QPlainTextEdit> messageGuard(_messageController);
  QPointer<QLabel> counterGuard(_counter);
  QPointer<QLabel> errorGuard(_attachmentErrorLabel);
  QPointer<QLabel> arrowGuard(arrow);
  QPointer<AppButton> submitGuard(_submit);
  // Entry i belongs to the i-th gap() call: 6 below the category caption, 14 below the combo box,
  // and so on to 18 above the submit button.
  const QList<double> gapHeights{6, 14, 6, 10, 6, 18};
  // Captures copies of the guards and lists, since it runs again long after this method has
  // returned.
  _onScale([=] {
    if (columnGuard) {
      columnGuard->setContentsMargins(qRound(design::w(22)), qRound(design::h(12)), qRound(design::w(22)),
                                      qRound(design::h(22)));
    }
    for (qsizetype i = 0; i < gaps.size(); ++i) {
      // A gap without an entry in the list gets 8 units.
      if (gaps[i]) gaps[i]->setFixedHeight(qRound(design::h(gapHeights.value(i, 8))));
    }
    for (const auto& caption : captions) {
      if (caption) caption->setFont(fieldFont(design::sp(14), 600));
    }
    if (categoryGuard) {
      categoryGuard->setFont(fieldFont(design::sp(14)));
      categoryGuard->setMinimumHeight(qRound(design::h(40)));
    }
    if (otherGuard) {
      otherGuard->setFont(fieldFont(design::sp(14)));
      // Room for three lines of text plus 22 units, so a line spacing of 17 gives 73 pixels at a
      // scale of 1. The font has to be set first, because the spacing is read from it.
      otherGuard->setFixedHeight(qRound(3 * QFontMetricsF(otherGuard->font()).lineSpacing() + design::h(22)));
    }
    if (messageGuard) {
      messageGuard->setFont(fieldFont(design::sp(14)));
      messageGuard->setFixedHeight(qRound(design::h(130)));
    }
    if (counterGuard) counterGuard->setFont(fieldFont(design::sp(12)));
    if (errorGuard) errorGuard->setFont(fieldFont(design::sp(13)));
    if (arrowGuard) arrowGuard->setFont(fieldFont(design::sp(18), 700));
    if (submitGuard) {
      // Starts from the button's present values, so a text set by _refresh(), such as
      // "Submitting...", survives a rescale.
      AppButton::Params params = submitGuard->params();
      params.fontSize = design::sp(16);
      params.padding = QMarginsF(design::w(12), design::h(6), design::w(12), design::h(6));
      submitGuard->setParams(params);
      // Not lower than 34 pixels: at half scale 48 units would give 24, and 34 is used.
      submitGuard->setFixedHeight(qMax(34, qRound(design::h(48))));
    }
  });
}

// Stacks two alternatives, the drop area and the list of attached images; _refresh() shows one of
// them at a time. The returned widget gets its parent when the caller adds it to the body's
// column.
QWidget* SupportIssueDialog::_buildAttachmentArea() {
  auto* area = new QWidget();
  auto* stack = new QVBoxLayout(area);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  auto* drop = new _DropArea(area);
  drop->setObjectName(QStringLiteral("support_issue_drop_area"));
  // The returned Task is dropped; the coroutine has started by then and runs on by itself.
  drop->onTap = [this] { _pickAttachments(); };
  auto* dropColumn = new QVBoxLayout(drop);
  auto* upload = showLocalSvg(QStringLiteral("assets/new_ui/upload_icon.svg"), 22, 22, std::nullopt);
  upload->setParent(drop);
  // Lets a click on the picture reach the drop area, as for the labels below.
  upload->setAttribute(Qt::WA_TransparentForMouseEvents);
  dropColumn->addWidget(upload, 0, Qt::AlignHCenter);
  auto* click = new QLabel(QStringLiteral("<span style=\"color:%1;font-weight:600\">Click to upload</span>"
                                          "<span style=\"color:%2\"> a screenshot</span>")
                               .arg(_rgb(AppColors::kLink).name(), _rgb(AppColors::kBodyDarkGrey).name()),
                           drop);
  click->setTextFormat(Qt::RichText);
  click->setAlignment(Qt::AlignHCenter);
  click->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* limit = new QLabel(QStringLiteral("One image, up to 5MB"), drop);
  limit->setAlignment(Qt::AlignHCenter);
  setFieldTextColor(limit, _rgb(AppColors::kSubtleText));
  limit->setAttribute(Qt::WA_TransparentForMouseEvents);
  dropColumn->addWidget(click);
  dropColumn->addWidget(limit);
  stack->addWidget(drop);
  _dropArea = drop;

  _attachmentList = new QWidget(area);
  _attachmentList->setObjectName(QStringLiteral("support_issue_attachments"));
  _attachmentRows = new QVBoxLayout(_attachmentList);
  _attachmentRows->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(_attachmentList);

  QPointer<QVBoxLayout> dropGuard(dropColumn);
  QPointer<LocalSvgView> uploadGuard(upload);
  QPointer<QLabel> clickGuard(click);
  QPointer<QLabel> limitGuard(limit);
  _onScale([dropGuard, uploadGuard, clickGuard, limitGuard] {
    if (dropGuard) {
      dropGuard->setContentsMargins(0, qRound(design::h(14)), 0, qRound(design::h(14)));
      dropGuard->setSpacing(qRound(design::h(4)));
    }
    if (uploadGuard) {
      const int side = qRound(design::w(24));
      uploadGuard->setFixedSize(side, side);
    }
    if (clickGuard) clickGuard->setFont(fieldFont(design::sp(14)));
    if (limitGuard) limitGuard->setFont(fieldFont(design::sp(12)));
  });
  return area;
}

void SupportIssueDialog::_refresh() {
  _otherBlock->setVisible(_isOthers());
  _counter->setText(
      QStringLiteral("%1/%2").arg(_graphemeCount(_messageController->toPlainText())).arg(kMaxMessageLength));
  _dropArea->setVisible(_attachments.isEmpty());

  // takeAt() returns null once the layout is empty. It releases only the layout item, so the row
  // widget is hidden and deleted separately. deleteLater() is needed because this can run inside
  // the click of that row's own remove button, which must outlive its signal.
  while (QLayoutItem* item = _attachmentRows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  for (int i = 0; i < _attachments.size(); ++i) {
    auto* row = new QWidget(_attachmentList);
    row->setObjectName(QStringLiteral("support_issue_attachment_%1").arg(i));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(qRound(design::w(8)));
    auto* icon = showLocalSvg(QStringLiteral("assets/new_ui/image_icon.svg"), design::w(20), design::w(20), std::nullopt);
    icon->setParent(row);
    line->addWidget(icon);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("support_issue_attachment_name"));
    name->setFont(fieldFont(design::sp(14)));
    setFieldTextColor(name, _rgb(AppColors::kValueText));
    // The name's length is left out of the row's width; otherwise a long file name would demand
    // more width than the form has.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString fileName = _fileNameOf(_attachments[i]);
    // Keeps the whole name readable when the label's text is cut.
    name->setToolTip(fileName);
    name->setText(fileName);
    line->addWidget(name, 1);
    auto* remove = new CloseCrossButton(10, _rgb(AppColors::kSnackClose), 5, row);
    remove->setObjectName(QStringLiteral("support_issue_remove_attachment"));
    // i is fixed when the row is built. Removing an image rebuilds the rows, so the positions
    // match the list again.
    connect(remove, &QAbstractButton::clicked, this, [this, i] { _removeAttachment(i); });
    line->addWidget(remove);
    _attachmentRows->addWidget(row);
    // Cut with an ellipsis once the row has its width.
    QPointer<QLabel> nameGuard(name);
    QMetaObject::invokeMethod(
        name,
        [nameGuard, fileName] {
          if (nameGuard)
            nameGuard->setText(nameGuard->fontMetrics().elidedText(fileName, Qt::ElideRight, nameGuard->width()));
        },
        Qt::QueuedConnection);
  }
  _attachmentList->setVisible(!_attachments.isEmpty());

  _attachmentErrorLabel->setText(_attachmentError.value_or(QString()));
  _attachmentErrorLabel->setVisible(_attachmentError.has_value());

  AppButton::Params params = _submit->params();
  params.text = _isSubmitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit issue");
  _submit->setParams(params);
  // The effect itself records whether the button is faded, so repeated refreshes while sending do
  // not install another. Setting a null effect also deletes the old one, which the button owns.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_submit->graphicsEffect());
  if (_isSubmitting && fade == nullptr) {
    fade = new QGraphicsOpacityEffect(_submit);
    fade->setOpacity(0.6);
    _submit->setGraphicsEffect(fade);
  } else if (!_isSubmitting && fade != nullptr) {
    _submit->setGraphicsEffect(nullptr);
  }
  // This stops the mouse only; the _isSubmitting check in _handleSubmit() covers any other way to
  // trigger the button.
  _submit->setAttribute(Qt::WA_TransparentForMouseEvents, _isSubmitting);
  // Parts shown or hidden above change preferredHeight(), so whoever placed the form has to
  // measure it again.
  emit contentChanged();
}

// Leaving the "Other" category hides its field but keeps its text, which hasInput() still counts.
void SupportIssueDialog::_onCategoryChosen(int index) {
  _selectedCategory = categories().value(index);
  _refresh();
}

// The text is not trimmed here: a single space counts as input, though _handleSubmit() would treat
// it as empty.
bool SupportIssueDialog::hasInput() const {
  const auto typed = [](const QPlainTextEdit* edit) { return edit != nullptr && !edit->toPlainText().isEmpty(); };
  return _selectedCategory.has_value() || typed(_messageController) || typed(_otherIssueController) ||
         !_attachments.isEmpty();
}

void SupportIssueDialog::_onMessageEdited() {
  // Cutting the surplus emits textChanged again; that nested call returns here, and the outer one
  // goes on with the shortened text.
  if (_limitingMessage) return;
  const QString text = _messageController->toPlainText();
  if (_graphemeCount(text) > kMaxMessageLength) _refuseInputBeyondLimit(text);
  // Read again, because the call above may have shortened the text. The result is what the next
  // edit is compared with.
  _acceptedMessage = _messageController->toPlainText();
  _counter->setText(QStringLiteral("%1/%2").arg(_graphemeCount(_acceptedMessage)).arg(kMaxMessageLength));
}

void SupportIssueDialog::_refuseInputBeyondLimit(const QString& text) {
  // What this edit put in is what differs from the text accepted before it.
  const QString& before = _acceptedMessage;
  // Finds the edit by stripping what both texts share at the start and at the end. From "abcd" to
  // "abXYcd" the prefix is 2 and the suffix 2, which leaves "XY" as inserted and "abcd" as kept.
  const qsizetype common = std::min(before.size(), text.size());
  qsizetype prefix = 0;
  while (prefix < common && before.at(prefix) == text.at(prefix)) ++prefix;
  qsizetype suffix = 0;
  // The bound keeps suffix and prefix from overlapping. From "aa" to "aaa" the prefix takes both
  // letters, the suffix stays 0 and one "a" counts as inserted.
  while (suffix < common - prefix && before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix)) {
    ++suffix;
  }
  const QString inserted = text.mid(prefix, text.size() - prefix - suffix);
  const QString kept = text.left(prefix) + text.right(suffix);
  // Only the edit's own input is cut, as much as the room left allows; the
  // text around it stays, and so does the caret after what was let in.
  int room = kMaxMessageLength - _graphemeCount(kept);
  // If the kept text is 3 characters short of the limit and 10 plain letters were pasted, keep is
  // 3 and the other 7 are cut. With no room left the whole insertion goes.
  qsizetype keep = room > 0 ? _lengthOfGraphemes(inserted, room) : 0;
  // Characters can join or split where the parts meet, so separate counts need not add up to the
  // count of the whole. The assembled text is counted again and one more character given up until
  // it fits; at the latest the loop ends when room, and with it keep, reaches 0.
  while (keep > 0 && _graphemeCount(text.left(prefix) + inserted.left(keep) + text.right(suffix)) > kMaxMessageLength) {
    keep = _lengthOfGraphemes(inserted, --room);
  }
  // Also ends here when nothing was inserted, as after an edit that only removed text.
  if (keep == inserted.size()) return;
  _limitingMessage = true;
  QTextCursor cut(_messageController->document());
  // The offsets found in the plain text serve as cursor positions, since both count UTF-16 units
  // and a paragraph break is one unit in either.
  cut.setPosition(static_cast<int>(prefix + keep));
  cut.setPosition(static_cast<int>(prefix + inserted.size()), QTextCursor::KeepAnchor);
  // One step for undo together with the edit it trims.
  cut.joinPreviousEditBlock();
  cut.removeSelectedText();
  cut.endEditBlock();
  _limitingMessage = false;
}

QCoro::Task<void> SupportIssueDialog::_pickAttachments() {
  QPointer<SupportIssueDialog> self(this);
  // Copied into the coroutine, so a setImagePicker() call during the wait does not replace the
  // function in use.
  const ImagePicker picker = _picker() ? _picker() : ImagePicker(&_systemImagePicker);
  const std::optional<QString> path = co_await picker(window());
  // The form can be closed while the picker is open, so the guard is tested before any member is
  // used. Without a path the attachment and any error stay as they were.
  if (!self || !path) co_return;
  // A file of exactly the limit is accepted. A larger one only sets the error and does not touch
  // the attachment list.
  if (QFileInfo(*path).size() > kMaxAttachmentBytes) {
    _attachmentError = QStringLiteral("5 MB size can't be exceeded");
  } else {
    _attachmentError.reset();
    // Replaces the list instead of appending, which holds the form to one image.
    _attachments = QStringList{*path};
  }
  _refresh();
}

// Clears an error left from an earlier pick as well. A position outside the list removes nothing.
void SupportIssueDialog::_removeAttachment(int position) {
  _attachmentError.reset();
  if (position >= 0 && position < _attachments.size()) _attachments.removeAt(position);
  _refresh();
}

QCoro::Task<void> SupportIssueDialog::_handleSubmit() {
  // Trimmed, so a field holding only spaces or line breaks counts as empty below.
  const QString other = _otherIssueController->toPlainText().trimmed();
  const QString message = _messageController->toPlainText().trimmed();
  // An incomplete form is left as it is, without a message. The last test refuses a second ticket
  // while the first is still being sent.
  if (!_selectedCategory || (_isOthers() && other.isEmpty()) || message.isEmpty() || _isSubmitting) co_return;
  // Set before the wait below, during which the event loop runs and another click could arrive.
  _isSubmitting = true;
  _refresh();
  // For the "Other" category the doctor's own description becomes the subject; otherwise the
  // category's name does.
  const QString subject = _isOthers() ? other : *_selectedCategory;
  QPointer<SupportIssueDialog> self(this);
  const bool sent = co_await globalController().submitSupportTicket(_attachments, message, subject);
  // A form closed meanwhile drops the answer without a word.
  if (!self) co_return;
  // Cleared for both outcomes, so the button is usable again after a failure too.
  _isSubmitting = false;
  _refresh();
  if (sent) {
    showPlainSnack(QStringLiteral("Issue submitted successfully"), kSnackBarMs);
    // The last step on this path: the form may be closed by it, so no member is used afterwards.
    if (_onClose) _onClose();
  } else {
    // The form stays open with its entries, so the same ticket can be sent again.
    showPlainSnack(QStringLiteral("Could not submit your issue. Please try again."), kSnackBarMs);
  }
}
