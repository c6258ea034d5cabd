#pragma once

#include <QList>

#include "data/models/past_session_model.h"

// A planned session that can be opened for review: completed, running or partly done.
bool isViewablePastSessionPlan(const AllSessionPlan& plan);

// The past protocols with at least one session that can be opened, in their order.
QList<PastSessionModel::Datum> getFilteredPastProtocols(const QList<PastSessionModel::Datum>& pastSessions);
// The same over the registered patient hub's past protocols.
QList<PastSessionModel::Datum> getFilteredPastProtocols();
