#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

// The room under a field for its message. Once a message has shown, its
// room stays while the field lives: a message that goes (a number completed
// at its last digit) or a shorter one moves nothing below the field, so a
// field the doctor is about to click does not jump from under the pointer.
// The first message still makes room, as the field is being typed in then,
// unless the form reserved room for its messages up front. The room is as
// tall as its message needs at the width it has, never what a wrapped label
// would guess at another width: that guess made a form taller, and scroll,
// as a message came even where the room already held it.
class FieldMessageRoom final : public QWidget {
  Q_OBJECT
 public:
  // Takes the message label in; it shows only while there is a message.
  FieldMessageRoom(QLabel* message, QWidget* parent);

  void setMessage(const std::optional<QString>& message);
  // The label's font or margins changed.
  void refresh();
  // Room for a message of this many lines from the start, shown or not: a
  // form whose fields must not move while the doctor types in it.
  void reserveLines(int lines);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int _heightOf(const QString& text) const;

  QLabel* _message;
  // The tallest message shown so far.
  QString _kept;
  int _reservedLines = 0;
};
