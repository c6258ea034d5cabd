#pragma once

#include <QFont>
#include <QPointer>
#include <optional>

#include "core/constants/theme.h"
#include "kit/widgets/ink_button.h"

class QHBoxLayout;
class QLabel;

// The common button: filled or outlined, with a label and an optional leading
// widget and trailing icon. Lengths are logical pixels; a length left out takes
// its default from the scale of the screen the button is on.
class AppButton final : public InkButton {
  Q_OBJECT
 public:
  struct Params {
    std::optional<double> width{};
    std::optional<double> height{};
    QString text{};
    Callback onTap{};
    QColor color = QColor::fromRgba(AppColors::kPrimaryButton);
    QColor borderColor = QColor::fromRgba(AppColors::kPrimaryButton);
    std::optional<double> borderWidth{};  // 1 x scale
    QColor textColor = QColor::fromRgba(AppColors::kWhite);
    std::optional<QMarginsF> padding{};  // 14 x scale on every side
    std::optional<double> fontSize{};    // sp(18) of the screen's scale record
    QFont::Weight fontWeight = QFont::Bold;
    Qt::Alignment textAlign = Qt::AlignHCenter;
    bool isFilled = true;
    bool showBorder = false;
    std::optional<double> radius{};  // 10 x scale
    // Both are owned by the button from here on.
    QWidget* leading = nullptr;
    QWidget* trailingIcon = nullptr;
    Qt::Alignment mainAxisAlignment = Qt::AlignHCenter;
  };

  explicit AppButton(Params params, QWidget* parent = nullptr);

  // Replaces every setting; a leading widget or icon no longer given is deleted.
  void setParams(Params params);
  const Params& params() const { return _params; }
  // The label, or nullptr while the text is empty.
  QLabel* label() const { return _label; }

 protected:
  bool event(QEvent* event) override;

 private:
  void _build();

  Params _params;
  QHBoxLayout* _row = nullptr;
  QLabel* _label = nullptr;
  double _builtScale = -1;
};
