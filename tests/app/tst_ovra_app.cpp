#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include "app/ovra_app.h"
#include "core/constants/app_fonts.h"
#include "core/constants/theme.h"
#include "core/utils/registry.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "kit/widgets/guidance_assets.h"
#include "kit/widgets/navigator.h"

namespace {
class ReadyProbe final : public QObject, public Lifecycle {
 public:
  void onReady() override { ++readyCount; }
  int readyCount = 0;
};
}  // namespace

class TestOvraApp : public QObject {
  Q_OBJECT
 private slots:
  void init() { Registry::instance().reset(); }
  void cleanup() { Registry::instance().reset(); }

  // First of all: the fonts are registered once per process, and any window
  // made at once would have done it already.
  void fontsRegisteredOnceShownReachWhatWasMadeBefore() {
    QVERIFY(!QFontDatabase::families().contains(QLatin1String(AppFonts::kShippedFamily)));
    OvraApp app(nullptr, OvraApp::Fonts::onceShown);
    auto* home = new QLabel(QStringLiteral("Login"));
    QVERIFY(!QFontDatabase::families().contains(QLatin1String(AppFonts::kShippedFamily)));
    app.run(home);
    QVERIFY(QFontDatabase::families().contains(QLatin1String(AppFonts::kShippedFamily)));
    QTRY_COMPARE(home->font().families().constFirst(), baseTheme().fontFamily);
    QCOMPARE(QFontInfo(home->font()).family(), QLatin1String(AppFonts::kShippedFamily));
  }

  void windowCannotBeMadeSmallerThanTheMinimum() {
    OvraApp app;
    app.run(new QLabel(QStringLiteral("home")));
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    app.resize(800, 600);
    QCOMPARE(app.minimumSize(), QSize(1366, 768));
    QVERIFY(app.width() >= 1366);
    QVERIFY(app.height() >= 768);
  }

  void startupRegistrationsGetReadyAfterTheFirstFrame() {
    auto* probe = Registry::instance().put(std::make_unique<ReadyProbe>());
    OvraApp app;
    QCOMPARE(probe->readyCount, 0);
    app.run(new QLabel(QStringLiteral("home")));
    QTRY_COMPARE(probe->readyCount, 1);
  }

  // The shipped font, not whatever the machine has: every text of the
  // window resolves the theme's family to it, in each weight the screens use.
  void textIsSetInTheShippedThemeFont_data() {
    QTest::addColumn<int>("weight");
    for (const int weight : {400, 500, 600, 700}) QTest::newRow(qPrintable(QString::number(weight))) << weight;
  }
  void textIsSetInTheShippedThemeFont() {
    QFETCH(int, weight);
    OvraApp app;
    QVERIFY(QFontDatabase::families().contains(QLatin1String(AppFonts::kShippedFamily)));
    QLabel label(QStringLiteral("Login"), &app);
    QFont font = label.font();
    QCOMPARE(font.families().constFirst(), baseTheme().fontFamily);
    font.setWeight(static_cast<QFont::Weight>(weight));
    const QFontInfo resolved(font);
    QCOMPARE(resolved.family(), QLatin1String(AppFonts::kShippedFamily));
    QCOMPARE(resolved.weight(), weight);
    // Characters the subset lacks come from the system's sans-serif.
    QCOMPARE(font.families().size(), 2);
  }

  // Every picture the console carries that letters words (the start screen,
  // the logo, the What's New and carousel pictures) draws them exactly as it
  // would with its text set in the family the shipped font files declare, not
  // in a list or a generic family the machine resolves to its own fallback.
  void everyLetteredPictureIsSetInTheShippedThemeFont() {
    OvraApp app;
    ensureGuidanceAssets();
    OnboardingCarouselView::ensureAssets();
    QVERIFY(QFontDatabase::families().contains(QLatin1String(AppFonts::kShippedFamily)));
    static const QRegularExpression family(QStringLiteral("font-family=\"[^\"]*\""));
    // The start screen's rings move: both renderings are taken at rest.
    static const QRegularExpression animation(QStringLiteral("<animate[^>]*/>"));
    const auto render = [](const QString& svg) {
      QSvgRenderer renderer(svg.toUtf8());
      QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      renderer.render(&painter);
      return image;
    };
    QStringList lettered;
    QDirIterator pictures(QStringLiteral(":/"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext()) {
      const QString path = pictures.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QString shipped = QString::fromUtf8(file.readAll());
      if (!shipped.contains(QLatin1String("<text"))) continue;
      lettered << path;
      QVERIFY2(shipped.contains(family), qPrintable(path + QStringLiteral(" names no font")));
      shipped.remove(animation);
      QString themed = shipped;
      themed.replace(family, QStringLiteral("font-family=\"%1\"").arg(QLatin1String(AppFonts::kShippedFamily)));
      QVERIFY2(render(shipped) == render(themed), qPrintable(path + QStringLiteral(" is lettered in another font")));
    }
    for (const char* picture : {":/images/splash_screen.svg", ":/whats_new_files/whats_new3.svg",
                                ":/onboarding_carousels/onboarding_1.svg"}) {
      QVERIFY2(lettered.contains(QLatin1String(picture)), picture);
    }
  }

  void navigatorReplacesAndPops() {
    OvraApp app;
    auto* home = new QLabel(QStringLiteral("home"));
    app.run(home);
    Navigator* nav = app.navigator();
    QCOMPARE(Navigator::root(), nav);
    QCOMPARE(nav->top(), home);
    auto* second = new QLabel(QStringLiteral("second"));
    nav->push(second);
    QCOMPARE(nav->depth(), 2);
    QVERIFY(nav->pop());
    QCOMPARE(nav->top(), home);
    QVERIFY(!nav->pop());
    auto* third = new QLabel(QStringLiteral("third"));
    nav->pushReplacement(third);
    QCOMPARE(nav->depth(), 1);
    QCOMPARE(nav->top(), third);
  }
};

QTEST_MAIN(TestOvraApp)
#include "tst_ovra_app.moc"
