// Why a TLS connection to the broker failed, in words that say what to do,
// from OpenSSL's own error: the result of the certificate check when the
// check failed (unknown CA, host name mismatch, expired certificate), else
// the last error OpenSSL reported during the handshake (protocol).
// libmosquitto itself only says "A TLS error occurred.", logs OpenSSL's
// error queue and frees the connection's SSL before the failure reaches us;
// TlsWatch keeps what is needed while the handshake runs.
#pragma once

#include <string>

namespace kova::publish {

// `verifyResult`: an X509_V_ERR_* code, 0 (X509_V_OK) when the certificate
// check did not fail; `verifyText`: OpenSSL's text for it
// (X509_verify_cert_error_string); `opensslError`: the last error OpenSSL
// reported (ERR_error_string's text), empty when none; `host`: the broker's
// host as kova was given it.
std::string TlsFailureText(long verifyResult, const std::string& verifyText, const std::string& opensslError,
                           const std::string& host);

// Watches one connection's handshake: Attach it to the connection's SSL
// (mosquitto_ssl_get) right after the connection attempt started, feed it
// libmosquitto's log lines, and ask Describe once the attempt failed with a
// TLS error.
class TlsWatch {
 public:
  // Starts a new attempt; `ssl` may be null (no TLS).
  void Attach(void* ssl);
  // A log line of libmosquitto ("OpenSSL Error[0]: error:...", "Error: host
  // name verification failed.").
  void OnLogLine(const char* line);
  // The failure of the attempt, or empty when nothing was recorded.
  std::string Describe(const std::string& host) const;

 private:
  static int Verify(void* storeContext, void* self);
  long verifyResult_ = 0;
  bool hostMismatch_ = false;
  std::string opensslError_;
};

}  // namespace kova::publish
