// Worker tests: configuration, prepared worker and host-side frames.
#include "vantor/worker/worker_fixture.h"

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "crypto/KeyMaterial.h"
#include "crypto/KeySizes.h"
#include "support/cipher_fixture.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/MessageTdes.h"

namespace workertest {

// The simulator's key sets are built from these same constants, so both sides of every exchange
// use one key.
const char kClearKeyTdes[] = "K3yOfTheMuHost!#";
const char kClearKeyDes[] = "0123456789ABCDEF";
const char kMerchant[] = "000000000000001";
const char kRupp[] = "0000000000000001";

namespace {

// The directory is made once per process by mkdtemp and kept in a static. If mkdtemp fails, /tmp
// is used instead. Every configure call writes the same file in it.
std::string privateDir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/pv-worker-ini-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made != nullptr ? made : "/tmp";
    }
    return dir;
}

// Clears the whole buffer and copies at most size - 1 characters. The result is always terminated,
// and longer values are cut.
void setText(char* dst, std::size_t size, const std::string& value) {
    std::memset(dst, 0, size);
    std::strncpy(dst, value.c_str(), size - 1);
}

}  // namespace

// Encrypts the clear DES key under the first 16 characters of VANTOR_DES_KEY_HEX and returns the
// result as text. configure uses it as ENC_KEY when DES is chosen and the caller gave no key.
std::string wrapDesWorkingKey(const std::string& clear16) {
    std::vector<char> plain(clear16.begin(), clear16.end());
    plain.push_back('\0');
    char key[17] = {0};
    std::memcpy(key, KeyMaterial::VANTOR_DES_KEY_HEX, 16);
    char out[64] = {0};
    EnCryptDes(plain.data(), key, out);
    return out;
}

// Starts from a full default configuration and lets extra override any key. A key whose value is
// empty is left out of the text, so passing "" removes a default. std::map writes the keys in
// sorted order.
std::string utilityIni(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> keys = {
        {"DATI_CLIENTE", "NEGOZIO DI PROVA"},
        {"DEBUG", "N"},
        {"IP1", "127.0.0.1"},
        {"PORT1", "1"},
        {"IP2", "127.0.0.1"},
        {"PORT2", "1"},
        {"IP3", "127.0.0.1"},
        {"PORT3", "1"},
        {"IP4", "127.0.0.1"},
        {"PORT4", "1"},
        {"RUPP", kRupp},
        {"MERCHANT_SERVER", kMerchant},
        {"ENC_KEY", testsupport::wrapWorkingKey(kClearKeyTdes)},
        {"ENCRYPTION_ALGO", "TDES"},
        {"TCP_TMO", "500"},
        {"TCP_RCVTMO", "1"},
    };
    for (const auto& kv : extra) keys[kv.first] = kv.second;
    std::string text;
    for (const auto& kv : keys) {
        if (!kv.second.empty()) text += kv.first + "=" + kv.second + "\n";
    }
    return text;
}

// After loading the file, the values the worker reads from globals are copied there: timeouts,
// algorithm, gift key, gift provider and the new-protocol host. The new-protocol host is set to
// the MU address and port, so a test needing another endpoint must overwrite it afterwards. PROV,
// when given, replaces the EURONET provider.
void configure(const std::map<std::string, std::string>& extra, const char* algo) {
    std::map<std::string, std::string> keys = extra;
    const bool des = std::strcmp(algo, "DES") == 0;
    if (des && keys.find("ENC_KEY") == keys.end())
        keys["ENC_KEY"] = wrapDesWorkingKey(kClearKeyDes);
    keys["ENCRYPTION_ALGO"] = algo;
    const std::string path = privateDir() + "/QX7_MU_ricariche.ini";
    std::ofstream(path) << utilityIni(keys);
    Ini::Ricariche::leggiIni(path);

    tcp_tmo = Ini::Ricariche::getTcpTmo();
    tcp_rcvtmo = Ini::Ricariche::getTcpRcvTmo();
    setText(ENCRYPTION_ALGO, sizeof ENCRYPTION_ALGO, des ? "DES" : "TDES");
    setText(ENCRYPTION_ALGO_GIFT, sizeof ENCRYPTION_ALGO_GIFT, des ? "DES" : "TDES");
    setText(Enc_Key_gift, sizeof Enc_Key_gift, Ini::Ricariche::getEncKey());
    const auto provider = keys.find("PROV");
    setText(SERVICE_PROVIDER_GIFT, sizeof SERVICE_PROVIDER_GIFT,
            provider != keys.end() ? provider->second : "EURONET");
    setText(IP_SERVER_NEW_PROTOCOL_EN, sizeof IP_SERVER_NEW_PROTOCOL_EN, Ini::Ricariche::getIpMu());
    PORTA_SERVER_NEW_PROTOCOL_EN = Ini::Ricariche::getPortMu();
}

