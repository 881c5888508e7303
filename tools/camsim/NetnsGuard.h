#pragma once

namespace camsim {

// True only when this process provably runs in a network namespace other than the one of
// process 1 (the machine's own). Discovery responders answer broadcasts and multicasts, so they
// run only there.
bool InPrivateNetworkNamespace();

}  // namespace camsim
