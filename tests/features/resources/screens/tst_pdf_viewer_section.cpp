// The resources page as start-up wires it into the dashboard: folders, a
// folder's documents, reading and downloading one, and the reset on leaving.
#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "app/startup.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/home/screens/dashboard_screen.h"
#include "features/home/widgets/side_menu.h"
#include "features/resources/screens/pdf_viewer_section.h"
#include "features/resources/widgets/pdf_document_viewer.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/resources/pdf_viewer_controller.h"
#include "support/backend_routes.h"
#include "support/demo_clinic.h"
#include "support/demo_files.h"
#include "support/fake_analytics.h"
#include "support/patient_routes.h"
#include "support/recorders.h"
#include "support/stand_in_backend.h"
#include "support/pictures_main.h"

class TestPdfViewerSection : public QObject {
  Q_OBJECT
 private:
  // Lives as long as the test object, so files saved by one test are still there for the next. A
  // test that compares a whole folder listing needs a folder of its own.
  QTemporaryDir _dir;
  std::unique_ptr<StandInBackend> _backend;
  DemoData _doctor = DemoData::standard();
  PatientDemoData _patients = PatientDemoData::standard();
  std::unique_ptr<FakeAnalytics> _analytics;
  std::unique_ptr<RecordingSnackPresenter> _snacks;
  std::unique_ptr<DashboardScreen> _screen;
  // One entry per call of the recorded folder opener, holding its arguments; its size tells how
  // many times a folder was opened.
  QList<QStringList> _opened;

  // Needs a started _backend, because the address is built from its base URL: "burns.pdf" becomes
  // the base URL plus "/doctor-blogs/burns.pdf", which the PDF route in init() answers.
  nlohmann::json document(const char* id, const char* title, const char* file, const char* subType) {
    return {{"_id", id}, {"title", title},
            {"url", (_backend->baseUrl() + QStringLiteral("/doctor-blogs/") + QLatin1String(file)).toStdString()},
            {"sub_type", subType}, {"type", "doctor-blogs"}};
  }

  // Gives null when the page at that index is not a PdfViewerSection, which the first test checks
  // before anything else.
  PdfViewerSection* section() {
    return qobject_cast<PdfViewerSection*>(_screen->pages()->widget(DashboardController::resources));
  }
  PdfViewerController& library() { return PdfViewerController::to(); }
  // Searches the whole tree below the screen by object name and gives null when nothing matches.
  // Where several widgets share a name, as the download icons of the rows may, only one is
  // returned.
  template <class T = QWidget>
  T* find(const QString& name) {
    return _screen->findChild<T*>(name);
  }
  QStringList folderNames() {
    QStringList names;
    // Cards are numbered from 0 without gaps, so the first missing number ends the list.
    for (int i = 0;; ++i) {
      QWidget* card = find(QStringLiteral("resource_folder_%1").arg(i));
      if (card == nullptr) break;
      // The name is read as a property, so its widget need not be a QLabel; the count's must be.
      names << card->findChild<QWidget*>(QStringLiteral("resource_folder_name"))->property("text").toString() +
                   QStringLiteral(" / ") + card->findChild<QLabel*>(QStringLiteral("resource_folder_count"))->text();
    }
    return names;
  }
  // Waits for the page switch first and the loaded list second, since the cards can be looked up
  // only once the list has arrived. A failed wait returns from this helper alone, and the caller
  // carries on.
  void openResources() {
    _screen->sideMenu()->resourcesItem()->click();
    QTRY_COMPARE(DashboardController::to().pageIndex(), int(DashboardController::resources));
    QTRY_VERIFY(section()->isListComplete());
  }

