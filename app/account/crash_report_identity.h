#pragma once
// The crash-report client told who is signed in: the scope an identity
// gives, applied to the client.
#include "app/account/log_identity.h"

namespace uiruntime {
class CrashReporting;
}

namespace app {

void applyCrashReportScope(uiruntime::CrashReporting& client, const CrashReportScope& scope);
// At logout: no user, neither tag.
void clearCrashReportIdentity(uiruntime::CrashReporting& client);

}  // namespace app
