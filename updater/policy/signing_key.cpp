/*
 * Puts the configured key text into the slot that SigningKeyFromSlot reads.
 */
#include "updater/policy/signing_key.h"

namespace ovelin::updater {

const volatile SigningKeySlot kSigningKeySlot = {"OVELIN-SIGNING-KEY-SLOT", OVELIN_UPDATER_SIGNING_PUBLIC_KEY};

}  // namespace ovelin::updater
