#pragma once

#include <QLabel>
#include <optional>

class Responsive;

// The line above a labelled field: the label, then an optional length
// counter, a red " *" for a required field and an italic " (optional)".
class FieldLabelLine final : public QLabel {
  Q_OBJECT
 public:
  struct Parts {
    QString label{};
    std::optional<QString> counter{};
    bool required = false;
    bool optional = false;
  };

  explicit FieldLabelLine(const Parts& parts, QWidget* parent = nullptr);

  void setParts(const Parts& parts);
  const Parts& parts() const { return _parts; }
  // What the line reads, without its styling.
  QString plainText() const;
  void applyResponsive(const Responsive& r);

 protected:
  // A disabled field's line is greyed, all of it.
  void changeEvent(QEvent* event) override;

 private:
  void _render();
  Parts _parts;
  double _labelPx = 14;
  double _counterPx = 12;
};
