// libvantor's runtime: exported globals, INI flags, log, reply fields, product-code mapping.
#include "client/vantor/VantorRuntime.h"

#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientText.h"
#include "pelvoria_config.h"

// The home directory is the default; the runtime context hands this buffer to the shared client
// code, and ReadCodEanMapping reads its mapping under it.
char path[client::kPathSize] = PELVORIA_HOME_DIR;
char versione[client::kVersionSize] = "1.0.8";
bool _debug_file = false;
bool _letto_ini = false;
int MappingEnabled = 0;

namespace {
// libvantor writes this fixed text, not `versione`, into its log lines.
constexpr const char* kLogVersion = "2.0.2.4";
}  // namespace

namespace vantorlib {
const client::ClientContext& context() {
    // A function-local static, so it is built on the first call and every later call returns the
    // same object.
    static const client::ClientContext ctx{
        client::kVantorProfile, path, kLogVersion, _debug_file, _letto_ini, &MappingEnabled};
    return ctx;
}
}  // namespace vantorlib

int argv_parse(char* text, char* key, char* value, int max) {
    return client::scanKeyValue(text, key, value, max);
}

int leggiIni() {
    return client::loadIniFlags(vantorlib::context());
}

void logga(const char* text, int force) {
    client::writeLibraryLog(vantorlib::context(), text, force);
}

// Without a separator the field is taken between ';' characters.
bool GetFieldCSV(int n, char* src, char* dst, int max) {
    return GetFieldCSV(n, src, dst, max, ';');
}

bool GetFieldCSV(int n, char* src, char* dst, int max, char sep) {
    // The field is read within the vantor profile's field window.
    return client::getField(n, src, dst, max, sep, client::kVantorProfile.fieldWindow);
}

int ReadCodEanMapping(char* key, char* dst) {
    return client::readMapping(path, key, dst);
}

char* hex_to_char(char* hex, char* dst) {
    return client::hexToBytes(hex, dst);
}

std::int64_t millitime() {
    return client::millisecondsNow();
}
