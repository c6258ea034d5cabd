#pragma once

#include <QAbstractButton>
#include <QString>
#include <functional>
#include <optional>

#include "core/utils/json_reader.h"

class BusySpinner;

// The report control of a listed session: opens the stored report, or asks
// for an observation and has the report made; a spinner while this
// session's report is being made.
class SessionReportActionButton final : public QAbstractButton {
  Q_OBJECT
 public:
  struct Params {
    std::optional<QString> sessionInstanceId;
    std::optional<QString> sessionReportId;
    bool canAct = false;
    // Given: a labelled pill; none: a bare icon.
    std::optional<QString> label;
    std::optional<QString> observation;
    std::function<void()> onGenerationStarted;
    std::function<void()> onReportGenerated;
    std::optional<QString> disabledTooltip;
  };

  explicit SessionReportActionButton(Params params, QWidget* parent = nullptr);

  bool hasSession() const;
  bool hasReport() const;
  // Whether this session's report is the one being made.
  bool isGeneratingHere() const;
  bool isActionable() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();
  void _onTap();
  double _scale() const;
  QFont _labelFont() const;

  Params _params;
  BusySpinner* _spinner = nullptr;
};

// The stored report id of a session: the explicit id when it is not blank,
// else "session_report_id" or "sessionReportId" of the session's metadata, trimmed; none when blank.
std::optional<QString> resolveSessionReportId(const std::optional<json>& metadata,
                                              const std::optional<QString>& explicitId);
