#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

// The colour key under the session calendar: five dots with their labels.
class SessionLegendWidget final : public QWidget {
  Q_OBJECT
 public:
  explicit SessionLegendWidget(QWidget* parent = nullptr);

  static QWidget* _buildLegendItem(const QColor& color, const QString& label, std::optional<QColor> textColor,
                                   QWidget* parent);
};
