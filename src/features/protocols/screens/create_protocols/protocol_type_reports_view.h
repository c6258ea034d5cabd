#pragma once

class QWidget;

// The patient's reports as the protocol type page shows them: the compact
// reports table, 650 units high. Its one maker, so the page never names the
// list itself.
QWidget* makeProtocolTypeReportsView(QWidget* parent);
