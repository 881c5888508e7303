#pragma once

// Whether an IP address text (IPv4 or IPv6, as libcurl reports a connection's peer) reaches this
// machine: loopback, the unspecified address, their IPv4-mapped forms, or an address of any of
// its interfaces (read anew at every call, as interfaces come and go).
bool IsAddressOfThisMachine(const char* ip);
