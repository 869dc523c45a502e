#include "net/http/Wirelo.Http.Tls.h"

#include <exception>
#include <string>
#include <utility>

namespace quenvail::net {

TWireloHttpsClient::TWireloHttpsClient(crypto::tls::TWireloTlsServerTrust trust) : Trust(std::move(trust)) {}

std::unique_ptr<TWireloStreamTransport> TWireloHttpsClient::CreateTransport(const TWireloUrl& url) {
    if (url.Scheme != "https") return TWireloHttpClient::CreateTransport(url);
    auto socket = ConnectSocket(url);
    try {
        return std::make_unique<TWireloTlsTransport>(std::move(socket), url.Host, Trust);
    } catch (const EWireloException&) {
        throw;
    } catch (const std::exception& e) {
        // Execute reports failures of the networking family; a TLS set-up error is one.
        throw EWireloException(std::string("TLS: ") + e.what());
    }
}

}  // namespace quenvail::net
