#pragma once

namespace camsim {

// True only when this process provably runs in a network namespace other than the machine's own:
// one that the harness scripts/netns/netns.sh made (named "fut..." under /run/netns), or, where
// process 1's namespace can be read, any namespace other than that one. Discovery responders
// answer broadcasts and multicasts, so they run only there.
bool InPrivateNetworkNamespace();

}  // namespace camsim
