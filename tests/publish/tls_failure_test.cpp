#include "publish/tls_failure.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

namespace kova::publish {
namespace {

TEST(TlsFailureText, NamesTheCauseFromTheCertificateCheckElseFromOpenSslsError) {
  struct Case {
    long verifyResult;
    const char* opensslError;
    const char* cause;  // how the text begins after "TLS: "
  };
  const Case cases[] = {
      {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "", "unknown CA"},
      {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "", "unknown CA"},
      {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "", "unknown CA"},
      {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, "", "unknown CA"},
      {X509_V_ERR_HOSTNAME_MISMATCH, "", "host name mismatch"},
      {X509_V_ERR_IP_ADDRESS_MISMATCH, "", "host name mismatch"},
      {X509_V_ERR_CERT_HAS_EXPIRED, "", "expired certificate"},
      {X509_V_ERR_CERT_NOT_YET_VALID, "", "certificate not yet valid"},
      {X509_V_ERR_CERT_REVOKED, "", "the broker's certificate was not accepted"},
      // The certificate check's result wins over the handshake's own error.
      {X509_V_ERR_HOSTNAME_MISMATCH, "error:0A000086:SSL routines::certificate verify failed", "host name mismatch"},
      {X509_V_OK, "error:0A00010B:SSL routines::wrong version number", "protocol"},
  };
  for (const Case& c : cases) {
    const std::string verifyText = c.verifyResult != X509_V_OK ? X509_verify_cert_error_string(c.verifyResult) : "";
    const std::string text = TlsFailureText(c.verifyResult, verifyText, c.opensslError, "broker.lan");
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind(std::string("TLS: ") + c.cause, 0), 0u);
    // OpenSSL's own words are kept.
    EXPECT_NE(text.find(c.verifyResult != X509_V_OK ? verifyText : std::string(c.opensslError)), std::string::npos);
  }
  EXPECT_NE(TlsFailureText(X509_V_ERR_HOSTNAME_MISMATCH, "x", "", "broker.lan").find("made out to broker.lan"),
            std::string::npos);
  // Nothing recorded: no text, the caller keeps libmosquitto's.
  EXPECT_EQ(TlsFailureText(X509_V_OK, "", "", "broker.lan"), "");
}

TEST(TlsWatch, TakesTheFirstOpenSslErrorOfTheLogAndNothingElse) {
  TlsWatch watch;
  watch.Reset();
  watch.OnLogLine("Client kova_x sending CONNECT");
  watch.OnLogLine(nullptr);
  EXPECT_EQ(watch.Describe("h"), "");
  watch.OnLogLine("OpenSSL Error[0]: error:0A000126:SSL routines::unexpected eof while reading");
  watch.OnLogLine("OpenSSL Error[1]: error:0A000197:SSL routines::shutdown while in init");
  const std::string text = watch.Describe("h");
  EXPECT_NE(text.find("protocol"), std::string::npos) << text;
  EXPECT_NE(text.find("error:0A000126:SSL routines::unexpected eof while reading"), std::string::npos) << text;
  EXPECT_EQ(text.find("shutdown while in init"), std::string::npos) << text;
  watch.Reset();  // a new attempt starts clean
  EXPECT_EQ(watch.Describe("h"), "");
}

}  // namespace
}  // namespace kova::publish
