#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "data/models/past_session_model.h"
#include "features/patients/screens/patient_right_panel/session_protocol_table.h"

class QScrollArea;
class ScrollToTopButton;

// The patient's past protocols, one card each with its date range, the
// treatment-report button and a table of the sessions that ran or were missed.
class PastSessionList final : public QWidget {
  Q_OBJECT
 public:
  // height 0: as tall as its holder lays it out.
  PastSessionList(QList<PastSessionModel::Datum> pastProtocols, double height, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return _scroll; }
  ScrollToTopButton* scrollToTop() const { return _toTop; }

  // The plan entries a card lists, by date, and their rows.
  static QList<AllSessionPlan> _getSessionPlansForTable(const PastSessionModel::Datum& protocol);
  static QList<SessionTableRow> _buildPastProtocolTableRows(const PastSessionModel::Datum& protocol);
  static bool _isShownInPastTable(const AllSessionPlan& plan);
  static QString _formatPastSessionDuration(const json& duration);
  static QString _formatDateRange(const PastSessionModel::Datum& protocol);

  static QCoro::Task<> _onGenerateReport(PastSessionModel::Datum protocol);
  static void _onPastSessionTap(const AllSessionPlan& plan);
  static void _refreshPastSessions();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildCard(int protocolNumber, const PastSessionModel::Datum& protocol, QWidget* parent);

  QList<PastSessionModel::Datum> _pastProtocols;
  QScrollArea* _scroll = nullptr;
  ScrollToTopButton* _toTop = nullptr;
};