 private slots:
  void init() {
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    Registry::instance().reset();
    _backend = std::make_unique<StandInBackend>();
    QVERIFY(_backend->start());
    installDoctorRoutes(*_backend, _doctor);
    // Assigned anew for each test, which undoes the changes another test made to the list. Three
    // documents in two sub types give folders of 2 and 1, and the clinical folder's rows are d1
    // and d3.
    _patients.resources = nlohmann::json::array({
        document("d1", "tDCS Protocols", "protocols.pdf", "clinical-protocols"),
        document("d2", "Burn prevention: a guide", "burns.pdf", "safety_guidelines"),
        document("d3", "Electrode Placement for home use and the clinic, with pictures", "placement.pdf", "clinical-protocols"),
    });
    installPatientRoutes(*_backend, _patients);
    // Any name gets a PDF made from that name, so a document added during a test needs no route of
    // its own.
    _backend->route("GET", QStringLiteral("/doctor-blogs/:name"), [](const StandInBackend::Request& r) {
      const QString name = r.params.value(QStringLiteral("name"));
      return StandInBackend::raw(200, DemoFiles::pdf(name, {QStringLiteral("A page of ") + name}), "application/pdf");
    });
    qputenv("OVRA_API_BASE_URL", _backend->baseUrl().toUtf8());
    _analytics = std::make_unique<FakeAnalytics>();
    _analytics->install();
    _snacks = std::make_unique<RecordingSnackPresenter>();
    Startup::registerSingletons();
    doctorController().setToken(QStringLiteral("Doctor ") + _doctor.token);
    // Downloads go into the test's folder and the folder opener is recorded: the first registration is kept.
    PdfViewerEnvironment environment;
    // Nothing here creates this folder, so a Downloads folder under it is missing and the platform
    // folder is used.
    environment.userProfile = [this] { return _dir.filePath(QStringLiteral("profile")); };
    environment.platformDownloads = [this] { return _dir.filePath(QStringLiteral("downloads")); };
    environment.temporaryFolder = [this] { return _dir.filePath(QStringLiteral("tmp")); };
    // Reports success without starting a process, so no file manager opens during the run.
    environment.startDetached = [this](const QString&, const QStringList& arguments, QString*) {
      _opened << arguments;
      return true;
    };
    // Has to come before the screen is built, so that the page finds this controller with its
    // recorded environment.
    Registry::instance().put(std::make_unique<PdfViewerController>(environment));
    _opened.clear();
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1920, 1080);
    _screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
  }
  // Runs after a failed test too. The screen goes first because its widgets use the registered
  // controllers, and the backend goes last. The section installer and close handler are static, so
  // they would otherwise carry over into the next test.
  void cleanup() {
    _screen.reset();
    _snacks.reset();
    Registry::instance().reset();
    DashboardScreen::setSectionInstaller({});
    OvraApp::setCloseHandler({});
    KeyValueStore::instance().close();
    _backend.reset();
  }

  void foldersListTheSubTypesInOrderWithTheirCounts() {
    QVERIFY(section());
    openResources();
    QVERIFY(find(QStringLiteral("spotlight_resources_card")));
    QVERIFY(find(QStringLiteral("spotlight_resources_folder_list")));
    // The sub type "clinical-protocols" is shown as "Clinical Protocols", while the underscore in
    // "safety_guidelines" stays and only its first letter is raised. The count has no singular
    // form, hence "1 files".
    QCOMPARE(folderNames(), (QStringList{"Clinical Protocols / 2 files", "Safety_guidelines / 1 files"}));
    QVERIFY(find(QStringLiteral("resources_prompt"))->isVisible());
  }

  void anEmptyLibrarySaysSo() {
    // Emptied after the routes were installed but before the page is opened, so the reply has to
    // be made from _patients at request time.
    _patients.resources = nlohmann::json::array();
    openResources();
    QVERIFY(find(QStringLiteral("resources_empty")));
    QVERIFY(find(QStringLiteral("resources_empty"))->findChild<QLabel*>()->text() == QStringLiteral("No resources found"));
  }

  void aDocumentIsReadDownloadedAndForgottenOnLeaving() {
    openResources();
    qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_folder_0")))->click();
    QTRY_VERIFY(find(QStringLiteral("resources_document_view")));
    QCOMPARE(find(QStringLiteral("resources_folder_title"))->property("text").toString(), QStringLiteral("Clinical Protocols"));
    QCOMPARE(find<QLabel>(QStringLiteral("resources_folder_count"))->text(), QStringLiteral("2 files"));
    QVERIFY(find(QStringLiteral("resource_document_1")));

    // Reading: the row turns selected and the viewer shows the pages.
    qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_document_1")))->click();
    // Checked without a wait: the click itself must switch to the loading page, before the event
    // loop can deliver the file.
    QCOMPARE(section()->documentArea()->currentWidget()->objectName(), QStringLiteral("resources_pdf_loading"));
    // Two waits, because the document must exist before its status can be asked for.
    QTRY_VERIFY(library().currentDocument());
    QTRY_COMPARE(library().currentDocument()->status(), QPdfDocument::Status::Ready);
    QCOMPARE(section()->documentArea()->currentWidget(), section()->viewer());
    QTRY_VERIFY(section()->viewer()->statusText().isEmpty());
    QVERIFY(find(QStringLiteral("resource_document_1"))->property("selected").toBool());
    QVERIFY(find(QStringLiteral("resource_document_check")));
    QVERIFY(!find(QStringLiteral("resource_document_0"))->property("selected").toBool());

    // Downloading the first row: the raw title and ".pdf", into the platform folder (no Downloads under the profile).
    qobject_cast<QAbstractButton*>(find(QStringLiteral("spotlight_resources_download_icon")))->click();
    // The folder is opened once the file is saved, so after this wait the listing below can be
    // compared at once.
    QTRY_COMPARE(_opened.size(), 1);
    QCOMPARE(QDir(_dir.filePath(QStringLiteral("downloads"))).entryList(QDir::Files), QStringList{"tDCS Protocols.pdf"});
    QCOMPARE(_snacks->lastText(), QStringLiteral("Success! File Downloaded"));

    // Another page and back: the folder view without a document; the list panel stays as it was.
    library().toggleListExpanded();
    QVERIFY(find(QStringLiteral("resources_collapsed_strip")));
    _screen->sideMenu()->homeItem()->click();
    QTRY_COMPARE(DashboardController::to().pageIndex(), int(DashboardController::home));
    // Checked without a wait, so the reset has to be done by the time the page index reads home.
    QVERIFY(!library().currentDocument());
    QVERIFY(library().isFolderView());
    // The button sits on a page that is not showing; click() works on a hidden button as long as
    // it is enabled.
    qobject_cast<QAbstractButton*>(find(QStringLiteral("expand_list_button")))->click();
    openResources();
    QVERIFY(find(QStringLiteral("resource_folder_0")));
    QCOMPARE(section()->documentArea()->currentWidget()->objectName(), QStringLiteral("resources_prompt"));
  }

  void refreshLeavesTheOpenFolderAlone() {
    openResources();
    qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_folder_1")))->click();
    QTRY_VERIFY(find(QStringLiteral("resources_document_view")));
    // A new sub type, so the refresh brings 4 documents instead of 3, and 3 folders instead of 2
    // once the folder is closed.
    _patients.resources.push_back(document("d4", "New", "new.pdf", "research"));
    qobject_cast<QAbstractButton*>(find(QStringLiteral("refresh_resources_button")))->click();
    QTRY_COMPARE(section()->resources().size(), 4);
    QVERIFY(find(QStringLiteral("resources_document_view")));
    // The controller keeps the raw sub type, not the shown name "Safety_guidelines".
    QCOMPARE(library().currentFolder(), QStringLiteral("safety_guidelines"));
    qobject_cast<QAbstractButton*>(find(QStringLiteral("back_to_folders_button")))->click();
    QTRY_COMPARE(folderNames().size(), 3);
  }

  void theDemoClinicsDocumentsOpenAndDownload() {
    // The local stack's clinic in place of the plain routes.
    _screen.reset();
    // Clears the controllers from init(); the one put below would otherwise lose to the earlier
    // registration.
    Registry::instance().reset();
    auto clinicBackend = std::make_unique<StandInBackend>();
    QVERIFY(clinicBackend->start());
    DemoClinic clinic = DemoClinic::build(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(),
                                          clinicBackend->baseUrl(), false);
    installDemoClinic(*clinicBackend, clinic);
    qputenv("OVRA_API_BASE_URL", clinicBackend->baseUrl().toUtf8());
    Startup::registerSingletons();
    doctorController().setToken(QStringLiteral("Doctor ") + clinic.primary().doctor.token);
    PdfViewerEnvironment environment;
    environment.userProfile = [] { return QString(); };
    // A separate folder, since the listing below must hold exactly one file.
    environment.platformDownloads = [this] { return _dir.filePath(QStringLiteral("clinic-downloads")); };
    environment.temporaryFolder = [this] { return _dir.filePath(QStringLiteral("tmp")); };
    environment.startDetached = [this](const QString&, const QStringList& arguments, QString*) {
      _opened << arguments;
      return true;
    };
    Registry::instance().put(std::make_unique<PdfViewerController>(environment));
    _screen = std::make_unique<DashboardScreen>();
    _screen->resize(1366, 768);
    _screen->show();
    openResources();
    QVERIFY(!section()->resources().isEmpty());
    QVERIFY(!folderNames().isEmpty());
    qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_folder_0")))->click();
    QTRY_VERIFY(find(QStringLiteral("resource_document_0")));
    qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_document_0")))->click();
    QTRY_VERIFY(library().currentDocument());
    QTRY_COMPARE(library().currentDocument()->status(), QPdfDocument::Status::Ready);
    qobject_cast<QAbstractButton*>(find(QStringLiteral("spotlight_resources_download_icon")))->click();
    QTRY_COMPARE(_opened.size(), 1);
    // The clinic's titles are not fixed here, so the expected file name is taken from the first
    // row's document.
    const QString title = library().folderFiles().first().title;
    QCOMPARE(QDir(_dir.filePath(QStringLiteral("clinic-downloads"))).entryList(QDir::Files), QStringList{title + ".pdf"});
    // Done here and not left to cleanup(), because the clinic and its backend are locals that are
    // gone by then, and the screen and controllers must go before them.
    _screen.reset();
    Registry::instance().reset();
  }

  // Pictures of the page for a person to compare with the design: only when asked for.
  void grabForReview() {
    const QString dir = qEnvironmentVariable("OVRA_GRAB_DIR");
    QVERIFY2(!dir.isEmpty(), "set OVRA_GRAB_DIR to save pictures of the resources page");
    // Each size builds its own screen after the design scale is set, so the one from init() is
    // dropped.
    _screen.reset();
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
      DesignScale::setWindowSize(QSizeF(size));
      _screen = std::make_unique<DashboardScreen>();
      _screen->resize(size);
      _screen->show();
      QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
      openResources();
      const QString name = QStringLiteral("%1/resources_%2x%3").arg(dir).arg(size.width()).arg(size.height());
      // Fixed pauses give the page time to finish drawing, as there is no single state to wait for
      // before a grab.
      QTest::qWait(200);
      QVERIFY(_screen->grab().save(name + QStringLiteral("_folders.png")));
      qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_folder_0")))->click();
      QTest::qWait(200);
      QVERIFY(_screen->grab().save(name + QStringLiteral("_folder.png")));
      qobject_cast<QAbstractButton*>(find(QStringLiteral("resource_document_1")))->click();
      QTRY_VERIFY(library().currentDocument());
      QTest::qWait(400);
      QVERIFY(_screen->grab().save(name + QStringLiteral("_document.png")));
      // The controller outlives the screen, so leaving the page resets it and the next size starts
      // from the folders again.
      _screen->sideMenu()->homeItem()->click();
      QTRY_COMPARE(DashboardController::to().pageIndex(), int(DashboardController::home));
      _screen.reset();
    }
  }
};

// The string has to match the slot's name, so renaming the slot means changing it here too.
OVRA_TEST_MAIN_WITH_PICTURES(TestPdfViewerSection, "grabForReview")
#include "tst_pdf_viewer_section.moc"
