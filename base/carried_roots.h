#pragma once
// The public root certificates of the certificate authority that issues the
// backend's certificates, carried in the program so that a machine whose
// system store lacks them can still verify the backend. They are public
// trust anchors, not secrets.
//
// Carried: ISRG Root X1 (RSA 4096) and ISRG Root X2 (ECDSA P-384). The
// newer ISRG Root YR and Root YE are not carried yet: until they are, chains
// issued under them verify through the cross-signed certificate that the
// server sends, which ends in X1 (and X2).
#include <array>
#include <string_view>

namespace base {

// One X.509 certificate each, PEM (64 characters a line).
extern const std::string_view ISRG_ROOT_X1_PEM;  // SHA-256 96BCEC06...BDDF08C6
extern const std::string_view ISRG_ROOT_X2_PEM;  // SHA-256 69729B8E...3CCB1470

// Every carried root, joined in the order above: the only form the TLS code
// loads.
extern const std::string_view LETS_ENCRYPT_ROOTS_PEM;

// The four roots the app's process adds to its default trust, by name, in
// their fixed order; a root not carried has an empty PEM.
struct BundledRoot {
  std::string_view name;
  std::string_view pem;
};
extern const std::array<BundledRoot, 4> BUNDLED_ROOTS;

}  // namespace base
