// Test-only controls of the network transfer library. The program never calls
// these; tests use them to make the library's fixed waits short.
#pragma once

#include <cstdint>

namespace net::testing {

// The pause before a connection tries again and the number of retries that a
// connection has in all (the library's own values: 5000 ms, 999).
void set_retry_policy(int32_t pause_ms, int32_t max_retries);

// Tasks whose threads have not all finished yet.
int32_t tasks_alive();

}  // namespace net::testing
