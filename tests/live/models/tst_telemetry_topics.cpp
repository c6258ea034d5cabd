/*
 * Checks that the hand-written topic parser accepts the same topics as a regular expression and
 * takes the same doctor and patient ids out of them. A table of named topics fixes the expected
 * answer for each, and both the parser and the expression are held to it. A second test builds
 * topics from every combination of a few chosen pieces and compares the two directly, with no
 * expected values of its own. The expression is therefore the reference for both tests, and
 * changing it changes what the parser has to do.
 */
#include <QRegularExpression>
#include <QtTest>

#include "live/models/telemetry_topics.h"

using TelemetryTopics::Stream;

// QtTest needs the metatype to carry a Stream in a data column and fetch it back.
Q_DECLARE_METATYPE(Stream)

namespace {
// What the router matched topics with before they were read by hand: the parser must agree with it.
const QRegularExpression kFormerMatch(
    QStringLiteral("^doctor/([^/]+)/patient/([^/]+)/(presence|headband|session|eeg|event)$"));
}  // namespace

class TestTelemetryTopics : public QObject {
  Q_OBJECT

 private slots:
  void parsesPatientStreams_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("doctorId");
    QTest::addColumn<QString>("patientId");
    QTest::addColumn<Stream>("stream");
    // The ids are decoded from UTF-8, so the row with ids beyond Latin compares as real characters
    // and not as single bytes.
    const auto yes = [](const char* name, const QString& topic, const char* doctor, const char* patient,
                        Stream stream) {
      QTest::newRow(name) << topic << true << QString::fromUtf8(doctor) << QString::fromUtf8(patient) << stream;
    };
    const auto no = [](const char* name, const QString& topic) {
      // The ids and the stream are only fillers here, because the test returns before it looks at
      // them when no match is expected.
      QTest::newRow(name) << topic << false << QString() << QString() << Stream::session;
    };
    yes("session", "doctor/d1/patient/p1/session", "d1", "p1", Stream::session);
    yes("presence", "doctor/d1/patient/p1/presence", "d1", "p1", Stream::presence);
    yes("headband", "doctor/d1/patient/p1/headband", "d1", "p1", Stream::headband);
    yes("eeg", "doctor/d1/patient/p1/eeg", "d1", "p1", Stream::eeg);
    yes("event", "doctor/d1/patient/p1/event", "d1", "p1", Stream::event);
    yes("long ids", "doctor/42/patient/PT-5006-7/session", "42", "PT-5006-7", Stream::session);
    yes("ids with wildcards and blanks", "doctor/+/patient/# x/eeg", "+", "# x", Stream::eeg);
    yes("ids beyond Latin", QStringLiteral("doctor/d\u00e9/patient/\u60a3\u8005/event"), "d\u00e9", "\u60a3\u8005",
        Stream::event);
    // In the expression, $ also matches just before one final line feed, so this topic passes. Two
    // line feeds, or a carriage return before the line feed, leave a character that $ does not
    // skip, and those rows expect a refusal.
    yes("one trailing line feed", "doctor/d1/patient/p1/session\n", "d1", "p1", Stream::session);
    // An id is any run of characters other than a slash, so a line feed counts as part of it.
    yes("line feed inside an id", "doctor/d1/patient/p\n1/session", "d1", "p\n1", Stream::session);
    yes("a level named like the prefix", "doctor/doctor/patient/patient/presence", "doctor", "patient",
        Stream::presence);
    no("empty", "");
    no("prefix only", "doctor/");
    no("command level", "doctor/d1/patient/p1/command");
    no("capital stream", "doctor/d1/patient/p1/Session");
    no("stream cut short", "doctor/d1/patient/p1/sessio");
    no("stream too long", "doctor/d1/patient/p1/sessions");
    no("no stream", "doctor/d1/patient/p1/");
    no("no stream level", "doctor/d1/patient/p1");
    no("extra level", "doctor/d1/patient/p1/session/x");
    no("empty patient id", "doctor/d1/patient//session");
    no("empty doctor id", "doctor//patient/p1/session");
    no("other prefix", "clinic/d1/patient/p1/session");
    no("capital prefix", "Doctor/d1/patient/p1/session");
    no("leading slash", "/doctor/d1/patient/p1/session");
    no("no patient level", "doctor/d1/p1/session");
    no("patients level", "doctor/d1/patients/p1/session");
    no("two trailing line feeds", "doctor/d1/patient/p1/session\n\n");
    no("trailing carriage return", "doctor/d1/patient/p1/session\r\n");
    no("trailing blank", "doctor/d1/patient/p1/session ");
    no("leading blank", " doctor/d1/patient/p1/session");
    no("wildcard filter", "doctor/d1/patient/p1/+");
  }
  void parsesPatientStreams() {
    QFETCH(QString, topic);
    QFETCH(bool, matches);
    QFETCH(QString, doctorId);
    QFETCH(QString, patientId);
    QFETCH(Stream, stream);
    const std::optional<TelemetryTopics::PatientStreamTopic> parsed = TelemetryTopics::parsePatientStream(topic);
    const QRegularExpressionMatch former = kFormerMatch.match(topic);
    // The table is checked against the expression first, so a wrong expectation in a row shows up
    // here and is not blamed on the parser.
    QCOMPARE(former.hasMatch(), matches);
    QCOMPARE(parsed.has_value(), matches);
    // Without a match the optional is empty, and the reads below would be undefined.
    if (!matches) return;
    QCOMPARE(parsed->doctorId.toString(), doctorId);
    QCOMPARE(parsed->patientId.toString(), patientId);
    QCOMPARE(parsed->stream, stream);
    QCOMPARE(parsed->doctorId.toString(), former.captured(1));
    QCOMPARE(parsed->patientId.toString(), former.captured(2));
  }

  // Every topic made of the pieces that matter, against the former match.
  void agreesWithTheFormerMatchOnEveryCombination() {
    const QStringList firsts{"doctor", "Doctor", "", "doctor/x"};
    // "a/b" brings in an extra level and must break the match, while the lone line feed is a valid
    // id.
    const QStringList ids{"d1", "", "a/b", "\n"};
    const QStringList middles{"patient", "patients", ""};
    const QStringList levels{"session", "eeg", "event", "presence", "headband", "command", "", "eeg/x", "eeg\n",
                             "eeg\n\n", "+"};
    int checked = 0;
    for (const QString& first : firsts) {
      for (const QString& doctor : ids) {
        for (const QString& middle : middles) {
          for (const QString& patient : ids) {
            for (const QString& level : levels) {
              const QString topic = first + u'/' + doctor + u'/' + middle + u'/' + patient + u'/' + level;
              const auto parsed = TelemetryTopics::parsePatientStream(topic);
              const QRegularExpressionMatch former = kFormerMatch.match(topic);
              // The failure message is the topic itself, as the loops have no row name to show.
              QVERIFY2(parsed.has_value() == former.hasMatch(), qPrintable(topic));
              if (parsed) {
                QCOMPARE(parsed->doctorId.toString(), former.captured(1));
                QCOMPARE(parsed->patientId.toString(), former.captured(2));
              }
              ++checked;
            }
          }
        }
      }
    }
    // The lists give 4 x 4 x 3 x 4 x 11 = 2112 topics. The floor catches a list cut down so far
    // that the comparison proves little.
    QVERIFY(checked > 1000);
  }
};

QTEST_GUILESS_MAIN(TestTelemetryTopics)
#include "tst_telemetry_topics.moc"
