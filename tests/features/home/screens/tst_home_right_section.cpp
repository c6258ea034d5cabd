// The home page's right-hand column as start-up wires it, against the
// stand-in: the overview figures and badges, the pager's index copy, and the
// two clinical documents read, shown and downloaded.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QScopeGuard>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "core/utils/responsive.h"
#include "data/models/patient_detail_model.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/screens/home_right_section.h"
#include "features/home/screens/left_section.h"
#include "features/home/widgets/overview_stats.h"
#include "features/home/widgets/resource_pdf_dialog.h"
#include "features/spotlight_walkthrough/widgets/guide_snack.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/snack_host.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/home_actions.h"
#include "state/home/home_controller.h"
#include "state/home/home_right_section_controller.h"
#include "state/resources/pdf_viewer_controller.h"
#include "support/backend_routes.h"
#include "support/demo_files.h"
#include "support/fake_analytics.h"
#include "support/stand_in_backend.h"
#include "support/timer_sentinel.h"

class TestHomeRightSection : public QObject {
  Q_OBJECT
 private:
  // One folder serves the whole run, not one test: the store file is reopened by every init(), and
  // a saved download is still there for later tests. A test that waits for a file to appear
  // therefore needs a name no other test saves.
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  DemoData _doctor = DemoData::standard();
  std::unique_ptr<FakeAnalytics> _analytics;
  std::unique_ptr<DashboardScreen> _screen;

  HomeRightSection* section() { return _screen->findChild<HomeRightSection*>(); }
  HomeRightSectionController& indices() { return Registry::instance().get<HomeRightSectionController>(); }
  QString value(int card) {
    auto* tile = section()->findChild<QWidget*>(QStringLiteral("overview_stat_%1").arg(card));
    return tile ? tile->findChild<QLabel*>(QStringLiteral("overview_stat_value"))->text() : QStringLiteral("<none>");
  }
  // Joins the pill's text and direction, as in "20% up" or "60% down". An empty string means no
  // pill is shown, which is how a test expects the absence of a badge.
  QString badge(int card) {
    auto* tile = section()->findChild<QWidget*>(QStringLiteral("overview_stat_%1").arg(card));
    QWidget* pill = tile ? tile->findChild<QWidget*>(QStringLiteral("overview_badge")) : nullptr;
    if (pill == nullptr) return {};
    return pill->property("text").toString() + (pill->property("up").toBool() ? QStringLiteral(" up")
                                                                                : QStringLiteral(" down"));
  }
  // Puts the list straight into the home controller without a request. The records carry only
  // numbered ids, so a count of 3 gives id-0 to id-2 and a count of 0 empties the list.
  void setLivePatients(int count) {
    QList<PatientInformationData> cards;
    for (int i = 0; i < count; ++i) {
      PatientDetailModel::Data record;
      record.id = QStringLiteral("id-%1").arg(i);
      record.patientId = QStringLiteral("P-%1").arg(i);
      cards << PatientInformationData::fromData(record);
    }
    HomeController::to().setActivePatients(cards);
  }
  // Clicks the banner's button and looks for the dialog at once, so it must exist as soon as the
  // click returns, normally still loading. findChild gives the first match, so an earlier dialog
  // has to be destroyed before this is called again.
  ResourcePdfDialog* openBanner(const char* key) {
    auto* banner = section()->findChild<QWidget*>(QLatin1String(key));
    banner->findChild<QAbstractButton*>(QStringLiteral("protocol_banner_explore"))->click();
    return _screen->findChild<ResourcePdfDialog*>();
  }

