#pragma once
// What the program asks of the install lock: take it at start and hold it until the process
// ends, so that an installation or removal script sees the program run. The lock itself and
// where it lives are the system unit's (Core.Install.Linux).

namespace quenvail::os {

// Takes the lock without waiting; a failure leaves it not held and has no other effect.
void HoldInstallLock();

}  // namespace quenvail::os
