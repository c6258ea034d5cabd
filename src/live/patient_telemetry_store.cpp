#include "live/patient_telemetry_store.h"

PatientLiveStream::PatientLiveStream(QString patientId, QObject* parent)
    : QObject(parent), _patientId(std::move(patientId)) {}

void PatientLiveStream::_deliver(const PatientLiveState& state, const std::shared_ptr<const SessionEvent>& event) {
  // First, so that an update the listener causes is delivered again.
  if (--_pending == 0) _lastQueuedEvent.reset();
  if (_closed) return;
  // The listener reads the state as it is now, not a copy of it at the update; only the event is
  // pinned to the update, so two events in one turn reach the listener as two deliveries.
  // A clear since then drops the event too.
  if (state.lastEvent == event || !state.lastEvent) {
    emit delivered(_patientId, state);
    return;
  }
  PatientLiveState pinned = state;
  pinned.lastEvent = event;
  emit delivered(_patientId, pinned);
}

void PatientLiveStream::_close() {
  if (_closed) return;
  _closed = true;
  emit closed();
  deleteLater();
}

PatientTelemetryStore::PatientTelemetryStore(QObject* parent)
    : QObject(parent),
      _deliveries(
          this,
          [](Delivery& d) {
            if (d.stream) d.stream->_deliver(*d.state, d.event);
          },
          [this] { emit deliveriesDone(); }) {}

PatientTelemetryStore::~PatientTelemetryStore() = default;

std::shared_ptr<PatientLiveState>& PatientTelemetryStore::_entry(const QString& patientId) {
  auto found = _states.find(patientId);
  if (found == _states.end()) {
    found = _states.insert(patientId, std::make_shared<PatientLiveState>());
    _order.append(patientId);
  }
  return found.value();
}

PatientLiveState& PatientTelemetryStore::stateOf(const QString& patientId) { return *_entry(patientId); }

const PatientLiveState* PatientTelemetryStore::find(const QString& patientId) const {
  const auto found = _states.constFind(patientId);
  return found == _states.constEnd() ? nullptr : found.value().get();
}

void PatientTelemetryStore::upsertPresence(const QString& patientId, PresencePayload payload) {
  auto& state = _entry(patientId);
  state->presence = std::move(payload);
  _emit(patientId, state);
}

void PatientTelemetryStore::upsertHeadband(const QString& patientId, HeadbandPayload payload) {
  auto& state = _entry(patientId);
  state->headband = std::move(payload);
  ++state->headbandMessages;
  _emit(patientId, state);
}

void PatientTelemetryStore::upsertSession(const QString& patientId, SessionTelemetryPayload payload,
                                          std::optional<QString> activeSurface, bool isForegrounded) {
  auto& state = _entry(patientId);
  state->session = std::move(payload);
  ++state->sessionMessages;
  state->isForegrounded = isForegrounded;
  state->activeSurface = std::move(activeSurface);
  _emit(patientId, state);
}

void PatientTelemetryStore::upsertEeg(const QString& patientId, EegImpedancePayload payload) {
  auto& state = _entry(patientId);
  state->eeg = std::move(payload);
  _emit(patientId, state);
}

void PatientTelemetryStore::upsertEvent(const QString& patientId, SessionEvent event) {
  auto& state = _entry(patientId);
  state->lastEvent = std::make_shared<const SessionEvent>(std::move(event));
  _emit(patientId, state);
}

void PatientTelemetryStore::_emit(const QString& patientId, const std::shared_ptr<PatientLiveState>& state) {
  emit statesChanged(patientId);
  // Listeners run later, once the burst is stored. One queued delivery already
  // reads this update, unless the update brought an event of its own: at a
  // thousand patients, each sending several kinds of message at once, a
  // delivery per message applied every patient's whole state twice over.
  PatientLiveStream* s = _streams.value(patientId);
  if (s == nullptr || s->isClosed()) return;
  if (s->_pending > 0 && s->_lastQueuedEvent == state->lastEvent) return;
  ++s->_pending;
  s->_lastQueuedEvent = state->lastEvent;
  _deliveries.push({s, state, state->lastEvent});
}

PatientLiveStream* PatientTelemetryStore::stream(const QString& patientId) {
  PatientLiveStream*& s = _streams[patientId];
  if (s == nullptr) s = new PatientLiveStream(patientId, this);
  return s;
}

QList<QPair<QString, PatientLiveState*>> PatientTelemetryStore::all() const {
  QList<QPair<QString, PatientLiveState*>> out;
  out.reserve(_order.size());
  for (const QString& id : _order) out.append({id, _states.value(id).get()});
  return out;
}

void PatientTelemetryStore::clearTelemetry(const QString& patientId) {
  const auto found = _states.find(patientId);
  if (found == _states.end()) return;
  PatientLiveState& state = *found.value();
  state.session.reset();
  state.headband.reset();
  state.eeg.reset();
  state.lastEvent.reset();
}

void PatientTelemetryStore::clearAll() {
  onClose();
  _states.clear();
  _order.clear();
}

void PatientTelemetryStore::onClose() {
  _deliveries.clear();
  const auto streams = std::exchange(_streams, {});
  for (PatientLiveStream* s : streams) s->_close();
}