 private slots:
  // The order matters: the store and an empty registry come first, then the server and its
  // addresses, then the controllers, and the screen last because it uses all of them.
  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    _doctor = DemoData::standard();
    installDoctorRoutes(*_backend, _doctor);
    // Only names starting with "tDCS" or "Burn" get a document, made on the spot with the name
    // written on its page. Any other name gets a 404, which the test of a missing document relies
    // on.
    _backend->route("GET", QStringLiteral("/docs/doctor-blogs/:name"), [](const StandInBackend::Request& r) {
      const QString name = r.params.value(QStringLiteral("name"));
      if (!name.startsWith(QStringLiteral("tDCS")) && !name.startsWith(QStringLiteral("Burn"))) {
        return StandInBackend::failure(404, "Document not found");
      }
      return StandInBackend::raw(200, DemoFiles::pdf(name, {QStringLiteral("Page of ") + name}), "application/pdf");
    });
    // The server's address is known only once it has started, so both variables are set here,
    // ahead of the controllers and the screen.
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    qputenv("OVRA_CLINICAL_DOCS_URL", (_backend->baseUrl() + QStringLiteral("/docs/")).toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    Startup::registerSingletons();
    doctorController().setToken(QStringLiteral("Doctor ") + _doctor.token);
    // Every folder the viewer can ask for lies inside the temporary folder, so a download never
    // touches the real user's files. Starting a program is only reported as successful; nothing is
    // launched.
    PdfViewerEnvironment environment;
    environment.userProfile = [this] { return _dir.filePath(QStringLiteral("profile")); };
    environment.platformDownloads = [this] { return _dir.filePath(QStringLiteral("downloads")); };
    environment.temporaryFolder = [this] { return _dir.filePath(QStringLiteral("tmp")); };
    environment.startDetached = [](const QString&, const QStringList&, QString*) { return true; };
    // Registered before the screen is built, so the dialogs and the tests share this one
    // controller and its download state.
    Registry::instance().put(std::make_unique<PdfViewerController>(environment));
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
    // Waits for the first figures to arrive. A reply still on its way could otherwise replace the
    // values a test sets by hand.
    QTRY_VERIFY(doctorController().stats().has_value() && !doctorController().isStatsLoading());
  }
  // The screen goes first, while the controllers it was built on are still registered. The static
  // hooks are cleared because they would outlive the test, and the server stops last.
  void cleanup() {
    _screen.reset();
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    _backend.reset();
    qunsetenv("OVRA_CLINICAL_DOCS_URL");
  }

