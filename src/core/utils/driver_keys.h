#pragma once

#include <QLatin1StringView>
#include <QString>

// Keys that automated UI runs use to find controls. Their texts are what the
// scripts look for, so they must not change.
class DriverKeys final {
 public:
  DriverKeys() = delete;

  static constexpr QLatin1StringView loginEmail{"login_email"};
  static constexpr QLatin1StringView loginPassword{"login_password"};
  static constexpr QLatin1StringView loginSubmit{"login_submit"};
  static constexpr QLatin1StringView addSessionMenu{"add_session_menu"};
  static constexpr QLatin1StringView addSingleSession{"add_single_session"};
  static constexpr QLatin1StringView addSessionSubmit{"add_session_submit"};
  static constexpr QLatin1StringView reportGenerate{"report_generate"};
  static constexpr QLatin1StringView sessionRowReportPrefix{"session_row_report_"};
  static constexpr QLatin1StringView sessionRowViewPrefix{"session_row_view_"};
  static constexpr QLatin1StringView taskEyeRawPrefix{"task_eye_raw_"};
  static constexpr QLatin1StringView taskEyeFinalPrefix{"task_eye_final_"};

  static QString patientTile(const QString& patientId);
  static QString durationOption(int minutes);
  static QString reportDownload(const QString& reportId);
  // Row position within the session table.
  static QString sessionRowReport(int row);
  static QString sessionRowView(int row);
  static QString taskEyeRaw(const QString& taskId);
  static QString taskEyeFinal(const QString& taskId);
};
