// The diagnosis form wired to the patient hub as its owners wire it, against the stand-in backend.
#include <QFloat16>  // QCOMPARE on json values needs it complete
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/utils/design_scale.h"
#include "features/patients/widgets/diagnosis_form_widget.h"
#include "kit/widgets/new_app_button.h"
#include "support/timer_sentinel.h"
#include "support/patient_hub_fixture.h"

using nlohmann::json;

namespace {
// The answers given to the form so far, counted as they reach it.
QCoro::Task<QList<DiagnosisSearchItem>> countedSearch(PatientController& hub, QString query, QString type,
                                                      int* answered) {
  // The strings are taken by value because the coroutine outlives the call that started it, while
  // the hub and the counter are borrowed and must live until the answer is in. A search that
  // throws is not counted.
  QList<DiagnosisSearchItem> items = co_await hub.searchDiagnosis(query, type);
  // Counting comes before the items are returned, so by the time the form can react to an answer,
  // that answer is already in the count.
  ++*answered;
  co_return items;
}

// Notes, each time a widget comes on screen, how many answers had arrived by then.
class ShownAfter final : public QObject {
 public:
  // The counter is kept as a pointer and read at each show event, not when the watcher is made. It
  // must outlive the watcher.
  ShownAfter(QWidget* widget, const int* answered) : _answered(answered) { widget->installEventFilter(this); }
  // One number per show event, in order. A 0 means that the widget appeared while no answer had
  // arrived yet.
  QList<int> answersAtShow;

 protected:
  // Returning false lets the event go on to the widget, so watching does not change what the form
  // does.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) answersAtShow << *_answered;
    return false;
  }

 private:
  const int* _answered;
};
}  // namespace

// Each test works on a hub made fresh in init() and a form built by the first call of form(). The
// form's callbacks lead into the hub and leave their traces in _reports, _picked and _answers,
// which the tests read. Helpers reach the form through form() too, so a test that wants stored
// data must pass it before it uses any of them.
class TestDiagnosisFormWidget : public QObject {
  Q_OBJECT
 private:
  // Declared before the form so that it is also destroyed after it: the form's callbacks hold a
  // reference to the hub inside.
  std::unique_ptr<PatientHub> _h;
  std::unique_ptr<DiagnosisFormWidget> _form;
  // Every change the form reports, oldest first. Each entry is the form's data at that moment, so
  // last() is its latest reported state.
  QList<DiagnosisFormData> _reports;
  QList<QString> _picked;
  // Raised by countedSearch and read through a pointer by ShownAfter. Suggestion lists are not
  // counted.
  int _answers = 0;

  StandInBackend& backend() { return _h->backend(); }

  // The initial data counts only on the call that builds the form; later calls return the existing
  // form and ignore their argument.
  DiagnosisFormWidget& form(std::optional<DiagnosisFormData> initial = std::nullopt) {
    if (!_form) {
      auto& hub = _h->hub();
      DiagnosisFormWidget::Params params;
      params.initialData = std::move(initial);
      params.onChanged = [this](const DiagnosisFormData& data) { _reports << data; };
      params.onSearch = [this, &hub](QString query, QString type) {
        return countedSearch(hub, std::move(query), std::move(type), &_answers);
      };
      params.onLoadSuggestions = [&hub](QString type) { return hub.getInitialDiagnoses(type); };
      // The pick is noted as classification, space and code, for example "ICD 10 F32.1", and is
      // then handed to the hub as a recent diagnosis.
      params.onDiagnosisPicked = [this, &hub](const QString& type, const DiagnosisSearchItem& item) {
        _picked << type + QLatin1Char(' ') + item.code;
        hub.saveRecentDiagnosis(type, item);
      };
      _form = std::make_unique<DiagnosisFormWidget>(std::move(params));
      _form->resize(900, 900);
      _form->show();
      _form->activateWindow();
      // Keyboard focus needs an active window. A failure here only warns, so a focus check that
      // fails later can be traced back to this message.
      if (!QTest::qWaitForWindowActive(_form.get())) qWarning("form window not active");
    }
    return *_form;
  }
  QRadioButton* radio(const QString& name) { return form().findChild<QRadioButton*>(name); }
  // Counts the requests that reached the backend, not the keys typed or the searches still waiting
  // for their pause to end.
  int searches() const { return _h->backend().requestsTo("GET", QStringLiteral("/api/v3/diagnosis/search")).size(); }

