#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QStackedWidget;
class ResponsiveBuilder;

// The release's highlights: seven feature cards and three planned features.
// Nothing shows but a spinner until all nine pictures are in the image cache.
class WhatsNewSection final : public QWidget {
  Q_OBJECT
 public:
  struct Feature {
    QString badge;
    QString version;
    QString title;
    QString description;
    QString firstStatValue;
    QString firstStatLabel;
    QString secondStatValue;
    QString secondStatLabel;
    QString image;
  };
  struct ComingSoonItem {
    QString title;
    QString description;
  };

  static const QList<Feature>& features();
  static const QList<ComingSoonItem>& comingSoonItems();
  static QString headerImage();
  static QString bottomCardImage();
  // Header, the seven features' pictures in order, then the planned-features background.
  static QStringList imagePaths();
  // The picture loaded for path; null until loaded, or when it could not be.
  static QImage cachedImage(const QString& path);
  static void clearImageCache();

  explicit WhatsNewSection(QWidget* parent = nullptr);

  bool imagesReady() const { return _imagesReady; }
  bool precacheStarted() const { return _precacheStarted; }
  // The page built once the pictures are ready; nullptr before.
  ResponsiveBuilder* readyPage() const { return _ready; }

 signals:
  void imagesReadyChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> _precacheAllImages();

  bool _imagesReady = false;
  bool _precacheStarted = false;
  QStackedWidget* _stack = nullptr;
  ResponsiveBuilder* _ready = nullptr;
};
