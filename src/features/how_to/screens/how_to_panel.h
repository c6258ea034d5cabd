#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

// The getting-started page: how-to sections whose items run a guide or open a
// page, and a search over the item labels.
class HowToPanel final : public QWidget {
  Q_OBJECT
 public:
  struct Item {
    QString label;
    std::function<void()> onTap;
  };
  struct Section {
    QString title;
    QString description;
    QList<Item> items;
  };
  struct SearchResult {
    Item item;
    QString sectionTitle;
  };

  static inline int searchDebounceMs = 300;
  static inline const QString kGuidePausedTitle = QStringLiteral("Paused while a patient needs your attention");

  explicit HowToPanel(QWidget* parent = nullptr);

  QLineEdit* searchField() const { return _search; }
  // The query the page shows: trimmed, lower case.
  QString query() const { return _query; }

 private:
  QList<Section> _sections();
  // Starts the guide now, or once no patient needs the doctor any more.
  void _runGuide(const std::function<QCoro::Task<>()>& start);
  QList<SearchResult> _searchIndex();
  QList<SearchResult> _matchesFor(const QString& query);
  void _onSearchChanged(const QString& text);
  void _clearSearch();
  void _rebuild();
  QWidget* _sectionCard(const Section& section, int firstIndex);

  QLineEdit* _search = nullptr;
  QToolButton* _clear = nullptr;
  QTimer* _debounce = nullptr;
  QString _query;
  QStackedWidget* _body = nullptr;
  QWidget* _sectionsRow = nullptr;
  QLabel* _resultsHeading = nullptr;
  QGridLayout* _resultsGrid = nullptr;
  QWidget* _resultsHost = nullptr;
  QLabel* _noResultTitle = nullptr;
};
