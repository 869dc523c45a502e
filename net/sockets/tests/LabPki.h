#pragma once
// Keys and certificates for the TLS lab tests, made with openssl in one folder: CA
// certificates, leaves issued by them (with the validity dates a test asks for), self-signed
// leaves, a trust setting of one CA file and the SHA-256 of a certificate's public key as
// openssl computes it. Every file is named <name>.key or <name>.crt; a failing openssl run
// raises std::runtime_error with its output.

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "tests/netns/Process.h"

namespace quenvail::net::testing {

class LabPki {
public:
    // The folder must exist; the openssl configuration is written into it.
    explicit LabPki(std::string dir) : dir_(std::move(dir)) {
        std::ofstream(dir_ + "/pki.cnf") << kConfig;
        std::ofstream(dir_ + "/index.txt");
    }

    std::string Crt(const std::string& name) const { return dir_ + "/" + name + ".crt"; }
    std::string KeyPath(const std::string& name) const { return dir_ + "/" + name + ".key"; }

    // A key pair: "rsa" (2048 bits) or a curve ("P-256", "P-384", "P-521").
    void Key(const std::string& name, const std::string& type) const {
        std::vector<std::string> argv = {"openssl", "genpkey", "-out", KeyPath(name)};
        if (type == "rsa") {
            argv.insert(argv.end(), {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
        } else {
            argv.insert(argv.end(), {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + type});
        }
        Run(argv);
    }

    // A self-signed CA certificate with a fresh key of the same name (a type as for Key).
    void Root(const std::string& name, const std::string& commonName, const std::string& keyType = "P-256") const {
        Key(name, keyType);
        Run(Openssl({"req", "-new", "-x509", "-key", KeyPath(name), "-subj", "/CN=" + commonName, "-days", "30",
                     "-extensions", "ca_cert", "-out", Crt(name)}));
    }

    // A certificate for the key, signed by the issuer (a name made here). section: "ca_cert" for
    // an intermediate, "rsa_leaf" or "ec_leaf" for a TLS server's certificate naming san
    // (e.g. "DNS:mail.lab.test"). Valid for 30 days from now unless both dates are given
    // (YYYYMMDDHHMMSSZ).
    void Issue(const std::string& name, const std::string& key, const std::string& issuer, const std::string& commonName,
               const std::string& section, const std::string& san = "", const std::string& notBefore = "",
               const std::string& notAfter = "") const {
        const std::string request = dir_ + "/" + name + ".csr";
        Run(Openssl({"req", "-new", "-key", KeyPath(key), "-subj", "/CN=" + commonName, "-out", request}, san));
        std::vector<std::string> argv = {"ca", "-batch", "-notext", "-cert", Crt(issuer), "-keyfile", KeyPath(issuer),
                                         "-in", request, "-extensions", section, "-out", Crt(name)};
        if (notBefore.empty()) {
            argv.insert(argv.end(), {"-days", "30"});
        } else {
            argv.insert(argv.end(), {"-startdate", notBefore, "-enddate", notAfter});
        }
        Run(Openssl(argv, san));
    }

    // A self-signed server certificate for the key naming san.
    void SelfSigned(const std::string& name, const std::string& key, const std::string& commonName,
                    const std::string& section, const std::string& san) const {
        Run(Openssl({"req", "-new", "-x509", "-key", KeyPath(key), "-subj", "/CN=" + commonName, "-days", "30",
                     "-extensions", section, "-out", Crt(name)},
                    san));
    }

    // Trust in the CA certificate alone: no system bundle, no directory.
    crypto::tls::TWireloTlsServerTrust TrustOnly(const std::string& name) const {
        crypto::tls::TWireloTlsTrustSettings settings;
        settings.caFile = Crt(name);
        return {crypto::tls::TWireloTlsTrustStore::Load(settings), std::nullopt, std::nullopt};
    }

    // Trust in the certificate's key alone (a pin), with no anchor.
    crypto::tls::TWireloTlsServerTrust Pinned(const std::string& name) const {
        return {crypto::tls::TWireloTlsTrustStore::Load({}), KeyFingerprint(name), std::nullopt};
    }

    // The SHA-256 of the certificate's DER SubjectPublicKeyInfo, as openssl writes it out.
    crypto::TBytes KeyFingerprint(const std::string& name) const {
        const testsupport::ExecResult r =
            Run({"sh", "-c", "openssl x509 -pubkey -noout -in \"$1\" | openssl pkey -pubin -outform DER | sha256sum",
                 "sh", Crt(name)});
        return crypto::testsupport::Hex(r.out.substr(0, 64));
    }

private:
    // An openssl command with this folder's configuration; san fills subjectAltName.
    std::vector<std::string> Openssl(std::vector<std::string> arguments, const std::string& san = "") const {
        std::vector<std::string> argv = {"env", "LAB_DIR=" + dir_, "LAB_SAN=" + (san.empty() ? "DNS:unused.invalid" : san),
                                         "openssl", arguments.front(), "-config", dir_ + "/pki.cnf"};
        argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
        return argv;
    }

    testsupport::ExecResult Run(const std::vector<std::string>& argv) const {
        const testsupport::ExecResult r = testsupport::RunProcess(argv, std::chrono::seconds(60));
        if (!r.Ok()) {
            std::string command;
            for (const std::string& word : argv) command += word + " ";
            throw std::runtime_error(command + ": " + r.Describe());
        }
        return r;
    }

    static constexpr const char* kConfig = R"(
[ca]
default_ca = lab
[lab]
database = $ENV::LAB_DIR/index.txt
new_certs_dir = $ENV::LAB_DIR
rand_serial = yes
unique_subject = no
default_md = sha256
policy = any_name
[any_name]
commonName = supplied
[req]
distinguished_name = empty_name
[empty_name]
[ca_cert]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[rsa_leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $ENV::LAB_SAN
[ec_leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $ENV::LAB_SAN
)";

    std::string dir_;
};

}  // namespace quenvail::net::testing
