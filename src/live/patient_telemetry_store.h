#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/utils/later_queue.h"
#include "core/utils/registry.h"
#include "live/models/eeg_impedance_payload.h"
#include "live/models/headband_payload.h"
#include "live/models/presence_payload.h"
#include "live/models/session_event_payloads.h"
#include "live/models/session_telemetry_payload.h"

// The newest payload of each kind from one patient. The store hands out the
// same object every time and updates it in place.
struct PatientLiveState {
  std::optional<PresencePayload> presence;
  std::optional<HeadbandPayload> headband;
  std::optional<SessionTelemetryPayload> session;
  std::optional<EegImpedancePayload> eeg;
  // A new object per received event, so a reader can tell an event it has
  // handled from a new one with the same content.
  std::shared_ptr<const SessionEvent> lastEvent;
  bool isForegrounded = true;
  std::optional<QString> activeSurface;
  // Counts the session messages stored, so a reader can tell a new one from
  // the same one carried along by another kind of message.
  quint64 sessionMessages = 0;
  // The same for headband messages.
  quint64 headbandMessages = 0;
};

// One patient's change notices. delivered() runs later than the update that
// caused it (see LaterQueue) and carries the live state as it is by then, so
// the updates of one burst are delivered once, except for lastEvent: each
// event gets a delivery of its own, pinned to it, so no event is skipped.
class PatientLiveStream final : public QObject {
  Q_OBJECT
 public:
  explicit PatientLiveStream(QString patientId, QObject* parent = nullptr);
  const QString& patientId() const { return _patientId; }
  bool isClosed() const { return _closed; }

 signals:
  void delivered(const QString& patientId, const PatientLiveState& state);
  // No delivery follows; the stream is deleted soon after.
  void closed();

 private:
  friend class PatientTelemetryStore;
  void _deliver(const PatientLiveState& state, const std::shared_ptr<const SessionEvent>& event);
  void _close();

  QString _patientId;
  bool _closed = false;
  // Deliveries queued and not yet run, and the event the last of them is pinned to.
  int _pending = 0;
  std::shared_ptr<const SessionEvent> _lastQueuedEvent;
};

// The live state of every patient heard from in this run. It keeps payloads;
// it does not interpret them.
class PatientTelemetryStore final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  explicit PatientTelemetryStore(QObject* parent = nullptr);
  ~PatientTelemetryStore() override;

  // Made empty (isForegrounded true) on first request; the same object afterwards.
  PatientLiveState& stateOf(const QString& patientId);
  // Nothing when the patient has not been heard from; never creates one.
  const PatientLiveState* find(const QString& patientId) const;
  bool contains(const QString& patientId) const { return _states.contains(patientId); }

  void upsertPresence(const QString& patientId, PresencePayload payload);
  void upsertHeadband(const QString& patientId, HeadbandPayload payload);
  void upsertSession(const QString& patientId, SessionTelemetryPayload payload, std::optional<QString> activeSurface,
                     bool isForegrounded);
  void upsertEeg(const QString& patientId, EegImpedancePayload payload);
  void upsertEvent(const QString& patientId, SessionEvent event);

  // Made on first request and kept; silent until the patient's next update.
  PatientLiveStream* stream(const QString& patientId);

  // Every (patient id, state), in the order the patients were first heard from.
  QList<QPair<QString, PatientLiveState*>> all() const;
  QStringList patientIds() const { return _order; }

  // Drops session, headband, EEG and the last event; presence, foreground and
  // surface stay. Tells nobody.
  void clearTelemetry(const QString& patientId);

  // Closes every stream.
  void onClose() override;
  // Sign-out: forgets every patient and closes every stream.
  void clearAll();

 signals:
  // The map of states changed: sent at once for every update, whichever
  // patient, even though the state object stays the same.
  void statesChanged(const QString& patientId);
  // Every stream delivery due so far has run: once per burst of deliveries,
  // in the loop turn that ran them.
  void deliveriesDone();

 private:
  void _emit(const QString& patientId, const std::shared_ptr<PatientLiveState>& state);
  std::shared_ptr<PatientLiveState>& _entry(const QString& patientId);

  QHash<QString, std::shared_ptr<PatientLiveState>> _states;
  QStringList _order;
  QHash<QString, PatientLiveStream*> _streams;
  struct Delivery {
    QPointer<PatientLiveStream> stream;
    std::shared_ptr<PatientLiveState> state;
    std::shared_ptr<const SessionEvent> event;
  };
  LaterQueue<Delivery> _deliveries;
};
