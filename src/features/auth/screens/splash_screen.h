#pragma once

#include <QWidget>

// The start screen: the logo while start-up routing runs.
class SplashScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget* parent = nullptr);
};
