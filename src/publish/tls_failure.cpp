/*
 * Turns a failed TLS handshake into one line for the user. Evidence comes from two sides: the
 * verify callback installed by Context stores the certificate check's code, and OnLogLine stores
 * the first OpenSSL error found in the log. Describe hands both to TlsFailureText, where the
 * certificate code wins. Reset clears both records but keeps the context, which is made once and
 * freed by the destructor.
 */
#include "publish/tls_failure.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstring>

#ifdef _WIN32
#include "publish/windows_roots.h"
#endif

namespace kova::publish {

// With a failed check `opensslError` is ignored: an expired certificate gives the "expired
// certificate" text even if a handshake error was logged too. With X509_V_OK and no logged error
// the result is empty.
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

TlsWatch::~TlsWatch() {
  if (context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void* TlsWatch::Context(const std::string& caFile, const std::string& caFolder, const std::string& host) {
  // Later calls get the first context whatever their arguments, so another host or CA needs
  // another TlsWatch.
  if (context_ != nullptr) return context_;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  const bool named = !caFile.empty() || !caFolder.empty();
#ifdef _WIN32
  // Neither named: the system's CAs, which Windows keeps in its ROOT store.
  if (!named && AddWindowsRoots(SSL_CTX_get_cert_store(context)) < 0) {
    SSL_CTX_free(context);
    return nullptr;
  }
#endif
  if (named && SSL_CTX_load_verify_locations(context, caFile.empty() ? nullptr : caFile.c_str(),
                                             caFolder.empty() ? nullptr : caFolder.c_str()) != 1) {
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // OpenSSL checks the name (or the address) the broker was given by, in the
  // check whose result Verify keeps.
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  // The context keeps this raw pointer, so the TlsWatch must outlive the handshakes made with it.
  SSL_CTX_set_cert_verify_callback(
      context, [](X509_STORE_CTX* store, void* self) { return Verify(store, self); }, this);
  // Stored only after the steps above, so a failed call leaves null and the next one tries again.
  context_ = context;
  return context_;
}

void TlsWatch::Reset() {
  verifyResult_ = X509_V_OK;
  opensslError_.clear();
}

int TlsWatch::Verify(void* storeContext, void* self) {
  auto* store = static_cast<X509_STORE_CTX*>(storeContext);
  const int ok = X509_verify_cert(store);
  // Zero is a rejected certificate, a negative value a check that could not run. Success does not
  // overwrite an earlier code, hence Reset before each attempt.
  if (ok <= 0) static_cast<TlsWatch*>(self)->verifyResult_ = X509_STORE_CTX_get_error(store);
  return ok;
}

void TlsWatch::OnLogLine(const char* line) {
  static constexpr const char kPrefix[] = "OpenSSL Error[";
  if (line == nullptr || std::strncmp(line, kPrefix, sizeof kPrefix - 1) != 0) return;
  const char* text = std::strstr(line, "]: ");
  // The first error reported is the one closest to the cause.
  if (opensslError_.empty()) opensslError_ = text != nullptr ? text + 3 : line;
}

std::string TlsWatch::Describe(const std::string& host) const {
  return TlsFailureText(verifyResult_, verifyResult_ != X509_V_OK ? X509_verify_cert_error_string(verifyResult_) : "",
                        opensslError_, host);
}

}  // namespace kova::publish
