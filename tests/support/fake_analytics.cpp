/*
 * Hands the registry a ClarityController built over this object's own service.
 */
#include "support/fake_analytics.h"

#include "core/utils/registry.h"
#include "state/clarity_controller.h"

void FakeAnalytics::install() { Registry::instance().put(std::make_unique<ClarityController>(*service)); }
