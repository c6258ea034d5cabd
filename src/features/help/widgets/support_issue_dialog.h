#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AppButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The support-ticket form of the help button: a category, a subject for
// "Other issues", a message of at most 500 characters and at most one
// screenshot of at most 5 MiB, handed to GlobalController.submitSupportTicket.
// Its input lives as long as the form is open.
class SupportIssueDialog final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxMessageLength = 500;
  static constexpr qint64 kMaxAttachmentBytes = 5 * 1024 * 1024;
  static constexpr int kSnackBarMs = 4000;
  static inline const QString kOtherIssues = QStringLiteral("Other issues");
  static const QStringList& categories();

  // Asks the user for one image file; none when the picker was cancelled.
  // Tests put in their own; the system's file picker by default.
  using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
  static void setImagePicker(ImagePicker picker);

  explicit SupportIssueDialog(std::function<void()> onClose, QWidget* parent = nullptr);
  ~SupportIssueDialog() override;

  std::optional<QString> selectedCategory() const { return _selectedCategory; }
  const QStringList& attachments() const { return _attachments; }
  bool isSubmitting() const { return _isSubmitting; }
  std::optional<QString> attachmentError() const { return _attachmentError; }
  // Whether the doctor has put anything in: a category, a text, a picture.
  bool hasInput() const;

  // Fits the form into the window at the given scale.
  void applyScale();
  // Head and body without scrolling.
  int preferredHeight() const;

 signals:
  // What the form shows changed its height.
  void contentChanged();

 private:
  void _buildBody();
  QWidget* _buildHead();
  QWidget* _buildAttachmentArea();
  void _refresh();
  void _onCategoryChosen(int index);
  void _onMessageEdited();
  // The message holds more characters than allowed after an edit: takes back
  // the part of that edit's input that does not fit.
  void _refuseInputBeyondLimit(const QString& text);
  QCoro::Task<void> _pickAttachments();
  void _removeAttachment(int position);
  QCoro::Task<void> _handleSubmit();
  bool _isOthers() const { return _selectedCategory == kOtherIssues; }
  void _onScale(std::function<void()> apply);

  std::function<void()> _onClose;
  std::optional<QString> _selectedCategory;
  QPlainTextEdit* _otherIssueController = nullptr;
  QPlainTextEdit* _messageController = nullptr;
  // The message as last accepted, to tell what an edit put in.
  QString _acceptedMessage;
  bool _limitingMessage = false;
  QStringList _attachments;
  bool _isSubmitting = false;
  std::optional<QString> _attachmentError;

  QScrollArea* _scroll = nullptr;
  QComboBox* _category = nullptr;
  QWidget* _otherBlock = nullptr;
  QLabel* _counter = nullptr;
  QWidget* _dropArea = nullptr;
  QWidget* _attachmentList = nullptr;
  QVBoxLayout* _attachmentRows = nullptr;
  QLabel* _attachmentErrorLabel = nullptr;
  AppButton* _submit = nullptr;
  std::vector<std::function<void()>> _scalers;
};
