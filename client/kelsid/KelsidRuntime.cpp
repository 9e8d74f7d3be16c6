// libkelsid's runtime: exported globals, INI flag, log and reply fields under plain names.
#include "client/kelsid/KelsidRuntime.h"

#include "client/common/ClientIni.h"
#include "client/common/ClientLog.h"
#include "client/common/ClientText.h"
#include "pelvoria_config.h"

// These globals start with the build-time home directory and version and are handed to the
// context.
char path[client::kPathSize] = PELVORIA_HOME_DIR;
char versione[client::kVersionSize] = "2.0.2.4";
bool _debug_file = false;
bool _letto_ini = false;

namespace kelsidlib {
const client::ClientContext& context() {
    // The context is built once, on the first call, from the exported globals and the kelsid
    // profile.
    static const client::ClientContext ctx{
        client::kKelsidProfile, path, versione, _debug_file, _letto_ini, nullptr};
    return ctx;
}
}  // namespace kelsidlib

int argv_parse(char* text, char* key, char* value, int max) {
    return client::scanKeyValue(text, key, value, max);
}

int leggiIni() {
    return client::loadIniFlags(kelsidlib::context());
}

void logga(const char* text, int force) {
    client::writeLibraryLog(kelsidlib::context(), text, force);
}

// Same as GetFieldCSVExt with ';' as the separator.
bool GetFieldCSV(int n, char* src, char* dst, int max) {
    return GetFieldCSVExt(n, src, dst, max, ';');
}

bool GetFieldCSVExt(int n, char* src, char* dst, int max, char sep) {
    // Each field read is bounded by the kelsid profile's field window.
    return client::getField(n, src, dst, max, sep, client::kKelsidProfile.fieldWindow);
}

std::int64_t millitime() {
    return client::millisecondsNow();
}
