#pragma once

#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QVariantAnimation;

// The home page's right-hand column: the practice overview with its
// Total / This Month switch and month-over-month badges, and the two clinical
// document banners.
class HomeRightSection final : public QWidget {
  Q_OBJECT
 public:
  // The placeholders' colour swing, one way.
  static constexpr int kPulseMs = 1000;

  explicit HomeRightSection(QWidget* parent = nullptr);

  bool showTotal() const { return _showTotal; }
  void setShowTotal(bool total);
  QWidget* overview() const { return _overview; }
  QAbstractButton* totalOption() const { return _total; }
  QAbstractButton* monthOption() const { return _month; }
  // The placeholders' animation while it runs, else nullptr.
  QVariantAnimation* pulse() const { return _pulse; }

  // Address of a document on the clinical documents' host.
  static QString documentAddress(const QString& path);

  void rebuildOverview();

 private:
  QWidget* _banner(const QString& title, const QString& description, const QString& tag, QRgb start, QRgb end,
                   const QString& address, const char* key);

  bool _showTotal = true;
  QWidget* _overview = nullptr;
  QWidget* _content = nullptr;
  QAbstractButton* _total = nullptr;
  QAbstractButton* _month = nullptr;
  QVariantAnimation* _pulse = nullptr;
};
