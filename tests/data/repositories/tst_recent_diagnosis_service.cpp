/*
 * Checks how RecentDiagnosisService keeps a list of picked diagnoses for each type: newest first,
 * a picked code only once, and no more than 20 after a pick. Each test works on its own store file
 * in a temporary directory. Tests plant raw JSON through box(), including forms the service would
 * not write, and then read it through getRecent or hasEnough; picks go the other way, through
 * saveRecent into the same box. The type, such as "icd_10", is the key in the box.
 */
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/services/key_value_store.h"
#include "data/repositories/recent_diagnosis_service.h"

using nlohmann::json;

// Lets QTest carry json as a column type, which enoughFromTen_data needs.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// An empty description becomes "name of " plus the code, so item("A") is described as "name of A".
// Without an id the field stays empty and is stored as null.
DiagnosisSearchItem item(const QString& code, const QString& description = {},
                         std::optional<QString> id = std::nullopt) {
  return DiagnosisSearchItem{description.isEmpty() ? QStringLiteral("name of ") + code : description, code,
                             std::move(id)};
}

// Keeps the order, so comparing the result checks positions as well as membership.
QStringList codes(const QList<DiagnosisSearchItem>& items) {
  QStringList out;
  for (const DiagnosisSearchItem& entry : items) out.append(entry.code);
  return out;
}

// Numbers the codes from 0: storedList(3, "X") holds X0, X1 and X2, with X0 in the newest place.
json storedList(int count, const QString& prefix = QStringLiteral("F")) {
  json list = json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back(json{{"description", "d"}, {"code", (prefix + QString::number(i)).toStdString()}, {"id", nullptr}});
  }
  return list;
}

}  // namespace