// Every test shown calls this after configure. preparaChiavi therefore runs against the
// configuration just written.
std::unique_ptr<HostThread> preparedWorker() {
    std::unique_ptr<HostThread> worker(new HostThread());
    worker->preparaChiavi();
    return worker;
}

// Builds a frame in the form merchant;LLLL;cipher;MM. LLLL is the cipher length plus 4, as four
// lower-case hex digits: a 64-character cipher gives 68, which is "0044". MM is the byte sum of
// everything before it, kept to 16 bits and taken mod 97, as two decimal digits: a sum of 200
// gives "06".
std::string hostFrame(const std::string& body, const char* algo, const char* merchant) {
    std::vector<char> plain(body.begin(), body.end());
    plain.push_back('\0');
    // Leaves twice the body length plus 64 bytes for the cipher text. The zero fill makes it a
    // terminated string for strlen.
    std::vector<char> cipher(2 * body.size() + 64, '\0');
    if (std::strcmp(algo, "DES") == 0) {
        char key[KeySizes::kDesKeyDigits + 1] = {0};
        std::memcpy(key, kClearKeyDes, KeySizes::kDesKeyDigits + 1);
        EnCryptDes(plain.data(), key, cipher.data());
    } else {
        // The 16-character triple-DES key is split into two 8-byte halves, each with its own
        // terminator.
        unsigned char k1[9] = {0};
        unsigned char k2[9] = {0};
        std::memcpy(k1, kClearKeyTdes, 8);
        std::memcpy(k2, kClearKeyTdes + 8, 8);
        Crypt(plain.data(), k1, k2, cipher.data(), true);
    }
    std::string head = std::string(merchant) + ";";
    char len[24];
    std::snprintf(len, sizeof len, "%04zx", std::strlen(cipher.data()) + 4);
    head += len;
    head += ";";
    head += cipher.data();
    head += ";";
    unsigned sum = 0;
    for (unsigned char c : head) sum = (sum + c) & 0xffff;
    char mm[4];
    std::snprintf(mm, sizeof mm, "%02u", sum % 97);
    return head + mm;
}

// The pattern must hold a '#', which stands for exactly 17 digits in the body. For example,
// "A;#;B" matches only a 21-character body made of "A;", 17 digits and ";B". A pattern with no
// '#', or any difference in length, gives false.
bool bodyWithStamp(const std::string& body, const std::string& pattern) {
    const std::size_t at = pattern.find('#');
    const std::size_t stamp = 17;
    if (at == std::string::npos || body.size() != pattern.size() - 1 + stamp) return false;
    if (body.compare(0, at, pattern, 0, at) != 0) return false;
    for (std::size_t i = at; i < at + stamp; ++i) {
        if (body[i] < '0' || body[i] > '9') return false;
    }
    return body.compare(at + stamp, std::string::npos, pattern, at + 1, std::string::npos) == 0;
}

std::string numErr() {
    char out[NUMERR_SIZE + 1] = {0};
    getNumErr(out);
    return out;
}

std::string msgErr() {
    char out[sizeof(DatiOperazione::MsgErr)] = {0};
    getMsgErr(out);
    return out;
}

// Empty text and lower-case a-f both give false. The DES frame check depends on this.
bool isUpperHex(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string msgEsito() {
    std::string out;
    getMsgEsito(out);
    return out;
}

// Sets TRAN_IN_CORSO first, so a final state left over from an earlier run cannot be taken. A
// poller spins until the state first leaves CONN_HOST and TRAN_IN_CORSO, then copies code, text
// and outcome at that moment. seen is written only by the poller and read after join.
FirstSight watch(const std::function<void()>& branch) {
    setSTATO(TRAN_IN_CORSO);
    std::atomic<bool> done{false};
    FirstSight seen;
    std::thread poller([&] {
        for (;;) {
            // done is read before the state. A final state written just before the branch returns
            // is therefore still seen on the last pass; if none comes, seen keeps its default
            // values.
            const bool last = done.load();
            const int s = getSTATO();
            if (s != CONN_HOST && s != TRAN_IN_CORSO) {
                seen.state = s;
                seen.code = numErr();
                seen.text = msgErr();
                seen.esito = msgEsito();
                return;
            }
            if (last) return;
        }
    });
    branch();
    done = true;
    poller.join();
    return seen;
}

}  // namespace workertest
