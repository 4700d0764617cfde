// Why a TLS connection to the broker failed, in words that say what to do,
// from OpenSSL's own error: the result of the certificate check when the
// check failed (unknown CA, host name mismatch, expired certificate), else
// the last error OpenSSL reported during the handshake (protocol).
// libmosquitto itself only says "A TLS error occurred.", logs OpenSSL's
// error queue and frees the connection's SSL before the failure reaches us;
// TlsWatch keeps what is needed while the handshake runs. Its context is
// the client's own (libmosquitto makes its context inside the first
// connect, too late to watch a handshake that fails at once, and checks the
// host name in a callback of its own that gives OpenSSL no reason).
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

// Watches the handshakes of one client: its TLS context (Context, given to
// libmosquitto as the context to use as it is) checks the certificate and
// the broker's name with OpenSSL, through Verify, which keeps the check's
// result; Reset
// before each connection attempt, feed it libmosquitto's log lines, and ask
// Describe once the attempt failed with a TLS error.
class TlsWatch {
 public:
  TlsWatch() = default;
  ~TlsWatch();
  TlsWatch(const TlsWatch&) = delete;
  TlsWatch& operator=(const TlsWatch&) = delete;

  // The SSL_CTX for a broker reached as `host`, trusting the CAs of `caFile`
  // or else of `caFolder` (neither on Windows: the ROOT system store); made
  // at the first call; null when OpenSSL could not make it or read the CAs.
  void* Context(const std::string& caFile, const std::string& caFolder, const std::string& host);
  // A new attempt starts clean.
  void Reset();
  // A log line of libmosquitto ("OpenSSL Error[0]: error:...").
  void OnLogLine(const char* line);
  // The failure of the attempt, or empty when nothing was recorded.
  std::string Describe(const std::string& host) const;

 private:
  static int Verify(void* storeContext, void* self);
  void* context_ = nullptr;
  long verifyResult_ = 0;
  std::string opensslError_;
};

}  // namespace kova::publish
