#pragma once

#include <QObject>
#include <QString>

#include "core/utils/registry.h"

// The treatment-report form's controller. Until the form is built it holds
// only the protocol the report is to cover, which the past protocols set.
class ClinicalReportController final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  explicit ClinicalReportController(QObject* parent = nullptr) : QObject(parent) {}

  QString protocolId() const { return _protocolId; }
  void setProtocolId(const QString& id);

 signals:
  void protocolIdChanged();

 private:
  QString _protocolId;
};
