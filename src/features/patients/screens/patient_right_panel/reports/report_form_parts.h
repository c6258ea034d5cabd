#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TextController;

// The look shared by the treatment report page's cards, labels and fields.
namespace ReportFormParts {

// A white card with a grey outline and a grey title band; trailing sits at
// the band's right end. The content goes into the returned card's body.
class Card final : public QWidget {
 public:
  Card(const QString& title, QWidget* trailing, QWidget* parent);
  QWidget* body() const { return _body; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _band;
  QWidget* _body;
};

// The field label: black, size 16.
QLabel* label(const QString& text, QWidget* parent);
// A red message line under a field, size 12.
QLabel* errorLine(const QString& text, QWidget* parent);
// White fill, grey outline with curved corners, dark while focused; red when hasError.
QString fieldStyle(bool hasError = false);
QFont fieldTextFont();

QLineEdit* lineEdit(const QString& hint, QWidget* parent);
// A text field of about `lines` lines.
QPlainTextEdit* multiLineEdit(const QString& hint, int lines, QWidget* parent);
// Keeps the field and the controller's text the same both ways.
void bind(QLineEdit* field, TextController* text);
void bind(QPlainTextEdit* field, TextController* text);

// A single-choice drop-down; an empty value shows the hint. onChange gets
// the chosen option, or an empty text for none.
QComboBox* dropdown(const QString& hint, const QStringList& options, const QString& value, bool hasError,
                    std::function<void(const QString&)> onChange, QWidget* parent);
void setDropdownError(QComboBox* box, bool hasError);

// A grey close icon button, as the assessment and functional cards carry.
QWidget* closeIcon(std::function<void()> action, const QString& name, QWidget* parent);

}  // namespace ReportFormParts
