#pragma once

#include <QWidget>

class QLabel;

// Stands where a page or part that is not built yet will go: its name, muted,
// centred. The object name is the key the finished part will carry.
class PagePlaceholder final : public QWidget {
  Q_OBJECT
 public:
  PagePlaceholder(const QString& key, const QString& title, QWidget* parent = nullptr);
  QString title() const;

 private:
  QLabel* _title = nullptr;
};
