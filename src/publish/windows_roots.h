// The system's CAs on Windows: OpenSSL does not read the Windows certificate
// stores, so the certificates of the ROOT store are copied into the client's
// own TLS context (tls_failure.h), which checks the broker's certificate and
// name with them.
#pragma once

typedef struct x509_store_st X509_STORE;

namespace kova::publish {

// Adds every certificate of the ROOT system store to `store`; returns how
// many were added (-1 when the store cannot be opened).
int AddWindowsRoots(X509_STORE* store);

}  // namespace kova::publish
