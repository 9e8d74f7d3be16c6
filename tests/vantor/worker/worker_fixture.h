// Worker tests: a utility INI of their own (outside the shared working directory), the flat
// reader's globals set to match, and a worker object with its keys prepared.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vantor/worker/host_thread.h"

namespace workertest {

// Clear working keys of the tests: 16 characters (triple DES) and 16 hexadecimal digits
// (single DES).
extern const char kClearKeyTdes[];
extern const char kClearKeyDes[];
extern const char kMerchant[];
extern const char kRupp[];

// ENC_KEY form of the single-DES working key under the built-in single-DES key.
std::string wrapDesWorkingKey(const std::string& clear16);

// Utility INI lines; values given in extra replace or add keys.
std::string utilityIni(const std::map<std::string, std::string>& extra = {});

// Writes the INI into a private directory, reads it into the key table and sets the flat
// reader's globals (time-outs, ciphers, gift key, gift provider PROV). algo: "TDES" or "DES".
void configure(const std::map<std::string, std::string>& extra = {}, const char* algo = "TDES");

// A worker (not started) with its keys prepared from the configuration above.
std::unique_ptr<HostThread> preparedWorker();

// Answer frame as the host writes it: body enciphered with the test key of the cipher in use.
std::string hostFrame(const std::string& body, const char* algo = "TDES",
                      const char* merchant = kMerchant);

// True when body reads as pattern with its one '#' standing for a 17-digit time stamp.
bool bodyWithStamp(const std::string& body, const std::string& pattern);

// The error code and the error text as the shared state holds them.
std::string numErr();
std::string msgErr();

// The outcome text as the shared state holds it.
std::string msgEsito();

// What the cash register reads at the moment it first sees a final state.
struct FirstSight {
    int state = 0;
    std::string code;
    std::string text;
    std::string esito;
};

// Runs branch while another thread polls the state as the listener does; returns what that
// thread read right after the state left 102 and 103.
FirstSight watch(const std::function<void()>& branch);

// True when text is a non-empty run of digits and upper-case letters A to F.
bool isUpperHex(const std::string& text);

}  // namespace workertest
