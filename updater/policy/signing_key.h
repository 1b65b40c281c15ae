#pragma once
// The Ed25519 public key update packages must be signed with, as the build
// was configured (UPDATE_SIGNING_PUBLIC_KEY, or the development key by
// name with UPDATER_TRUST_DEVELOPMENT_KEY): 64 lower-case hexadecimal
// digits, or nothing at all, and then no package is trusted.
//
// The key lies in a slot after a fixed tag, so that a test can make a copy
// of a built program (setup, the updater, libapp.so) that trusts the test's
// own key: scripts/stamp-signing-key.sh writes the key after the tag. The
// program itself only reads the slot. The tests' programs define the slot
// themselves (updater/tests/support/test_package.cpp), and the linker then
// never takes the build's definition (policy/signing_key.cpp, which holds
// nothing else for that reason).
#include <string>

namespace ovelin::updater {

struct SigningKeySlot {
  // "OVELIN-SIGNING-KEY-SLOT" and its terminating zero. Written only where
  // a slot is defined: the text must stand once in a program's file.
  char tag[24];
  // The key's hexadecimal digits, zero bytes when there is none.
  char key_hex[65];
};

// Volatile: read as the file holds it, never folded into the code.
extern const volatile SigningKeySlot kSigningKeySlot;

// The slot's key text: empty when the slot holds none.
std::string SigningKeyFromSlot(const volatile SigningKeySlot& slot);

}  // namespace ovelin::updater
