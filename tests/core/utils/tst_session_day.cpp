// One session, one day: the rule every screen and the workbook date a session
// by, run in a zone ahead of UTC and one behind it, at hours where the local
// day and the UTC day part. Each case is checked through the helper and
// through what the calendar, the session logs, the workbook and the timeline
// make of it; the review headers are checked by the review pages' test.
#include <QTest>

#include "core/utils/session_day.h"
#include "data/models/patient_calendar_new_model.h"
#include "state/sessions/session_log_table_model.h"
#include "state/sessions/session_timeline_state.h"
#include "state/sessions/sessions_workbook.h"
#include "support/clinic_zones.h"
#include "support/session_log_rows.h"

namespace {

const QDate kDay(2026, 12, 17);

// A time the day's session carries, made in the zone the case runs in.
enum class At { none, awayFromUtcDay, utcMidnight, utcMidnightAndSeconds, dateAlone };

std::optional<QString> textOf(At at) {
  switch (at) {
    case At::none: return std::nullopt;
    case At::awayFromUtcDay: return ClinicZones::awayFromUtcDay(kDay).toUTC().toString(Qt::ISODateWithMs);
    case At::utcMidnight: return QStringLiteral("2026-12-17T00:00:00.000Z");
    case At::utcMidnightAndSeconds: return QStringLiteral("2026-12-17T00:00:02.000Z");
    case At::dateAlone: return QStringLiteral("2026-12-17");
  }
  return std::nullopt;
}

std::optional<WireTime> timeOf(At at) {
  const std::optional<QString> text = textOf(at);
  return text ? std::optional(WireTime::parse(*text)) : std::nullopt;
}

}  // namespace

Q_DECLARE_METATYPE(At)

class TestSessionDay : public QObject {
  Q_OBJECT

 private slots:
  void oneSessionOneDay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<At>("started");
    QTest::addColumn<At>("scheduled");
    QTest::addColumn<At>("ended");
    QTest::addColumn<At>("recorded");
    for (const QByteArray& zone : ClinicZones::names()) {
      const auto row = [&zone](const char* name) -> QTestData& { return QTest::addRow("%s: %s", zone.constData(), name); };
      row("started") << zone << At::awayFromUtcDay << At::utcMidnight << At::awayFromUtcDay << At::awayFromUtcDay;
      row("scheduled for a time") << zone << At::none << At::awayFromUtcDay << At::none << At::none;
      row("scheduled for the day alone, as stored") << zone << At::none << At::utcMidnight << At::none << At::none;
      row("scheduled after another on the day alone") << zone << At::none << At::utcMidnightAndSeconds << At::none << At::none;
      row("scheduled for the day alone, as sent") << zone << At::none << At::dateAlone << At::none << At::none;
      row("ended") << zone << At::none << At::none << At::awayFromUtcDay << At::awayFromUtcDay;
      row("under way, only its record") << zone << At::none << At::none << At::none << At::awayFromUtcDay;
    }
  }
  void oneSessionOneDay() {
    QFETCH(QByteArray, zone);
    QFETCH(At, started);
    QFETCH(At, scheduled);
    QFETCH(At, ended);
    QFETCH(At, recorded);
    const ClinicZones::Scope inZone(zone);
    // The premise: at these hours the UTC day is another.
    QVERIFY(ClinicZones::awayFromUtcDay(kDay).toUTC().date() != kDay);

    QCOMPARE(SessionDay::held(timeOf(started), timeOf(scheduled), timeOf(ended), timeOf(recorded)), std::optional(kDay));

    // The calendar's cell and the session details dialog, by the scheduled time.
    if (scheduled != At::none) {
      const auto session = PatientCalendarNewSession::fromJson({{"scheduledAt", textOf(scheduled)->toStdString()}});
      QCOMPARE(session.scheduledDate(), kDay);
    }

    // The session logs (which know a session's completion and its record) and the workbook.
    if (started == At::none && scheduled == At::none) {
      const auto log = sessionLogDatum(QStringLiteral("Ben Ortiz"), QStringLiteral("PT-1002"), *textOf(recorded),
                                       QStringLiteral("COMPLETED"), 2.0, 20, true, textOf(ended));
      SessionLogTableModel model;
      model.setSessions({log, log});
      model.toggleExpanded(QStringLiteral("Ben Ortiz"));
      QCOMPARE(model.index(1, SessionLogTableModel::patientName).data().toString(), QStringLiteral("Date: 17-12-2026"));
      const QStringList cells = SessionsWorkbook::rowOf(log);
      const QString written = ended != At::none ? cells.at(3) : cells.at(8);
      QCOMPARE(written.left(10), QStringLiteral("2026-12-17"));
      // The same instant as received, read back from what was written.
      QCOMPARE(WireTime::parse(written), ended != At::none ? *timeOf(ended) : *timeOf(recorded));
    }

    // The timeline's header.
    const SessionTimelineState timeline({}, SessionDay::held(timeOf(started), timeOf(scheduled), timeOf(ended)),
                                        std::nullopt, std::nullopt, std::nullopt);
    if (started != At::none || scheduled != At::none || ended != At::none) {
      QCOMPARE(timeline.subtitle(QDate(2030, 1, 1)), QStringLiteral("17 Dec 2026"));
    }
  }

  // Where the clinic keeps UTC the workbook writes its times as it always has.
  void theWorkbookInUtc() {
    const ClinicZones::Scope inZone("UTC");
    QCOMPARE(SessionDay::clinicIso(WireTime::parse(QStringLiteral("2026-12-16T22:02:00.5Z"))),
             QStringLiteral("2026-12-16T22:02:00.500Z"));
    QCOMPARE(SessionDay::clinicIso(WireTime::parse(QStringLiteral("2026-12-16T22:02:00"))),
             QStringLiteral("2026-12-16T22:02:00.000"));
  }

  // Half-hour zones and microseconds keep their place.
  void theWorkbookWritesTheOffset() {
    const ClinicZones::Scope inZone("Asia/Kolkata");
    QCOMPARE(SessionDay::clinicIso(WireTime::parse(QStringLiteral("2026-12-16T22:02:00.000250Z"))),
             QStringLiteral("2026-12-17T03:32:00.000250+05:30"));
    const ClinicZones::Scope behind("America/St_Johns");
    QCOMPARE(SessionDay::clinicIso(WireTime::parse(QStringLiteral("2026-12-16T02:02:00Z"))),
             QStringLiteral("2026-12-15T22:32:00.000-03:30"));
  }
};

QTEST_GUILESS_MAIN(TestSessionDay)

#include "tst_session_day.moc"
