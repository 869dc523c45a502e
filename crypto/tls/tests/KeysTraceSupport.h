#pragma once
// The published TLS 1.3 traces for the key schedule tests. g++ 12 at -O1 reports a false
// "may be used uninitialized" inside the standard library's <regex>, which the trace
// reader uses; it is silenced for the files that include this one.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "crypto/tls/tests/TlsTraceSupport.h"
