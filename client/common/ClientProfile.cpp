// The profiles of libvantor and libkelsid.
#include "client/common/ClientProfile.h"

#include "base/FieldCsv.h"

namespace client {

// Members are initialized in declaration order. For libvantor: two INI names tried in turn,
// readsMapping on, and a fixed socket log file. libkelsid has one INI name, no mapping text
// (loadIniFlags reads it only when readsMapping is set), a null socket log name (its day log) and
// message logging on.
const ClientProfile kVantorProfile = {
    {"QX7_MU_ricariche.ini", "MU_ricariche.ini"},
    "_MU_lib.txt",
    " lib_v%s ",
    FieldCsv::kWindowLibVantor,
    true,
    "\nError file INI: 0 Bytes Path:%s\n",
    "\nError file ini: Parametro DEBUG\n",
    "\nError file ini: Parametro MappingEnabled\n",
    "Error file ini: 0bytes. Path:%s",
    "Error file ini: Parametro DEBUG",
    "_debug_lib_sck_log.txt",
    false,
    "Ricariche server processes present:",
};

// clang-format off
const ClientProfile kKelsidProfile = {
    {"EMV_didazizo.ini", nullptr},
    "_EMV_lib.txt",
    "lib_v%s ",
    FieldCsv::kWindowLibKelsid,
    false,
    "Error file ini: 0bytes - %s",
    "Error file ini: Parametro DEBUG",
    nullptr,
    "Error file ini: 0bytes - %s",
    "Error file ini: Parametro DEBUG",
    nullptr,
    true,
    "Payment server processes present:",
};
// clang-format on

}  // namespace client