class TestRecentDiagnosisService : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<KeyValueStore> _store;
  std::unique_ptr<RecentDiagnosisService> _service;

  QString storePath() const { return _dir->filePath(QStringLiteral("store.sqlite3")); }
  // Opens the box anew on each call, so it also works after the store was closed and reopened. The
  // name has to be the one the service uses, or planted lists would not be found.
  Box& box() { return *_store->openBox(QStringLiteral("recent_diagnosis")); }
  void pick(const QString& type, const DiagnosisSearchItem& entry) {
    // Waits for the save to finish, so a read right after it sees the pick.
    QCoro::waitFor(_service->saveRecent(type, entry));
  }

 private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _store = std::make_unique<KeyValueStore>();
    QVERIFY(_store->open(storePath()));
    _service = std::make_unique<RecentDiagnosisService>(*_store);
  }
  // The order matters: the service works on the store, and the store's file lies in the directory.
  void cleanup() {
    _service.reset();
    _store.reset();
    _dir.reset();
  }

  void readingSkipsWhatIsNotAPick() {
    // Of these eight entries three are read. The number, string, null and nested list are not
    // objects, and code 47 is not a string. An object that merely lacks a key is kept, with an
    // empty text in its place.
    QVERIFY(box().put(QStringLiteral("icd_10"),
                      json::array({json{{"description", "Migraine"}, {"code", "G43"}, {"id", "m1"}}, 5, "G44",
                                   nullptr, json::array({"G45"}), json{{"code", "G46"}},
                                   json{{"description", "wrong kind"}, {"code", 47}},
                                   json{{"description", "No code"}}})));
    const QList<DiagnosisSearchItem> items = _service->getRecent(QStringLiteral("icd_10"));
    QCOMPARE(codes(items), (QStringList{QStringLiteral("G43"), QStringLiteral("G46"), QString()}));
    QCOMPARE(items.at(0).description, QStringLiteral("Migraine"));
    QCOMPARE(items.at(0).id, std::optional<QString>(QStringLiteral("m1")));
    QCOMPARE(items.at(1).description, QString());
    QVERIFY(!items.at(1).id.has_value());
    QCOMPARE(items.at(2).description, QStringLiteral("No code"));

    // A stored value that is not a list reads as empty, the same as a type that was never stored.
    QVERIFY(box().put(QStringLiteral("icd_11"), json{{"code", "not a list"}}));
    QVERIFY(_service->getRecent(QStringLiteral("icd_11")).isEmpty());
    QVERIFY(_service->getRecent(QStringLiteral("never_stored")).isEmpty());
  }

  void pickGoesFirstOncePerCode_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("new code on an empty list") << QStringList{} << QStringLiteral("A") << QStringList{"A"};
    QTest::newRow("new code goes first") << QStringList{"A", "B"} << QStringLiteral("C")
                                         << QStringList{"C", "A", "B"};
    QTest::newRow("third moves to the front") << QStringList{"A", "B", "C", "D"} << QStringLiteral("C")
                                              << QStringList{"C", "A", "B", "D"};
    QTest::newRow("first stays first") << QStringList{"A", "B"} << QStringLiteral("A") << QStringList{"A", "B"};
    // Both copies of B go, but the two copies of A stay: a pick removes duplicates of its own code
    // only.
    QTest::newRow("every older copy of the code goes") << QStringList{"A", "B", "A", "C", "B"}
                                                       << QStringLiteral("B") << QStringList{"B", "A", "A", "C"};
    QTest::newRow("codes differing in case are different") << QStringList{"a1"} << QStringLiteral("A1")
                                                           << QStringList{"A1", "a1"};
  }
  void pickGoesFirstOncePerCode() {
    QFETCH(QStringList, before);
    QFETCH(QString, picked);
    QFETCH(QStringList, after);
    json stored = json::array();
    // Old entries get the description "old" and no id, so the checks below can tell the pick from
    // the copy it replaces.
    for (const QString& code : before) stored.push_back(json{{"description", "old"}, {"code", code.toStdString()}});
    QVERIFY(box().put(QStringLiteral("icd_10"), stored));

    pick(QStringLiteral("icd_10"), item(picked, QStringLiteral("new"), QStringLiteral("id-new")));
    const QList<DiagnosisSearchItem> items = _service->getRecent(QStringLiteral("icd_10"));
    QCOMPARE(codes(items), after);
    // The pick replaces the stored copy, description and id included.
    QCOMPARE(items.first().description, QStringLiteral("new"));
    QCOMPARE(items.first().id, std::optional<QString>(QStringLiteral("id-new")));
  }

  void twentyFirstPickDropsTheOldest() {
    // A second type is filled first, to show that the cap on icd_10 neither counts nor cuts the
    // picks of icd_11.
    QVERIFY(box().put(QStringLiteral("icd_11"), storedList(3, QStringLiteral("X"))));
    // Picks C1 to C21 one by one. With room for 20, C21 is first, C2 last, and C1 has dropped out.
    for (int i = 1; i <= 21; ++i) pick(QStringLiteral("icd_10"), item(QStringLiteral("C%1").arg(i)));
    const QStringList stored = codes(_service->getRecent(QStringLiteral("icd_10")));
    QCOMPARE(stored.size(), RecentDiagnosisService::kMaxRecent);
    QCOMPARE(stored.first(), QStringLiteral("C21"));
    QCOMPARE(stored.last(), QStringLiteral("C2"));
    QVERIFY(!stored.contains(QStringLiteral("C1")));
    QCOMPARE(codes(_service->getRecent(QStringLiteral("icd_11"))),
             (QStringList{QStringLiteral("X0"), QStringLiteral("X1"), QStringLiteral("X2")}));
  }

  // A list longer than the cap (written by hand or by an older build) is cut
  // at the next pick.
  void overlongStoredListIsCutAtTheNextPick() {
    // The stored list is F0 to F29. After the pick, NEW and the first 19 old entries remain, so
    // F18 is the last.
    QVERIFY(box().put(QStringLiteral("icd_10"), storedList(30)));
    pick(QStringLiteral("icd_10"), item(QStringLiteral("NEW")));
    const QStringList stored = codes(_service->getRecent(QStringLiteral("icd_10")));
    QCOMPARE(stored.size(), 20);
    QCOMPARE(stored.first(), QStringLiteral("NEW"));
    QCOMPARE(stored.last(), QStringLiteral("F18"));
  }

  // Exactly the three keys, and the picks survive a restart.
  void storedFormSurvivesReopen() {
    pick(QStringLiteral("icd_10"), item(QStringLiteral("G43"), QStringLiteral("Migraine"), QStringLiteral("m1")));
    pick(QStringLiteral("icd_10"), item(QStringLiteral("F32"), QStringLiteral("Depression")));
    // The service goes before the store is closed, and the same path is opened again, so what is
    // read next comes from the file.
    _service.reset();
    _store->close();
    QVERIFY(_store->open(storePath()));
    // Comparing dumps checks the stored form itself: a missing id must be written as null, not
    // left out. nlohmann::json sorts object keys, so the order in which they were set does not
    // matter.
    QCOMPARE(box().get(QStringLiteral("icd_10"))->dump(),
             json::array({json{{"code", "F32"}, {"description", "Depression"}, {"id", nullptr}},
                          json{{"code", "G43"}, {"description", "Migraine"}, {"id", "m1"}}})
                 .dump());
    RecentDiagnosisService reopened(*_store);
    QCOMPARE(codes(reopened.getRecent(QStringLiteral("icd_10"))),
             (QStringList{QStringLiteral("F32"), QStringLiteral("G43")}));
  }

  // Started one after the other without waiting, each pick sees the one before.
  void picksStartedBackToBackAreAllKept() {
    // The lists should go from A to B, A and then to A, B. If the saves all started from the same
    // empty list, the last write would win and only one pick would be left.
    auto first = _service->saveRecent(QStringLiteral("icd_10"), item(QStringLiteral("A")));
    auto second = _service->saveRecent(QStringLiteral("icd_10"), item(QStringLiteral("B")));
    auto third = _service->saveRecent(QStringLiteral("icd_10"), item(QStringLiteral("A")));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(third));
    QCOMPARE(codes(_service->getRecent(QStringLiteral("icd_10"))),
             (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  }

  void enoughFromTen_data() {
    QTest::addColumn<json>("stored");
    QTest::addColumn<bool>("enough");
    // A null value marks the row where nothing is put into the box at all.
    QTest::newRow("nothing stored") << json() << false;
    QTest::newRow("9") << storedList(9) << false;
    QTest::newRow("10") << storedList(10) << true;
    QTest::newRow("20") << storedList(20) << true;
    // Eleven entries, but only nine are picks. The result must be false, so hasEnough has to count
    // readable picks and not the length of the stored array.
    json nineAndJunk = storedList(9);
    nineAndJunk.push_back(5);
    nineAndJunk.push_back("F99");
    QTest::newRow("9 picks and 2 non-objects") << nineAndJunk << false;
  }
  void enoughFromTen() {
    QFETCH(json, stored);
    QFETCH(bool, enough);
    if (!stored.is_null()) QVERIFY(box().put(QStringLiteral("icd_10"), stored));
    QCOMPARE(_service->hasEnough(QStringLiteral("icd_10")), enough);
    // Nothing is stored under icd_11, so a full icd_10 list must not count for it.
    QVERIFY(!_service->hasEnough(QStringLiteral("icd_11")));
  }
};

QTEST_GUILESS_MAIN(TestRecentDiagnosisService)

#include "tst_recent_diagnosis_service.moc"
