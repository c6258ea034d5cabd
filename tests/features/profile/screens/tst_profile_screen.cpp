/*
 * Builds the settings page in a harness, pushes records, tokens and mute state in through the
 * shared controllers, clicks real widgets by object name, and checks label texts, switch states,
 * snacks and the requests that reached the test backend. Each test makes its own page before it
 * touches a controller, because the page and the test meet only through that shared state. The
 * update tests also register an installer controller whose manifest address and installed version
 * they choose. The restart test replaces the profile controller with one built on a second sound
 * service, and takes it out again before that service ends.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/ovra_app.h"
#include "core/services/key_value_store.h"
#include "core/utils/registry.h"
#include "features/profile/screens/profile_screen.h"
#include "features/profile/widgets/change_password_flow.h"
#include "kit/widgets/app_switch.h"
#include "state/alarm/error_sound_service.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/installer_update_controller.h"
#include "state/profile/profile_controller.h"
#include "support/auth_screen_harness.h"
#include "support/settings_page_harness.h"
#include "support/update_routes.h"

using H = AuthScreenHarness;

namespace {

// Sets only id, name, designation, e-mail and hospital. Contact and department stay unset, and the
// card test counts on that for its dash, so filling them in here would break it.
DoctorModel doctorNamed(const QString& name, const QString& designation = {}) {
  DoctorModel model;
  model.data = DoctorModel::Data{};
  model.data->id = QStringLiteral("42");
  model.data->name = name;
  model.data->designation = designation;
  model.data->emailId = QStringLiteral("doctor@clinic.test");
  model.data->hospitalName = QStringLiteral("Northside Clinic");
  return model;
}

using Page = SettingsPageHarness;

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestProfileScreen : public QObject {
  Q_OBJECT

 private slots:
  // The rows pin these rules: blanks are skipped, a leading "Dr" counts as a title only as a whole
  // word, and the first letters of the first two remaining words are capitalised. So "dr Omar
  // Reyes" gives "OR", while "Drew Holt" keeps its first word and gives "DH". With no word left
  // the result is "DR".
  void initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("three words among runs of spaces") << "   Jane    Doe  Smith " << "JD";
    QTest::newRow("lower case") << "omar reyes" << "OR";
    QTest::newRow("one word") << "Madonna" << "M";
    QTest::newRow("title before the name") << "Dr. Mira Holt" << "MH";
    QTest::newRow("title without a dot") << "dr Omar Reyes" << "OR";
    QTest::newRow("a name that starts like a title") << "Drew Holt" << "DH";
    QTest::newRow("empty") << "" << "DR";
    QTest::newRow("blanks only") << "    " << "DR";
  }
  // Checks the static function first and then the avatar on a live page, so a page that stopped
  // using the function or stopped following the controller fails too.
  void initials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(ProfileScreen::initialsOf(name), initials);
    Page page;
    doctorController().setDoctor(doctorNamed(name));
    QCOMPARE(page.text("profile_avatar"), initials);
  }

  // One page is given three records in turn, so it must also clear what an earlier record had
  // shown.
  void cardShowsTheRecordAndDashesForWhatIsMissing() {
    Page page;
    doctorController().setDoctor(doctorNamed(QStringLiteral("Dr. Mira Holt"), QStringLiteral("Consultant")));
    QCOMPARE(page.text("profile_name"), QStringLiteral("Dr. Mira Holt"));
    QCOMPARE(page.text("profile_designation"), QStringLiteral("Consultant"));
    QCOMPARE(page.text("profile_value_hospital"), QStringLiteral("Northside Clinic"));
    QCOMPARE(page.text("profile_value_email"), QStringLiteral("doctor@clinic.test"));
    QCOMPARE(page.text("profile_value_contact"), QStringLiteral("\u2014"));

    // A missing designation is treated differently from the other fields: its label is not found
    // at all, where they show a dash.
    doctorController().setDoctor(doctorNamed(QStringLiteral("Dr. Mira Holt")));
    QVERIFY(page.find("profile_designation") == nullptr);

    // A model without any data is the emptiest case: even the name becomes a dash, and the avatar
    // falls back to "DR".
    doctorController().setDoctor(DoctorModel());
    QCOMPARE(page.text("profile_avatar"), QStringLiteral("DR"));
    for (const char* name : {"profile_name", "profile_value_name", "profile_value_hospital", "profile_value_email",
                             "profile_value_contact", "profile_value_department"}) {
      QCOMPARE(page.text(name), QStringLiteral("\u2014"));
    }
    // The card is drawn from the record the controller holds; showing it must not ask the backend
    // for anything.
    QVERIFY(page.f.backend().requests().isEmpty());
  }

  // The switch shows the opposite of the stored flag: checked means the error sound is heard,
  // unchecked means it is muted.
  void muteSwitchIsStoredAndSurvivesARestart() {
    Page page;
    auto* toggle = page.find<AppSwitch>(QStringLiteral("settings_error_sound_switch"));
    QVERIFY(toggle->isChecked());
    H::click(toggle);
    QTRY_VERIFY(page.sound->isMuted());
    QVERIFY(!toggle->isChecked());
    // Reads the key straight from the store, so a mute that lived only in the service's memory
    // would not pass.
    QVERIFY(KeyValueStore::instance().defaultBox().getBool(QString::fromLatin1(ErrorSoundService::kMutedKey)));

    // A mute changed elsewhere (a live session card) shows when the page is next shown.
    page.sound->toggleMute();
    page.app->hide();
    page.app->show();
    QVERIFY(toggle->isChecked());
    // The sound is muted once more so that the restart carries a true value. Unmuted is what a new
    // page started with, so it would prove nothing.
    H::click(toggle);
    QTRY_VERIFY(page.sound->isMuted());

    // The next run reads the stored mute: its page starts with the switch off.
    page.f.restartStore();
    // A second service over the reopened store plays the next run. It has to be initialized before
    // its mute is asked for.
    ErrorSoundService nextRun(KeyValueStore::instance());
    nextRun.initialize();
    QVERIFY(nextRun.isMuted());
    // The registered controller belongs to the first service, so it is replaced before the new
    // screen is built.
    Registry::instance().remove<ProfileController>(true);
    Registry::instance().put(std::make_unique<ProfileController>(nextRun));
    {
      // The inner block ends the screen before the controller it was built with is removed.
      ProfileScreen screen;
      screen.resize(1200, 800);
      screen.show();
      QVERIFY(!screen.findChild<AppSwitch*>(QStringLiteral("settings_error_sound_switch"))->isChecked());
    }
    // The controller was built on nextRun, a local of this test, so it leaves the registry before
    // nextRun is destroyed.
    Registry::instance().remove<ProfileController>(true);
  }

  // Pressing the pill of the current page must leave the index alone; pressing the other one must
  // move it. The page is set to settings first so that the first click is the one without effect.
  void pillsFollowTheDashboardPage() {
    Page page;
    auto& dashboard = DashboardController::to();
    dashboard.changePage(DashboardController::settings);
    auto* logs = page.find<QAbstractButton>(QStringLiteral("assistance_pill_session_logs"));
    auto* settings = page.find<QAbstractButton>(QStringLiteral("assistance_pill_settings"));
    QVERIFY(logs && settings);
    H::click(settings);
    QCOMPARE(dashboard.pageIndex(), int(DashboardController::settings));
    H::click(logs);
    QCOMPARE(dashboard.pageIndex(), int(DashboardController::sessionLogs));
  }

  // Every row expects the "checking" snack followed by exactly one outcome. The installed version
  // is 2.4.0 throughout, so an offer of 2.4.0 is the latest and 2.5.0 is newer.
  void updateCheckSaysWhatItFound_data() {
    QTest::addColumn<int>("manifestStatus");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QStringList>("snacks");
    // "{saved}" stands for where the installer should have gone; the folder for it is then a regular file.
    const QString checking = QStringLiteral("Checking for any new updates...");
    QTest::newRow("same version") << 200 << "2.4.0" << QStringList{checking, "Success! You're on the latest version."};
    QTest::newRow("manifest unreachable")
        << 503 << "2.4.0" << QStringList{checking, "Error! Could not check for updates. Please try again later."};
    // 299 is only a marker and is not served: the test turns it into a 200 whose body is HTML, so
    // the request succeeds and reading the manifest is what fails.
    QTest::newRow("manifest not readable")
        << 299 << "2.4.0" << QStringList{checking, "Error! Could not check for updates. Please try again later."};
    // The check found the update; only saving it failed, and that alone is said.
    QTest::newRow("newer, not saved")
        << 200 << "2.5.0"
        << QStringList{checking, "Error! Failed to download update v2.5.0: Could not save {saved}: Not a directory"};
  }
  void updateCheckSaysWhatItFound() {
    QFETCH(int, manifestStatus);
    QFETCH(QString, offered);
    QFETCH(QStringList, snacks);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString notAFolder = scratch.filePath(QStringLiteral("not-a-folder"));
    const QString saved = QDir::toNativeSeparators(QDir(notAFolder).filePath(QStringLiteral("ovra-setup-v2.5.0.exe")));
    // The expected text itself selects the save failure: a row that mentions "{saved}" gets the
    // blocked folder, the others keep the default one.
    const bool unsaved = snacks.join(QString()).contains(QStringLiteral("{saved}"));
    if (unsaved) {
      QFile file(notAFolder);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The real path exists only now, since the temporary folder is made in the test and not when
    // the rows are set up.
    snacks.replaceInStrings(QStringLiteral("{saved}"), saved);
    Page page;
    UpdateDemoData data = UpdateDemoData::offering(page.f.backend(), offered, QStringLiteral("0.0.0"), "installer");
    data.manifestStatus = manifestStatus;
    if (manifestStatus == 299) {
      data.manifestStatus = 200;
      data.rawManifest = QByteArray("<html>maintenance</html>");
    }
    installUpdateRoutes(page.f.backend(), data);
    InstallerUpdateEnvironment environment;
    environment.manifestUrl = [&page] { return manifestUrl(page.f.backend()); };
    environment.installedVersion = [] { return QStringLiteral("2.4.0"); };
    // Only this row redirects the download. Its target lies beneath a regular file, so the
    // installer cannot be created there.
    if (unsaved) environment.temporaryFolder = [notAFolder] { return notAFolder; };
    auto* updates = Registry::instance().put(std::make_unique<InstallerUpdateController>(environment));
    // The check made once the page is drawn says what it says first; only the tap's are counted.
    QTRY_VERIFY(updates->initialCheckCompleted() && !updates->isDownloading());
    page.f.api.snacks.shown.clear();

    H::click(page.find(QStringLiteral("settings_check_updates")));
    // Waits for the number of snacks first and compares the texts afterwards, so a wrong wording
    // is reported as a difference between lists and not as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(page.f.api.snacks.texts().size(), snacks.size(), 5000);
    QCOMPARE(page.f.api.snacks.texts(), snacks);
  }

  // An empty manifest address must end in the same error as an unreachable server, never in the
  // "latest version" message.
  void updateCheckWithoutAManifestAddressDoesNotClaimTheLatest() {
    Page page;
    InstallerUpdateEnvironment environment;
    environment.manifestUrl = [] { return QString(); };
    Registry::instance().put(std::make_unique<InstallerUpdateController>(environment));
    // A tap beside the button, on its row, checks too.
    QWidget* row = page.find(QStringLiteral("settings_row_system_updates"));
    // Ten pixels from the left edge at half height is on the row but away from its button.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    QTRY_COMPARE(page.f.api.snacks.texts().size(), 2);
    QCOMPARE(page.f.api.snacks.texts().last(),
             QStringLiteral("Error! Could not check for updates. Please try again later."));
  }

  // Covers the two ways of not logging out with the mouse: clicking outside, which changes
  // nothing, and Cancel, which closes the dialog and keeps the token.
  void logoutDialogHoldsUntilAnswered() {
    Page page;
    doctorController().setToken(QStringLiteral("Doctor demo-token-1"));
    H::click(page.find(QStringLiteral("profile_logout")));
    QWidget* dialog = page.find(QStringLiteral("logout_dialog"));
    QVERIFY(dialog);
    QCOMPARE(page.text("logout_question"), QStringLiteral("Are you sure you want to logout?"));
    // A tap beside it leaves it open.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(page.find(QStringLiteral("logout_dialog")) != nullptr);
    H::click(page.find(QStringLiteral("logout_cancel")));
    QTRY_VERIFY(page.find(QStringLiteral("logout_dialog")) == nullptr);
    QCOMPARE(doctorController().token(), QStringLiteral("Doctor demo-token-1"));
  }

  // Enter and Escape answer the question, with its safe answer, and never reach the page behind it.
  void logoutQuestionTakesEnterAndEscapeAsCancel_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  // The key goes to whichever widget has the focus, not to the dialog directly, so the test also
  // proves that the dialog took the keyboard from the page.
  void logoutQuestionTakesEnterAndEscapeAsCancel() {
    QFETCH(int, key);
    Page page;
    doctorController().setToken(QStringLiteral("Doctor demo-token-1"));
    // Without an active window Qt reports no focus widget, and the focus checks below could not
    // work.
    page.app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.app.get()));
    // The keyboard was on the page: Enter there would open the password change.
    QWidget* behind = page.find(QStringLiteral("profile_change_password"));
    behind->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), behind);
    H::click(page.find(QStringLiteral("profile_logout")));
    QVERIFY(page.find(QStringLiteral("logout_dialog")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_VERIFY(page.find(QStringLiteral("logout_dialog")) == nullptr);
    QCOMPARE(doctorController().token(), QStringLiteral("Doctor demo-token-1"));
    // An Enter that got through to the button behind would have opened the e-mail step.
    QVERIFY(page.find(QStringLiteral("pw-email")) == nullptr);
    QVERIFY(page.find(QStringLiteral("profile_logout")) != nullptr);
    // Once the dialog is gone the focus returns to the button that had it before.
    QTRY_COMPARE(QApplication::focusWidget(), behind);
  }

  // The two views exclude each other: while the e-mail step is found the logout button is not, and
  // the left button swaps them back. Mind the names: "pw-email" is the step, "pw_email" the field
  // inside it.
  void changePasswordTakesThePlaceOfTheProfile() {
    Page page;
    doctorController().setDoctor(doctorNamed(QStringLiteral("Dr. Mira Holt")));
    H::click(page.find(QStringLiteral("profile_change_password")));
    QVERIFY(page.find(QStringLiteral("pw-email")) != nullptr);
    QVERIFY(page.find(QStringLiteral("profile_logout")) == nullptr);
    QCOMPARE(H::textOf(page.find(QStringLiteral("pw_email"))), QStringLiteral("doctor@clinic.test"));
    H::click(page.find(QStringLiteral("pw_left_button")));
    QVERIFY(page.find(QStringLiteral("pw-email")) == nullptr);
    QVERIFY(page.find(QStringLiteral("profile_logout")) != nullptr);
  }
};

// The class is declared in a .cpp file, so its generated moc code has to be included here, after
// the class.
QTEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
