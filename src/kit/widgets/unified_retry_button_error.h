#pragma once

#include "kit/widgets/ink_button.h"

class BusySpinner;
class LocalSvgView;
class QLabel;

// The retry button of a failed load: a refresh icon and "Retry"; while the
// caller retries, a spinner and "Retrying..." and no taps.
class UnifiedRetryButtonError final : public InkButton {
  Q_OBJECT
 public:
  struct Params {
    Callback onRetry{};
    bool isRetrying = false;
    QString label = QStringLiteral("Retry");
    QString busyLabel = QStringLiteral("Retrying...");
  };

  explicit UnifiedRetryButtonError(Params params, QWidget* parent = nullptr);

  bool isRetrying() const { return _params.isRetrying; }
  void setRetrying(bool retrying);

  QLabel* label() const { return _label; }
  LocalSvgView* icon() const { return _icon; }
  BusySpinner* spinner() const { return _spinner; }

  // Between the icon and the label, as filled buttons with an icon have.
  static constexpr int kIconGap = 8;

 private:
  void _apply();

  Params _params;
  QLabel* _label = nullptr;
  LocalSvgView* _icon = nullptr;
  BusySpinner* _spinner = nullptr;
};
