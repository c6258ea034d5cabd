#pragma once

// What the sections give the dashboard frame: each page's enter and leave
// steps, the leave guard, the steps of going home, the Patients item's steps
// and the pages themselves in every dashboard made from now on.
namespace DashboardWiring {
void install();
}  // namespace DashboardWiring