  // The change is measured against the previous month and rounded to a whole percent: 4 against 10
  // is -60%, 4 against 3 is 33.3% and shows as 33%, and 201 against 200 is 0.5% and shows as 1%.
  // With 0 before there is nothing to divide by, and with no change the result is 0%; neither
  // shows a badge.
  void aBadgeShowsFromOnePercent_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("previous");
    QTest::addColumn<QString>("badge");
    QTest::newRow("nothing before") << 5 << 0 << QString();
    QTest::newRow("no change") << 10 << 10 << QString();
    QTest::newRow("a fall") << 4 << 10 << QStringLiteral("60% down");
    QTest::newRow("a rise, rounded") << 4 << 3 << QStringLiteral("33% up");
    QTest::newRow("a half rounds away from zero") << 201 << 200 << QStringLiteral("1% up");
  }
  void aBadgeShowsFromOnePercent() {
    QFETCH(int, current);
    QFETCH(int, previous);
    QFETCH(QString, badge);
    // Starts from the demo figures in the server's reply envelope and changes only the two session
    // counts behind card 0, so the other cards keep valid data.
    DoctorStat stat = DoctorStat::fromJson({{"statusCode", 200}, {"error", false}, {"message", "ok"},
                                            {"data", _doctor.stats}});
    stat.data.thisMonthCompletedSessions = current;
    stat.data.prevMonthCompletedSessions = previous;
    doctorController().setStats(stat);
    // The fetched column hides the method of the same name, hence the explicit this.
    QCOMPARE(this->badge(0), badge);
  }

  // The rows sit on the edges of the format. Below one hour there is one decimal, so 59 minutes is
  // 0.98 and shows as 1.0. From one hour up to a hundred the hours are cut and a "+" marks the
  // rest: 5999 minutes is 99 hours and 59 minutes. From a hundred they are rounded, so 6030
  // minutes, 100.5 hours, shows as 101. Thousands take a "k", with a decimal at 1.0k and none at
  // 10k.
  void tdcsHours_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("none") << qint64(0) << "0.0 Hr" << "";
    QTest::newRow("under an hour") << qint64(59) << "1.0 Hr" << "";
    QTest::newRow("one hour") << qint64(60) << "1 Hr" << "";
    QTest::newRow("an hour and a half") << qint64(90) << "1 Hr" << "+";
    QTest::newRow("just under a hundred") << qint64(5999) << "99 Hr" << "+";
    QTest::newRow("a hundred and a half") << qint64(6030) << "101 Hr" << "";
    QTest::newRow("a thousand") << qint64(60000) << "1.0k Hr" << "";
    QTest::newRow("ten thousand") << qint64(600000) << "10k Hr" << "";
  }
  void tdcsHours() {
    QFETCH(qint64, minutes);
    QFETCH(QString, value);
    QFETCH(QString, suffix);
    const OverviewStats::Hours hours = OverviewStats::formatTdcsMinutes(minutes);
    QCOMPARE(hours.value, value);
    QCOMPARE(hours.suffix, suffix);
  }

  void theDemoFiguresShowInBothModes() {
    // 18 total, 6 this month against 5: +20%; 9 patients, 4 against 3: +33%;
    // 2.5 and 1.5 against 1.7: -12%; 540 and 180 minutes against 150: +20%.
    const QStringList totals{value(0), value(1), value(2), value(3)};
    // Averages are rounded to whole numbers with halves going up, so 2.5 shows as 3, and 540
    // minutes show as 9 hours.
    QCOMPARE(totals, (QStringList{"18", "9", "3", "9 Hr"}));
    const QStringList badges{badge(0), badge(1), badge(2), badge(3)};
    QCOMPARE(badges, (QStringList{"20% up", "33% up", "12% down", "20% up"}));
    QCOMPARE(section()->findChild<QWidget*>(QStringLiteral("spotlight_overview_card")) != nullptr, true);
    section()->monthOption()->click();
    QVERIFY(!section()->showTotal());
    QCOMPARE((QStringList{value(0), value(1), value(2), value(3)}), (QStringList{"6", "4", "2", "3 Hr"}));
    // The badges compare this month with the previous one in either mode, so switching changes the
    // figures and leaves the badges alone.
    QCOMPARE((QStringList{badge(0), badge(1), badge(2), badge(3)}), badges);
    section()->totalOption()->click();
    QCOMPARE((QStringList{value(0), value(1), value(2), value(3)}), totals);
  }

  void loadingAndFailureReplaceTheFigures() {
    // Loading takes precedence over figures that are already there: all four cards turn into
    // placeholders and share one running animation.
    doctorController().setStatsLoading(true);
    QCOMPARE(section()->findChildren<QWidget*>(QStringLiteral("overview_placeholder")).size(), 4);
    QVERIFY(section()->pulse() != nullptr);
    QCOMPARE(section()->pulse()->state(), QAbstractAnimation::Running);
    // The figures are dropped while loading is still on, so the error can only come from the state
    // after it: not loading and nothing to show. The animation must be gone by then, not merely
    // stopped.
    doctorController().setStats(std::nullopt);
    doctorController().setStatsLoading(false);
    QVERIFY(section()->pulse() == nullptr);
    auto* error = section()->findChild<QLabel*>(QStringLiteral("overview_error"));
    QVERIFY(error != nullptr);
    QCOMPARE(error->text(), QStringLiteral("Failed to load statistics"));
  }

  // The index stays between 0 and the last patient, and a shrinking list pulls it back: at index 2
  // of three patients, a list of two moves it to 1 and an empty list to 0.
  void theIndicesFollowTheLiveList() {
    setLivePatients(3);
    indices().nextPage();
    indices().nextPage();
    QCOMPARE(indices().currentIndex(), 2);
    // Already on the last of three, so this step must change nothing.
    indices().nextPage();
    QCOMPARE(indices().currentIndex(), 2);
    setLivePatients(2);
    QCOMPARE(indices().currentIndex(), 1);
    QCOMPARE(indices().selectedIndex(), 1);
    setLivePatients(0);
    QCOMPARE(indices().currentIndex(), 0);
    // With an empty list the index rests at 0 and must not become negative.
    indices().prevPage();
    QCOMPARE(indices().currentIndex(), 0);
    // The pager's arrows move the copy with them.
    setLivePatients(3);
    auto* left = _screen->findChild<LeftSection*>();
    left->nextPage();
    QCOMPARE(indices().selectedIndex(), 1);
    bool done = false;
    // The flag is passed as a parameter, not captured. A coroutine lambda's captures live in the
    // lambda object, which is gone after this statement, while the coroutine may still be
    // suspended; its parameters are kept in the coroutine's own frame.
    [](bool& flag) -> QCoro::Task<> {
      co_await HomeController::to().refreshAllComponents();
      flag = true;
    }(done);
    QTRY_VERIFY(done);
    // The index was 1 before the refresh, so 0 shows that refreshing goes back to the first
    // patient.
    QCOMPARE(indices().currentIndex(), 0);
  }

  void bothBannersOpenTheirDocument_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::newRow("protocols") << "protocol_banner_protocols" << "tDCS Protocols" << "tDCS-Protocols-2.pdf";
    QTest::newRow("safety") << "protocol_banner_safety" << "Device Safety Guidelines" << "Burn-Prevention-2.pdf";
  }
  void bothBannersOpenTheirDocument() {
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, file);
    ResourcePdfDialog* dialog = openBanner(key.toLatin1().constData());
    QVERIFY(dialog != nullptr);
    // The full title is kept in a property because the label's own text may be shortened to fit.
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("resource_pdf_title"))->property("fullText").toString(), title);
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->errorText(), QString());
    QVERIFY(dialog->document() != nullptr && dialog->document()->pageCount() > 0);
    // 650 by 800 units at the window's scale, kept inside the window's margins.
    const double scale = Responsive::fromSize(_screen->size()).scale;
    QCOMPARE(dialog->width(), qRound(650 * scale));
    // The height is limited once 848 scaled units, the dialog's 800 and the 48 of margin, no
    // longer fit in the window.
    QCOMPARE(dialog->height(), qRound(qMin(800 * scale, _screen->height() - 48 * scale)));
    dialog->downloadButton()->click();
    const QString saved = QDir(_dir.filePath(QStringLiteral("downloads"))).filePath(file);
    QTRY_VERIFY(QFileInfo::exists(saved));
    // The file can exist before the download is over, so its size is checked only after the
    // controller is idle again.
    QTRY_VERIFY(!PdfViewerController::to().isDownloading());
    QVERIFY(QFile(saved).size() > 0);
    // The guarded pointer turns null when the dialog is destroyed, which shows that closing
    // deletes it and does not just hide it.
    QPointer<ResourcePdfDialog> shown(dialog);
    dialog->closeButton()->click();
    QTRY_VERIFY(shown.isNull());
    // Each opening reads the document again.
    _backend->clearRequests();
    dialog = openBanner(key.toLatin1().constData());
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(_backend->requestsTo("GET", QStringLiteral("/docs/doctor-blogs/") + file).size(), 1);
    dialog->closeDialog();
  }

  // While a session runs the document is read in the room beside the live
  // card, down to its smallest size: there its title is cut with an
  // ellipsis, never its buttons, and its page shows whole.
  void theDocumentIsReadBesideALiveCardDownToItsSmallest() {
    _screen->resize(1366, 768);
    setLivePatients(1);
    ResourcePdfDialog* dialog = openBanner("protocol_banner_safety");
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->errorText(), QString());
    const auto inScreen = [this](QWidget* widget) { return QRect(widget->mapTo(_screen.get(), QPoint(0, 0)), widget->size()); };
    // Without a live card the overlap checks below would pass on an empty area, so its presence is
    // established first.
    QTRY_VERIFY(!LiveCover::liveCardsOf(*_screen).isEmpty());
    QTRY_VERIFY(!LiveCover::liveCardsOf(*_screen).intersects(inScreen(dialog)));
    const double scale = Responsive::fromSize(_screen->size()).scale;
    const QSize smallest(qRound(ResourcePdfDialog::kMinWidth * scale), qRound(ResourcePdfDialog::kMinHeight * scale));
    dialog->resize(smallest);
    // A widget's minimum size overrides resize(), so equal sizes prove that the dialog's contents
    // really allow the stated smallest size.
    QCOMPARE(dialog->size(), smallest);
    QVERIFY(!LiveCover::liveCardsOf(*_screen).intersects(inScreen(dialog)));
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("resource_pdf_title"));
    QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
    // The ellipsis alone is not enough: the shortened text must also fit the label's width, or it
    // would be clipped after all.
    QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
    for (QWidget* part : {static_cast<QWidget*>(title), static_cast<QWidget*>(dialog->downloadButton()),
                          static_cast<QWidget*>(dialog->closeButton()),
                          dialog->findChild<QWidget*>(QStringLiteral("resource_pdf_pages"))}) {
      // Each part is mapped into the dialog's coordinates and must lie wholly inside it. The check
      // is retried because the layout may settle a little after the resize.
      QTRY_VERIFY2(dialog->rect().contains(QRect(part->mapTo(dialog, QPoint(0, 0)), part->size())),
                   qPrintable(part->objectName()));
    }
    dialog->closeDialog();
  }

  // A signed address carries its query after the name; the saved file is named without it.
  void savedDocumentIsNamedWithoutTheQuery_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://docs.test/doctor-blogs/Guide.pdf" << "Guide.pdf";
    QTest::newRow("signed") << "https://docs.test/blogs/Guide.pdf?X-Sig=ab%2Fc&Expires=9" << "Guide.pdf";
    QTest::newRow("fragment") << "https://docs.test/Guide.pdf#page=2" << "Guide.pdf";
    QTest::newRow("encoded blank") << "https://docs.test/Burn%20Prevention.pdf?v=2" << "Burn Prevention.pdf";
    QTest::newRow("no name") << "https://docs.test/?id=4" << "document.pdf";
  }
  void savedDocumentIsNamedWithoutTheQuery() {
    QFETCH(QString, address);
    QTEST(ResourcePdfDialog::fileNameOf(address), "name");
  }

  void aMissingDocumentSaysWhy() {
    // Opened directly, since the banners lead only to documents the server has. The route answers
    // "gone.pdf" with a 404.
    ResourcePdfDialog* dialog = ResourcePdfDialog::show(
        _screen.get(), QStringLiteral("Gone"), HomeRightSection::documentAddress(QStringLiteral("doctor-blogs/gone.pdf")));
    QTRY_VERIFY(!dialog->isLoading());
    QVERIFY(dialog->errorText().startsWith(QStringLiteral("Failed to load PDF: ")));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("resource_pdf_error"))->isVisibleTo(dialog));
    dialog->closeDialog();
  }

  // A document past the limit is stopped as it streams in, not read whole into memory.
  void anOversizedDocumentSaysSo() {
    const qint64 limit = ResourcePdfDialog::maxDocumentBytes;
    // The limit is static and shared by all dialogs. The guard puts it back even when a failed
    // check returns early, so later tests do not inherit the small one.
    const auto restore = qScopeGuard([limit] { ResourcePdfDialog::maxDocumentBytes = limit; });
    ResourcePdfDialog::maxDocumentBytes = 1024 * 1024;
    StandInBackend::Answer huge = StandInBackend::raw(200, QByteArray(3 * 1024 * 1024, 'x'), "application/pdf");
    // With no length announced, the dialog cannot refuse by the header and has to count the bytes
    // as they arrive: 3 MB against a limit of 1 MB.
    huge.announceLength = false;
    _backend->script("GET", QStringLiteral("/docs/doctor-blogs/:name"), huge, 1);
    ResourcePdfDialog* dialog = openBanner("protocol_banner_protocols");
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->errorText(), QStringLiteral("Failed to load PDF: The document is larger than 1 MB."));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("resource_pdf_error"))->isVisibleTo(dialog));
    dialog->closeDialog();
  }

  // One whole page at a time: the arrows and the wheel turn it, never past either end.
  void pagesTurnOneAtATime() {
    _backend->script("GET", QStringLiteral("/docs/doctor-blogs/:name"),
                     StandInBackend::raw(200, DemoFiles::pdfPages({"One", "Two", "Three"}), "application/pdf"), 1);
    ResourcePdfDialog* dialog = openBanner("protocol_banner_protocols");
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->errorText(), QString());
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("resource_pdf_page"));
    auto* pages = dialog->findChild<QAbstractScrollArea*>(QStringLiteral("resource_pdf_pages"));
    QVERIFY(label != nullptr && pages != nullptr && pages->isVisibleTo(dialog));
    // One notch of a usual wheel is 120 units, and a negative step turns forward. The event goes
    // to the viewport, which is where a scroll area receives its wheel input.
    const auto wheel = [pages](int step) {
      QWheelEvent event(QPointF(10, 10), pages->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, step),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(pages->viewport(), &event);
    };
    const auto press = [dialog](const char* key) { dialog->findChild<QToolButton*>(QLatin1String(key))->click(); };
    QCOMPARE(dialog->currentPage(), 0);
    // The page index counts from 0 while the label counts from 1.
    QCOMPARE(label->text(), QStringLiteral("1 / 3"));
    press("resource_pdf_next");
    QCOMPARE(dialog->currentPage(), 1);
    QCOMPARE(label->text(), QStringLiteral("2 / 3"));
    wheel(-120);
    QCOMPARE(dialog->currentPage(), 2);
    QCOMPARE(label->text(), QStringLiteral("3 / 3"));
    // On the last page both ways of going forward must leave the page as it is.
    wheel(-120);
    press("resource_pdf_next");
    QCOMPARE(dialog->currentPage(), 2);
    wheel(120);
    QCOMPARE(dialog->currentPage(), 1);
    // From the second page the first press reaches page one, and the second has nowhere to go.
    press("resource_pdf_previous");
    press("resource_pdf_previous");
    QCOMPARE(dialog->currentPage(), 0);
    QCOMPARE(label->text(), QStringLiteral("1 / 3"));
    dialog->closeDialog();
  }

  void closingWhileReadingChangesNothing() {
    // The read never ends by itself: closing the dialog is what ends it.
    StandInBackend::Answer stalled;
    stalled.stall = true;
    _backend->script("GET", QStringLiteral("/docs/doctor-blogs/:name"), stalled, 1);
    ResourcePdfDialog* dialog = openBanner("protocol_banner_protocols");
    QPointer<ResourcePdfDialog> shown(dialog);
    // Confirms the read is still under way, since closing after it had ended would test nothing.
    QVERIFY(dialog->isLoading());
    dialog->closeButton()->click();
    QTRY_VERIFY(shown.isNull());
    // Gives pending work a chance to run after the dialog is destroyed, so a late reaction to the
    // ended read would show up here and not in a later test.
    QVERIFY(earlierTimersFired(std::chrono::milliseconds(0)));
    QVERIFY(_screen->findChild<ResourcePdfDialog*>() == nullptr);
  }

  // "File Downloaded" and the other messages must leave the help button and the
  // document's download and close buttons free, at both window sizes.
  void snacksLeaveTheHelpButtonAndTheDocumentsButtonsFree_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("kind");
    const QList<QPair<const char*, int>> kinds{
        {"success", 0}, {"long error", 1}, {"alert", 2}, {"plain", 3}, {"titled", 4}, {"guide", 5}};
    for (const QSize window : {QSize(1920, 1080), QSize(1366, 768)}) {
      for (const auto& [name, kind] : kinds) {
        QTest::addRow("%s %dx%d", name, window.width(), window.height()) << window << kind;
      }
    }
  }
  void snacksLeaveTheHelpButtonAndTheDocumentsButtonsFree() {
    QFETCH(QSize, window);
    QFETCH(int, kind);
    // The design scale is held apart from the widget's size, so both are set to the same window.
    // init() sets it back for the next row.
    DesignScale::setWindowSize(window);
    _screen->resize(window);
    auto* host = new SnackHost(_screen.get());
    ResourcePdfDialog* dialog = openBanner("protocol_banner_protocols");
    QTRY_VERIFY(!dialog->isLoading());
    const QString longText = QStringLiteral("The report could not be made: the session has no recording of its "
                                            "stimulation, and the backend said so in many more words than fit a line.");
    QWidget* snack = nullptr;
    switch (kind) {
      case 0: showSuccess(QStringLiteral("File Downloaded")); break;
      case 1: showError(longText); break;
      case 2: showAlertSnack(QStringLiteral("Error"), QStringLiteral("Could not launch https://clinic.test/terms")); break;
      case 3: showPlainSnack(longText, 4000); break;
      case 4: showTitledSnack({QStringLiteral("Command sent"), longText, 4000, {}, {}}); break;
      case 5: GuideSnack::show(QStringLiteral("Coming soon"), longText, _screen.get()); break;
    }
    // The kinds live in different places: success and error share the host's current snack, alert
    // and plain share another slot, titled has its own, and the guide is a child found on the
    // screen.
    switch (kind) {
      case 0:
      case 1:
        snack = host->current();
        // This snack moves into place, so its geometry means something only once it has reached
        // its target.
        QTRY_COMPARE_WITH_TIMEOUT(host->current()->pos(), host->current()->targetGeometry().topLeft(), 3000);
        break;
      case 2:
      case 3: snack = host->currentPlain(); break;
      case 4: snack = host->currentTitled(); break;
      case 5: snack = _screen->findChild<GuideSnack*>(); break;
    }
    QVERIFY(snack != nullptr && snack->isVisible());
    // This rectangle is in the coordinates of the snack's parent, while the controls are mapped to
    // the screen. The two can be compared only while the snack is a direct child of the screen.
    const QRect snackRect = snack->geometry();
    // A snack that was not laid out yet would cover nothing and pass too easily, so it must be
    // wider than a quarter of the window: 480 of 1920, or 341 of 1366.
    QVERIFY(snackRect.width() > window.width() / 4);
    auto* help = _screen->findChild<QWidget*>(QStringLiteral("help_floating_button"));
    QVERIFY(help != nullptr && help->isVisible());
    for (QWidget* control : {help, static_cast<QWidget*>(dialog->downloadButton()),
                             static_cast<QWidget*>(dialog->closeButton())}) {
      const QRect controlRect(control->mapTo(_screen.get(), QPoint(0, 0)), control->size());
      QVERIFY2(!snackRect.intersects(controlRect),
               qPrintable(QStringLiteral("%1 covers %2").arg(snack->objectName(), control->objectName())));
    }
    dialog->closeDialog();
    // Removed by hand while the screen it was created on still exists.
    delete host;
  }

  // The download state belongs to the one shared controller, so a download started outside the
  // dialog, and of another document, still blocks the dialog's button and shows its spinner.
  void aDownloadElsewhereDisablesTheButton() {
    ResourcePdfDialog* dialog = openBanner("protocol_banner_safety");
    QTRY_VERIFY(!dialog->isLoading());
    QVERIFY(dialog->downloadButton()->isEnabled());
    StandInBackend::Answer slow =
        StandInBackend::raw(200, DemoFiles::pdf(QStringLiteral("slow"), {QStringLiteral("x")}), "application/pdf");
    // The delay keeps the download running long enough for the checks in between to see it.
    slow.delayMs = 400;
    // Set only after the dialog has loaded, so the slow answer goes to the download and not to the
    // dialog's own reading.
    _backend->script("GET", QStringLiteral("/docs/doctor-blogs/:name"), slow, 1);
    HomeActions::runDetached(PdfViewerController::to().downloadPdf(
        HomeRightSection::documentAddress(QStringLiteral("doctor-blogs/tDCS-Protocols-2.pdf")),
        QStringLiteral("elsewhere.pdf")));
    QTRY_VERIFY(PdfViewerController::to().isDownloading());
    QVERIFY(!dialog->downloadButton()->isEnabled());
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("resource_pdf_download_spinner"))->isVisibleTo(dialog));
    QTRY_VERIFY(!PdfViewerController::to().isDownloading());
    QVERIFY(dialog->downloadButton()->isEnabled());
    dialog->closeDialog();
  }
};

// This form of main creates a QApplication, which the widgets need. The class is declared in a
// source file, so its generated meta-object code is included below.
QTEST_MAIN(TestHomeRightSection)
#include "tst_home_right_section.moc"
