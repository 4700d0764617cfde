// kova-root-store add|remove CERT.der: puts a certificate into the current
// user's ROOT store, or takes it out, for the test of TLS that trusts the
// Windows store (under wine, which asks no one). Exit 0 when done; removing
// a certificate that is not there is done too.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
    std::fprintf(stderr, "usage: kova-root-store add|remove CERT.der\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (der.empty()) {
    std::fprintf(stderr, "kova-root-store: cannot read %s\n", argv[2]);
    return 1;
  }
  const CERT_CONTEXT* cert =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (cert == nullptr || store == nullptr) {
    std::fprintf(stderr, "kova-root-store: not a certificate, or no ROOT store (error %lu)\n", GetLastError());
    return 1;
  }
  bool ok = true;
  if (std::strcmp(argv[1], "add") == 0) {
    ok = CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
  } else {
    const CERT_CONTEXT* found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    if (found != nullptr) ok = CertDeleteCertificateFromStore(found) != FALSE;  // frees `found`
  }
  if (!ok) std::fprintf(stderr, "kova-root-store: %s failed (error %lu)\n", argv[1], GetLastError());
  CertFreeCertificateContext(cert);
  CertCloseStore(store, 0);
  return ok ? 0 : 1;
}
