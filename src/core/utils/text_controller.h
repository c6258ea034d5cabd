#pragma once

#include <QObject>
#include <QString>

// Holds the text of a form field. The screen that owns the form keeps it, so
// the text outlives a rebuilt field and can be read or reset without the field.
class TextController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
 public:
  explicit TextController(QObject* parent = nullptr);
  explicit TextController(const QString& text, QObject* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);
  void clear() { setText(QString()); }

 signals:
  void textChanged(const QString& text);

 private:
  QString _text;
};
