#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// "Past Protocols": the patient's earlier protocols in place of the calendar.
class PastProtocolsTablePage final : public QWidget {
  Q_OBJECT
 public:
  // key: "past-protocols-" and the patient record id.
  PastProtocolsTablePage(const QString& key, std::function<void()> onBack, QWidget* parent = nullptr);

  QWidget* body() const { return _body; }

 private:
  void _rebuild();

  std::function<void()> _onBack;
  QPointer<QWidget> _body;
};
