// Built-in keys of the programs, defined once for the servers, the tests and the simulators.
#include "crypto/KeyMaterial.h"

namespace KeyMaterial {

const char SKEY1[KeySizes::kDesKeyBytes + 1] = "7C4A91E2";
const char SKEY2[KeySizes::kDesKeyBytes + 1] = "3B58D06F";
const char LOG_KEY1[KeySizes::kDesKeyBytes + 1] = "5E8A2C71";
const char LOG_KEY2[KeySizes::kDesKeyBytes + 1] = "D4F09B36";
const char VANTOR_DES_KEY_HEX[KeySizes::kDesKeyDigits + 1] = "9F3B6D2A81C4E057";
const char SSA_LINK_CONSTANT[KeySizes::kDesKeyBytes + 1] = "K3v9Tq7Z";
const char BMP_ANSWER_KEY_HEX[KeySizes::kDesKeyDigits + 1] = "6A1F0C93B57E2D48";

}  // namespace KeyMaterial
