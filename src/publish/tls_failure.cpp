#include "publish/tls_failure.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstring>

namespace kova::publish {

std::string TlsFailureText(long verifyResult, const std::string& verifyText, const std::string& opensslError,
                           const std::string& host) {
  std::string cause;
  switch (verifyResult) {
    case X509_V_OK:
      break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      cause = "unknown CA: the broker's certificate is not signed by a CA kova trusts (name the broker's CA "
              "with --cafile)";
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      cause = "host name mismatch: the broker's certificate is not made out to " + host +
              " (give --broker the name the certificate names)";
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      cause = "expired certificate: the broker's certificate has expired (the broker needs a new one)";
      break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      cause = "certificate not yet valid: check this computer's clock and the broker's certificate";
      break;
    default:
      cause = "the broker's certificate was not accepted";
      break;
  }
  if (!cause.empty()) return "TLS: " + cause + " (OpenSSL: " + verifyText + ")";
  if (opensslError.empty()) return "";
  return "TLS: protocol: the TLS handshake failed (is this the broker's TLS port? OpenSSL: " + opensslError + ")";
}

void TlsWatch::Attach(void* ssl) {
  verifyResult_ = X509_V_OK;
  hostMismatch_ = false;
  opensslError_.clear();
  if (ssl == nullptr) return;
  // The certificate check of this context runs through Verify, which keeps
  // its result; the check itself stays OpenSSL's (and libmosquitto's host
  // name check, which runs inside it).
  SSL_CTX* context = SSL_get_SSL_CTX(static_cast<SSL*>(ssl));
  if (context == nullptr) return;
  SSL_CTX_set_cert_verify_callback(
      context, [](X509_STORE_CTX* store, void* self) { return Verify(store, self); }, this);
}

int TlsWatch::Verify(void* storeContext, void* self) {
  auto* store = static_cast<X509_STORE_CTX*>(storeContext);
  const int ok = X509_verify_cert(store);
  if (ok <= 0) static_cast<TlsWatch*>(self)->verifyResult_ = X509_STORE_CTX_get_error(store);
  return ok;
}

void TlsWatch::OnLogLine(const char* line) {
  static constexpr const char kPrefix[] = "OpenSSL Error[";
  if (line == nullptr) return;
  // libmosquitto checks the host name itself, inside OpenSSL's check, which
  // then fails without saying why.
  if (std::strcmp(line, "Error: host name verification failed.") == 0) hostMismatch_ = true;
  if (std::strncmp(line, kPrefix, sizeof kPrefix - 1) != 0) return;
  const char* text = std::strstr(line, "]: ");
  // The first error reported is the one closest to the cause.
  if (opensslError_.empty()) opensslError_ = text != nullptr ? text + 3 : line;
}

std::string TlsWatch::Describe(const std::string& host) const {
  const long result = hostMismatch_ ? X509_V_ERR_HOSTNAME_MISMATCH : verifyResult_;
  return TlsFailureText(result, result != X509_V_OK ? X509_verify_cert_error_string(result) : "", opensslError_,
                        host);
}

}  // namespace kova::publish