  // Waits for rows because they arrive asynchronously. A failed check returns from this helper
  // alone, and the calling test goes on.
  static void pickFirst(DiagnosisSearchField* field) {
    QTRY_VERIFY(field->list()->isVisible() && field->list()->count() > 0);
    QListWidget* list = field->list();
    // The click goes to the viewport because visualItemRect() gives its rectangle in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  }
  void pickPrimary(const QString& text) {
    // The classification must come first, as the search input is read-only until one is chosen.
    QTest::mouseClick(radio(QStringLiteral("diagnosis_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* field = form().primarySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), text);
    pickFirst(field);
    QTRY_VERIFY(form().hasPrimary());
  }
  // Ends right after the click on the row, without a wait. The callers read _reports.last() at
  // once, so the form has to report the pick within that click.
  void addComorbidity(const QString& text) {
    QTest::mouseClick(form().findChild<QAbstractButton*>(QStringLiteral("add_comorbidity")), Qt::LeftButton);
    QTest::mouseClick(radio(QStringLiteral("comorbidity_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* field = form().comorbiditySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), text);
    pickFirst(field);
  }

 private slots:
  void init() {
    // The scale is set before a form exists, so that the form is built at a known size.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    // Both waits are static and hold for the whole run. They are short so that the tests need not
    // sit through the usual pauses.
    DiagnosisSearchField::kSearchDebounceMs = 10;
    DiagnosisSearchField::kHideDelayMs = 20;
    _h = std::make_unique<PatientHub>();
    // The same test object runs all the tests, so what an earlier one recorded has to be cleared.
    _reports.clear();
    _picked.clear();
    _answers = 0;
  }
  void cleanup() {
    // The form goes first, since its callbacks refer to the hub that is destroyed next.
    _form.reset();
    _h.reset();
  }

  void nothingAcceptsTypingBeforeAClassification() {
    DiagnosisSearchField* field = form().primarySearch();
    QVERIFY(field->input()->isReadOnly());
    QCOMPARE(field->input()->placeholderText(), QStringLiteral("First Select Diagnostic Classification Code"));
    QVERIFY(form().findChild<QPlainTextEdit*>(QStringLiteral("spotlight_diagnosis_remarks"))->isReadOnly());
    field->input()->setFocus();
    // Focus alone does not open the panel as long as no classification is chosen.
    QVERIFY(!field->isPanelShown());
    QTest::mouseClick(radio(QStringLiteral("diagnosis_icd_11")), Qt::LeftButton);
    QCOMPARE(field->input()->placeholderText(), QStringLiteral("Search disorder by name or code (6A00-7B2Z)"));
    // One click gives exactly one report; a second one would mean that the choice was announced
    // twice.
    QCOMPARE(_reports.size(), 1);
    QCOMPARE(_reports.last().icdType, std::optional<QString>(QStringLiteral("ICD 11")));
  }

  // Two searches whose answers come back in the opposite order: only the second shows.
  void onlyTheNewestAnswerIsShown() {
    // The first search ("F3") answers once the test releases it, the second ("F32") at once.
    backend().route("GET", "/api/v3/diagnosis/search", [](const StandInBackend::Request& r) {
      const bool first = r.query.queryItemValue(QStringLiteral("search")) == QLatin1String("F3");
      StandInBackend::Answer a = StandInBackend::ok(
          first ? json::array({{{"_id", "dx-f321"}, {"code", "F32.1"}, {"type", "icd_10"}, {"name", "Moderate depressive episode"}}})
                : json::array({{{"_id", "dx-f200"}, {"code", "F20.0"}, {"type", "icd_10"}, {"name", "Paranoid schizophrenia"}}}));
      // Only the answer to "F3" is held, so the later search is sure to overtake it.
      a.held = first;
      return a;
    });
    QTest::mouseClick(radio(QStringLiteral("diagnosis_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* field = form().primarySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), QStringLiteral("F3"));
    // The first request must be out before the "2" is typed. Otherwise both texts could fall into
    // one pause and a single search would go out.
    QTRY_COMPARE(searches(), 1);
    QTest::keyClicks(field->input(), QStringLiteral("2"));
    QTRY_COMPARE(searches(), 2);
    QTRY_COMPARE(field->list()->count(), 1);
    // The row for "F32" carries the code F20.0 on purpose: with F32.1 as the answer to "F3", the
    // text alone tells which answer is on screen.
    QCOMPARE(field->list()->item(0)->text(), QStringLiteral("F20.0 | Paranoid schizophrenia"));
    // The overtaken answer arrives later and is dropped.
    const qsizetype handled = _h->api->handled().size();
    QCOMPARE(backend().release("GET", QStringLiteral("/api/v3/diagnosis/search")), 1);
    // Waiting until the client has handled the released answer gives the checks below their
    // meaning; earlier, the list would be unchanged in either case.
    QTRY_COMPARE(_h->api->handled().size(), handled + 1);
    QCOMPARE(field->list()->count(), 1);
    QCOMPARE(field->list()->item(0)->text(), QStringLiteral("F20.0 | Paranoid schizophrenia"));
  }

  void spacesAreNoSearchAndEmptyAnswersSayNoResults() {
    QTest::mouseClick(radio(QStringLiteral("diagnosis_icd_10")), Qt::LeftButton);
    DiagnosisSearchField* field = form().primarySearch();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), QStringLiteral("   "));
    // Past the search's wait: nothing went out.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(DiagnosisSearchField::kSearchDebounceMs)));
    // Checked at both ends: the client sent no search and the backend received none.
    QCOMPARE(_h->api->sent().filter(QStringLiteral("/diagnosis/search")).size(), 0);
    QCOMPARE(searches(), 0);
    // The suggestion side shows: the popular list of the classification.
    QTRY_VERIFY(field->list()->isVisible() && field->list()->count() > 0);
    // "No results found" is the answer's to give: not while the pause before the
    // search runs, nor while the search is on its way.
    backend().slowDown("GET", QStringLiteral("/api/v3/diagnosis/search"), 150);
    // Installed before the typing so that no show event is missed. No search has gone out up to
    // here, so _answers is still 0.
    ShownAfter noResults(field->emptyLabel(), &_answers);
    QTest::keyClicks(field->input(), QStringLiteral("zzz"));
    QVERIFY(!field->emptyLabel()->isVisible());
    QTRY_VERIFY(field->emptyLabel()->isVisible());
    // At least one and not exactly one: if the keys come slower than the short pause, more than
    // one search goes out.
    QVERIFY(_answers >= 1);
    QVERIFY2(!noResults.answersAtShow.contains(0), "\"No results found\" showed before any answer");
    QCOMPARE(field->emptyLabel()->text(), QStringLiteral("No results found"));
    // The typed text without a pick shows the field's own message.
    QCOMPARE(form().findChild<QLabel*>(QStringLiteral("spotlight_diagnosis_search_error"))->text(),
             QStringLiteral("Diagnosis is required"));
  }

  void primaryAndComorbidities() {
    pickPrimary(QStringLiteral("F32"));
    QCOMPARE(_picked, QStringList({"ICD 10 F32.1"}));
    DiagnosisFormData data = _reports.last();
    QVERIFY(data.hasValidPrimary());
    QCOMPARE(data.diagnosisId, std::optional<QString>(QStringLiteral("dx-f321")));
    // isHidden() tells that the chooser itself was hidden, which a merely invisible parent would
    // not cause.
    QVERIFY(form().findChild<QWidget*>(QStringLiteral("spotlight_diagnosis_classification"))->isHidden());

    addComorbidity(QStringLiteral("F41"));
    QCOMPARE(_reports.last().comorbidities.size(), 1);
    QCOMPARE(_reports.last().comorbidities[0].code, QStringLiteral("F41.1"));
    QCOMPARE(_reports.last().comorbidities[0].id, std::optional<QString>(QStringLiteral("dx-f411")));
    // The payload carries the comorbidity's id, not its code F41.1.
    QCOMPARE(_reports.last().toPayload()["comorbidities"], json::array({"dx-f411"}));

    // Edit on the primary keeps the comorbidities; typing into the empty search and clearing it drops them.
    QTest::mouseClick(form().findChild<NewAppButton*>(QStringLiteral("primary_diagnosis_edit")), Qt::LeftButton);
    QVERIFY(!_reports.last().hasValidPrimary());
    QCOMPARE(_reports.last().comorbidities.size(), 1);
    QLineEdit* input = form().primarySearch()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("F"));
    QTest::keyClick(input, Qt::Key_Backspace);
    QCOMPARE(_reports.last().comorbidities.size(), 0);

    // Delete removes the primary and every comorbidity.
    pickFirst(form().primarySearch());
    // The first row of the list is taken whatever it is; this part needs just some primary to
    // delete.
    QTRY_VERIFY(form().hasPrimary());
    addComorbidity(QStringLiteral("F20"));
    QCOMPARE(_reports.last().comorbidities.size(), 1);
    QTest::mouseClick(form().findChild<NewAppButton*>(QStringLiteral("primary_diagnosis_delete")), Qt::LeftButton);
    QVERIFY(!_reports.last().hasValidPrimary());
    QVERIFY(_reports.last().comorbidities.isEmpty());
    QCOMPARE(_reports.last().toPayload()["diagnosis"], nullptr);
  }

  void startsFromTheStoredDiagnosisAndReportsNothing() {
    DiagnosisFormData initial;
    initial.icdType = QStringLiteral("ICD 11");
    initial.diagnosisName = QStringLiteral("Single episode depressive disorder with a very long name that must not clip");
    initial.code = QStringLiteral("6A70");
    initial.diagnosisId = QStringLiteral("dx-6a70");
    initial.comorbidities << DiagnosisEntry{QStringLiteral("ICD 10"), QStringLiteral("Generalized anxiety disorder"),
                                            QStringLiteral("F41.1"), QStringLiteral("dx-f411")};
    initial.remarks = QStringLiteral("since 2023");
    form(initial);
    QVERIFY(form().findChild<QWidget*>(QStringLiteral("primary_diagnosis_card"))->isVisible());
    QVERIFY(form().findChild<QWidget*>(QStringLiteral("comorbidity_card_0"))->isVisible());
    // Filling in stored data is no change by the user, so building the form must not call
    // onChanged.
    QVERIFY(_reports.isEmpty());
    // Edit on a comorbidity, then the close button: it is gone.
    QTest::mouseClick(form().findChild<NewAppButton*>(QStringLiteral("comorbidity_edit_0")), Qt::LeftButton);
    QTest::mouseClick(form().findChild<QPushButton*>(QStringLiteral("comorbidity_editor_close")), Qt::LeftButton);
    QVERIFY(_reports.last().comorbidities.isEmpty());
    // A report carries the whole form, so the stored remarks are still in it after a comorbidity
    // was removed.
    QCOMPARE(_reports.last().remarks, QStringLiteral("since 2023"));
  }

  // Tab in the remarks goes on to another control, as everywhere else, and types nothing.
  void tabLeavesTheRemarks() {
    DiagnosisFormData initial;
    initial.icdType = QStringLiteral("ICD 10");
    initial.remarks = QStringLiteral("since 2023");
    auto* remarks = form(initial).findChild<QPlainTextEdit*>(QStringLiteral("spotlight_diagnosis_remarks"));
    // A stored classification is enough to open the remarks for typing, even without a diagnosis.
    QVERIFY(remarks && !remarks->isReadOnly());
    remarks->setFocus(Qt::MouseFocusReason);
    // With the cursor at the end, a Tab taken as text would be appended and would show up in the
    // comparison below.
    remarks->moveCursor(QTextCursor::End);
    QTRY_VERIFY(remarks->hasFocus());
    QTest::keyClick(remarks, Qt::Key_Tab);
    QVERIFY(!remarks->hasFocus());
    QCOMPARE(remarks->toPlainText(), QStringLiteral("since 2023"));
  }
};

QTEST_MAIN(TestDiagnosisFormWidget)
#include "tst_diagnosis_form_widget.moc"
