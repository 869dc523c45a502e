#pragma once
// The blocking client with https: a TLS transport on the TCP connection, judging the
// server against the trust the caller gives (anchors, or a pinned key). Plain http still
// goes through the inherited connection.

#include <memory>

#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "net/http/Wirelo.Http.Sync.h"

namespace quenvail::net {

class TWireloHttpsClient : public TWireloHttpClient {
public:
    // The default trust is the system's anchors with no pin.
    explicit TWireloHttpsClient(crypto::tls::TWireloTlsServerTrust trust = {});

    // Used for every new TLS connection.
    crypto::tls::TWireloTlsServerTrust Trust;

protected:
    // "https": the connected socket wrapped in a TLS transport with the URL's host as the
    // server name; anything else as the plain client.
    std::unique_ptr<TWireloStreamTransport> CreateTransport(const TWireloUrl& url) override;
};

}  // namespace quenvail::net
