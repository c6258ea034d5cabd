#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "data/models/doctor_resources_model.h"

class PdfDocumentViewer;
class PdfViewerController;
class QStackedWidget;
class QLabel;

// The resources page: the library's list panel (folders, or one folder's
// documents) beside the document area.
class PdfViewerSection final : public QWidget {
  Q_OBJECT
 public:
  explicit PdfViewerSection(QWidget* parent = nullptr);

  PdfViewerController* controller() const { return _controller; }
  // Whether the pending list has arrived, and what it holds.
  bool isListComplete() const { return _listComplete; }
  const QList<DoctorResourcesModel::Datum>& resources() const { return _resources; }
  PdfDocumentViewer* viewer() const { return _viewer; }
  QStackedWidget* documentArea() const { return _documentArea; }

  // Starts a new pending list ("Refresh Resources" does the same).
  void refreshResources();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> _loadResources();
  void _bind();
  void _rebuildPanel();
  void _refreshDocumentArea();
  void _applyScale();
  QWidget* _buildExpandedPanel(QWidget* parent);
  QWidget* _buildFolderList(QWidget* parent);
  QWidget* _buildDocumentList(QWidget* parent);
  QWidget* _buildPrompt(QWidget* parent);
  QWidget* _buildLoading(QWidget* parent);

  QPointer<PdfViewerController> _controller;
  QList<DoctorResourcesModel::Datum> _resources;
  bool _listComplete = false;
  quint64 _listGeneration = 0;
  double _scale = 1;
  QWidget* _panelHost = nullptr;
  QWidget* _panel = nullptr;
  QStackedWidget* _documentArea = nullptr;
  PdfDocumentViewer* _viewer = nullptr;
  QWidget* _watchedWindow = nullptr;
  bool _rebuildQueued = false;
};
