#pragma once

#include <QWidget>
#include <memory>

class ClinicalReportController;
class QPlainTextEdit;
struct AssessmentEntry;

// The free-text interpretation of one assessment, written into its entry as typed.
class InterpretationField final : public QWidget {
  Q_OBJECT
 public:
  InterpretationField(std::shared_ptr<AssessmentEntry> entry, ClinicalReportController& controller,
                      QWidget* parent = nullptr);
  QPlainTextEdit* edit() const { return _ctrl; }

 private:
  std::shared_ptr<AssessmentEntry> _entry;
  QPlainTextEdit* _ctrl;
};
