// kelsid's flat reader of EMV_didazizo.ini: the key finder, the file limits, the mandatory keys,
// defaults and special values, the notification database set-up and the terminal type.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/IniDidazizo.h"
#include "db/PendingTables.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

using KelsidIni::argv_parse;
using testsupport::homeFile;
using testsupport::RecordingLogger;
using testsupport::writeFile;

namespace {

// The name leggiIni reads from the working directory.
constexpr char INI_NAME[] = "EMV_didazizo.ini";
// argv_parse returns 1 when the key is found and 0 when it is not.
constexpr int FOUND = 1;
constexpr int NOT_FOUND = 0;

// The text in a heap block of exactly its length plus terminator, so that a read past the end
// is caught by the address sanitizer.
int parseExact(const std::string& text, const char* key, char* value, int size) {
    // The data exactly fills the heap block, so a read past the NUL is caught by the address
    // sanitizer.
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    return argv_parse(block.data(), key, value, size);
}

// The key is matched anywhere in the text: case-sensitive, inside a longer word or after spaces,
// and the first match wins. The value runs to the next line feed and keeps a carriage return. A
// key with no line feed after it counts as not found.
TEST(KelsidArgvParse, FindsTheFirstOccurrenceUpToTheLineFeed) {
    const struct {
        const char* text;
        const char* key;
        int result;
        const char* value;  // the buffer starts as "untouched"
    } cases[] = {
        {"SERIALE=COM1\n", "SERIALE=", FOUND, "COM1"},
        {"A=1\nA=2\n", "A=", FOUND, "1"},                              // first occurrence
        {"XSERIALE=COM9\nSERIALE=COM1\n", "SERIALE=", FOUND, "COM9"},  // inside a longer word
        {"  SERIALE=COM2\n", "SERIALE=", FOUND, "COM2"},
        {"A=x\r\n", "A=", FOUND, "x\r"},  // the carriage return stays
        {"A=b=c \n", "A=", FOUND, "b=c "},
        {"A=\nA=2\n", "A=", FOUND, ""},         // empty and found
        {"A=1", "A=", NOT_FOUND, "untouched"},  // no line feed after it
        {"X\nA=1", "A=", NOT_FOUND, "untouched"},
        {"A=1\r", "A=", NOT_FOUND, "untouched"},
        {"a=1\n", "A=", NOT_FOUND, "untouched"},
        {"A 1\nA =1\n", "A=", NOT_FOUND, "untouched"},
        {"", "A=", NOT_FOUND, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The buffer starts as "untouched", so every miss also proves that nothing was written.
        char value[32] = "untouched";
        EXPECT_EQ(parseExact(c.text, c.key, value, sizeof value), c.result);
        EXPECT_STREQ(value, c.value);
    }
}

// A size of n keeps n - 1 characters and a NUL. Zero or a negative size still reports the key
// found but writes nothing.
TEST(KelsidArgvParse, CutsALongValueAndNeverWritesPastItsBuffer) {
    const struct {
        int size;
        const char* value;  // what the first size characters hold afterwards
    } cases[] = {{4, "ABC"}, {1, ""}, {0, "ZZZZ"}, {-3, "ZZZZ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char value[8];
        // Eight 'Z' bytes with a terminator at index 7, so each byte can be checked after the
        // call.
        std::memset(value, 'Z', sizeof value);
        value[sizeof value - 1] = '\0';
        EXPECT_EQ(parseExact("KEY=ABCDEFGHIJ\nNEXT=1\n", "KEY=", value, c.size), FOUND);
        EXPECT_EQ(std::string(value, std::strlen(c.value)), c.value);
        // Every byte from index size (from 0 for sizes of zero or below) up to the terminator must
        // still be 'Z'.
        for (int i = c.size > 0 ? c.size : 0; i < 7; ++i) EXPECT_EQ(value[i], 'Z') << i;
    }
}

// The fifteen mandatory keys with values of their own.
const std::vector<std::pair<std::string, std::string>> MANDATORY = {
    {"SERIALE", "COM1"},       {"DEBUG", "N"},
    {"GRASSETTO", "G"},        {"NORMALE", "N"},
    {"CONFERMA_IMPORTO", "1"}, {"STAMPA_TR_KO_CASSA", "0"},
    {"TMO_IMPORTO", "31"},     {"TMO_PAGAMENTO", "75"},
    {"TMO_STORNO", "62"},      {"TMO_TOTALI", "93"},
    {"TMO_CHIUSURA", "94"},    {"ABIL_CHIUS_SCON", "1"},
    {"ABIL_SCON_DETT", "2"},   {"TMO_ATT_CHIUS_SCON", "15"},
    {"STAMPANTE_BACKUP", "3"},
};

// The mandatory lines, but for skip, each ended by eol.
std::string mandatoryLines(const std::string& skip = "", const std::string& eol = "\n") {
    // Each mandatory key, except skip, on its own line. An empty skip keeps all fifteen keys.
    std::string text;
    for (const auto& kv : MANDATORY)
        if (kv.first != skip) text += kv.first + "=" + kv.second + eol;
    return text;
}

class KelsidIniRead : public ::testing::Test {
  protected:
    // The working directory is emptied and the globals are reset before each test. The Pinpad log
    // is sent to a recorder that the tests query.
    void SetUp() override {
        testsupport::resetHome();
        KelsidIni::reset();
        Log::Pinpad::replace(log);
    }
    // The recorder is removed, so no later test writes into it.
    void TearDown() override { Log::Pinpad::replace(nullptr); }

    static int readIni(const std::string& content) {
        // The file is written before leggiIni runs, because the read takes whatever file is in the
        // working directory at that moment.
        writeFile(homeFile(INI_NAME), content);
        return KelsidIni::leggiIni();
    }
    // A fresh read of the mandatory lines between head and tail.
    static int readAround(const std::string& head, const std::string& tail) {
        // Reset first: once a read succeeds, leggiIni does not read the file again until reset.
        KelsidIni::reset();
        return readIni(head + mandatoryLines() + tail);
    }

    std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
};

// A file of exactly size bytes: the mandatory lines, then a padding line, then tail.
std::string ofSize(std::size_t size, const std::string& tail = "") {
    // The padding fills the file to the exact size. The mandatory text and "PAD=" come first, then
    // size - text - 1 - tail bytes of 'x', one line feed and the tail, which adds up to size.
    std::string text = mandatoryLines() + "PAD=";
    text.append(size - text.size() - 1 - tail.size(), 'x');
    return text + "\n" + tail;
}

// A missing or empty file fails. So does any file of 8000 bytes or more, which is not parsed at
// all, as the empty SERIAL_PORT shows. At 7999 bytes every byte is read.
TEST_F(KelsidIniRead, FileSizeLimits) {
    const struct {
        int size;  // -1: no file
        const char* tail;
        int result;
    } cases[] = {
        {-1, "", 0},    {0, "", 0},
        {7999, "", 1},  {7999, "SHOW_QRCODE_POS=0\n", 1},  // the last byte read is the line feed
        {8000, "", 0},  {8001, "", 0},
        {20000, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        KelsidIni::reset();
        std::remove(homeFile(INI_NAME).c_str());
        if (c.size == 0) writeFile(homeFile(INI_NAME), "");
        if (c.size > 0) writeFile(homeFile(INI_NAME), ofSize(static_cast<size_t>(c.size), c.tail));
        EXPECT_EQ(KelsidIni::leggiIni(), c.result);
        // SERIAL_PORT is filled only by a successful read. A failed read leaves it as reset made
        // it.
        EXPECT_STREQ(SERIAL_PORT, c.result == 1 ? "COM1" : "");
        if (*c.tail != '\0') {
            EXPECT_EQ(SHOW_QRCODE_POS, 0);
        }
    }
}

TEST_F(KelsidIniRead, KeysBeyondTheBytesReadAreMissing) {
    // 7998 bytes of padding and mandatory keys; the 7999th byte starts a key with no line feed.
    ASSERT_EQ(readIni(ofSize(7999, "S")), 1);
    EXPECT_EQ(SHOW_QRCODE_POS, 1);
    KelsidIni::reset();
    ASSERT_EQ(readIni(ofSize(7999, "SHOW_QRCODE_POS=0")), 1);
    EXPECT_EQ(SHOW_QRCODE_POS, 1);
}

// The full set reads. Dropping any single key makes the read fail, even when an optional key
// follows.
TEST_F(KelsidIniRead, EachMandatoryKeyIsNeeded) {
    ASSERT_EQ(readIni(mandatoryLines()), 1);
    for (const auto& kv : MANDATORY) {
        SCOPED_TRACE(kv.first);
        KelsidIni::reset();
        EXPECT_EQ(readIni(mandatoryLines(kv.first) + "SHOW_QRCODE_POS=0\n"), 0);
        // On the last line without a line feed it is missing too.
        KelsidIni::reset();
        // The key is present, but without its line feed it is not found, so the read still fails.
        EXPECT_EQ(readIni(mandatoryLines(kv.first) + kv.first + "=" + kv.second), 0);
    }
}

TEST_F(KelsidIniRead, AFailedReadIsNotTakenForADoneOne) {
    // STAMPANTE_BACKUP is missing, so every read of this text fails.
    const std::string lacking = mandatoryLines("STAMPANTE_BACKUP");
    EXPECT_EQ(readIni(lacking), 0);
    // No reset in between, so this shows that a failed read is not remembered as done: the file is
    // read again.
    EXPECT_EQ(readIni(lacking), 0);  // SERIALE was read the first time
    // A complete file then succeeds, still with no reset.
    EXPECT_EQ(readIni(mandatoryLines()), 1);
    EXPECT_EQ(Stampante_Backup, 3);
}

TEST_F(KelsidIniRead, ReadsTheFileOnceUntilReset) {
    ASSERT_EQ(readIni(mandatoryLines()), 1);
    // The second file is not read: the call returns 1 and SERIAL_PORT keeps COM1 from the first
    // file.
    EXPECT_EQ(readIni("SERIALE=COM7\n"), 1);
    EXPECT_STREQ(SERIAL_PORT, "COM1");
    KelsidIni::reset();
    // Reset empties the text globals and zeroes the numbers.
    EXPECT_STREQ(SERIAL_PORT, "");
    EXPECT_EQ(Tmo_Pagamento, 0);
    // After reset the new file is read, and it lacks the other mandatory keys, so the read fails.
    EXPECT_EQ(readIni("SERIALE=COM7\n"), 0);
}

// key only names the case in failure messages. global points at kelsid's variable, and expected is
// its value after the read.
struct NumberGlobal {
    const char* key;
    const int* global;
    int expected;
};

void expectNumbers(const std::vector<NumberGlobal>& numbers) {
    for (const auto& n : numbers) EXPECT_EQ(*n.global, n.expected) << n.key;
}

// DEBUG=N leaves _debug_file false. ETHERNET is stored as 3 in TIPO_SCAMBIO_IMPORTO.
TEST_F(KelsidIniRead, EveryKeyReachesItsGlobal) {
    const std::string optional =
        "IPSSASERVER=10.1.1.1\nPORTASSASERVER=5001\nSSA_NOTIFICATIONS=2\n"
        "PENDING_FILE_SIZE_MB=7\nDELAY_PENDING_TRAN_MSEC=250\nTMO_PAGAMENTO_DTP=44\n"
        "TMO_PAGAMENTO_ADV=55\nENABLED_TRANSID_VARIATION=1\nRUPP_ECOMM=RUPP0123456789AB\n"
        "TIPO_SCAMBIO_IMPORTO=ETHERNET\nIP_POS=10.2.2.2\nPORT_POS=9100\nPORT_POS_BPE=9101\n"
        "AUTH_CODE_PATTERNS=A*;B*\nENABLE_RETRY_ESITO=1\nBPE_PROTOCOL_V2=1\nTMO_BPE=33\n"
        "NUM_PAGAMENTI_TOT_CHI_RECEIPT=4\nSHOW_QRCODE_POS=0\nPORTA_PELPAYMGR=50100\n";
    // The optional keys first, so that no value is taken for another key's.
    ASSERT_EQ(readIni(optional + mandatoryLines()), 1);
    EXPECT_STREQ(SERIAL_PORT, "COM1");
    EXPECT_FALSE(_debug_file);
    EXPECT_STREQ(grassetto, "G");
    EXPECT_STREQ(normale, "N");
    EXPECT_STREQ(conferma_Importo, "1");
    EXPECT_STREQ(STAMPA_TR_KO_CASSA, "0");
    EXPECT_STREQ(IP_SSA_SERVER, "10.1.1.1");
    EXPECT_STREQ(RUPP_ECOMM, "RUPP0123456789AB");
    EXPECT_STREQ(IP_POS, "10.2.2.2");
    EXPECT_STREQ(AUTH_CODE_PATTERNS, "A*;B*");
    expectNumbers({{"TMO_IMPORTO", &Tmo_Importo, 31},
                   {"TMO_PAGAMENTO", &Tmo_Pagamento, 75},
                   {"TMO_STORNO", &Tmo_Storno, 62},
                   {"TMO_TOTALI", &Tmo_Totali, 93},
                   {"TMO_CHIUSURA", &Tmo_Chiusura, 94},
                   {"ABIL_CHIUS_SCON", &Abil_Chius_Scon, 1},
                   {"ABIL_SCON_DETT", &Abil_Scon_Dett, 2},
                   {"TMO_ATT_CHIUS_SCON", &Tmo_Att_Chius_Scon, 15},
                   {"STAMPANTE_BACKUP", &Stampante_Backup, 3},
                   {"PORTASSASERVER", &PORT_SSA_SERVER, 5001},
                   {"SSA_NOTIFICATIONS", &SSA_NOTIFICATIONS, 2},
                   {"PENDING_FILE_SIZE_MB", &File_Size_MB, 7},
                   {"DELAY_PENDING_TRAN_MSEC", &DELAY_PENDING_TRAN_MSEC, 250},
                   {"TMO_PAGAMENTO_DTP", &Tmo_PagamentoDTP, 44},
                   {"TMO_PAGAMENTO_ADV", &TMO_PAGAMENTO_ADV, 55},
                   {"ENABLED_TRANSID_VARIATION", &ENABLED_TRANSID_VARIATION, 1},
                   {"TIPO_SCAMBIO_IMPORTO", &TIPO_SCAMBIO_IMPORTO, 3},
                   {"PORT_POS", &PORT_POS, 9100},
                   {"PORT_POS_BPE", &PORT_POS_BPE, 9101},
                   {"ENABLE_RETRY_ESITO", &ENABLE_RETRY_ESITO, 1},
                   {"BPE_PROTOCOL_V2", &BPE_PROTOCOL_V2, 1},
                   {"TMO_BPE", &TMO_BPE, 33},
                   {"NUM_PAGAMENTI_TOT_CHI_RECEIPT", &NUM_PAGAMENTI_TOT_CHI_RECEIPT, 4},
                   {"SHOW_QRCODE_POS", &SHOW_QRCODE_POS, 0},
                   {"PORTA_PELPAYMGR", &PORTA_PELPAYMGR, 50100}});
}

TEST_F(KelsidIniRead, DefaultsOfTheOptionalKeys) {
    ASSERT_EQ(readIni(mandatoryLines()), 1);
    EXPECT_STREQ(IP_SSA_SERVER, "0.0.0.0");
    EXPECT_STREQ(RUPP_ECOMM, "");
    EXPECT_STREQ(IP_POS, "0.0.0.0");
    EXPECT_STREQ(AUTH_CODE_PATTERNS, "");
    expectNumbers({{"PORTASSASERVER", &PORT_SSA_SERVER, 0},
                   {"SSA_NOTIFICATIONS", &SSA_NOTIFICATIONS, 0},
                   {"PENDING_FILE_SIZE_MB", &File_Size_MB, 1},
                   {"DELAY_PENDING_TRAN_MSEC", &DELAY_PENDING_TRAN_MSEC, 0},
                   {"TMO_PAGAMENTO_DTP", &Tmo_PagamentoDTP, 60},
                   {"TMO_PAGAMENTO_ADV", &TMO_PAGAMENTO_ADV, 65},
                   {"ENABLED_TRANSID_VARIATION", &ENABLED_TRANSID_VARIATION, 0},
                   {"TIPO_SCAMBIO_IMPORTO", &TIPO_SCAMBIO_IMPORTO, 2},
                   {"PORT_POS", &PORT_POS, 0},
                   {"PORT_POS_BPE", &PORT_POS_BPE, 0},
                   {"ENABLE_RETRY_ESITO", &ENABLE_RETRY_ESITO, 0},
                   {"BPE_PROTOCOL_V2", &BPE_PROTOCOL_V2, 0},
                   {"TMO_BPE", &TMO_BPE, 75},  // TMO_PAGAMENTO's
                   {"NUM_PAGAMENTI_TOT_CHI_RECEIPT", &NUM_PAGAMENTI_TOT_CHI_RECEIPT, 0},
                   {"SHOW_QRCODE_POS", &SHOW_QRCODE_POS, 1},
                   {"PORTA_PELPAYMGR", &PORTA_PELPAYMGR, 50001}});
}

// The DTP and ADV timeouts and the pending file size fall back to their defaults on zero, empty,
// negative or non-numeric values. TMO_BPE falls back to TMO_PAGAMENTO only when empty, and 0 or
// text gives 0. Numbers take their leading digits, a leading space or sign included.
TEST_F(KelsidIniRead, NumberRules) {
    const struct {
        const char* head;  // before the mandatory lines
        const char* tail;  // after them
        const int* global;
        int expected;
    } cases[] = {
        {"TMO_PAGAMENTO_DTP=0\n", "", &Tmo_PagamentoDTP, 60},
        {"TMO_PAGAMENTO_DTP=\n", "", &Tmo_PagamentoDTP, 60},
        {"TMO_PAGAMENTO_DTP=-5\n", "", &Tmo_PagamentoDTP, 60},
        {"TMO_PAGAMENTO_DTP=1\n", "", &Tmo_PagamentoDTP, 1},
        {"TMO_PAGAMENTO_ADV=0\n", "", &TMO_PAGAMENTO_ADV, 65},
        {"TMO_PAGAMENTO_ADV=x\n", "", &TMO_PAGAMENTO_ADV, 65},
        {"PENDING_FILE_SIZE_MB=0\n", "", &File_Size_MB, 1},
        {"PENDING_FILE_SIZE_MB=\n", "", &File_Size_MB, 1},
        {"DELAY_PENDING_TRAN_MSEC=-3\n", "", &DELAY_PENDING_TRAN_MSEC, 0},
        {"TMO_BPE=\n", "", &TMO_BPE, 75},  // TMO_PAGAMENTO's
        {"TMO_BPE=0\n", "", &TMO_BPE, 0},
        {"TMO_BPE=abc\n", "", &TMO_BPE, 0},
        {"", "TMO_BPE=40", &TMO_BPE, 75},  // no line feed: missing
        {"", "SHOW_QRCODE_POS=0", &SHOW_QRCODE_POS, 1},
        {"", "SHOW_QRCODE_POS=0\n", &SHOW_QRCODE_POS, 0},
        {"SHOW_QRCODE_POS=\n", "", &SHOW_QRCODE_POS, 0},
        {"PORTA_PELPAYMGR=\n", "", &PORTA_PELPAYMGR, 0},
        {"TIPO_SCAMBIO_IMPORTO=ETHERNET\n", "", &TIPO_SCAMBIO_IMPORTO, 3},
        {"TIPO_SCAMBIO_IMPORTO=RS232\n", "", &TIPO_SCAMBIO_IMPORTO, 2},
        {"TIPO_SCAMBIO_IMPORTO=ethernet\n", "", &TIPO_SCAMBIO_IMPORTO, 2},
        {"TIPO_SCAMBIO_IMPORTO=ETHERNET \n", "", &TIPO_SCAMBIO_IMPORTO, 2},
        {"TIPO_SCAMBIO_IMPORTO=ETHERNETETHERNET\n", "", &TIPO_SCAMBIO_IMPORTO, 2},
        {"TIPO_SCAMBIO_IMPORTO=\n", "", &TIPO_SCAMBIO_IMPORTO, 2},
        {"PORT_POS=12ab\n", "", &PORT_POS, 12},
        {"PORT_POS= 7\n", "", &PORT_POS, 7},
        {"PORT_POS=-7\n", "", &PORT_POS, -7},
        {"PORT_POS=abc\n", "", &PORT_POS, 0},
        {"PORT_POS=1234567890123\n", "", &PORT_POS, 123456789},  // cut to nine characters
        {"XPORT_POS=11\nPORT_POS=22\n", "", &PORT_POS, 11},
        {"TMO_PAGAMENTO=80\n", "", &Tmo_Pagamento, 80},
        {"TMO_PAGAMENTO=80\n", "", &TMO_BPE, 80},
    };
    // Each case gets a fresh read, so an earlier case's value cannot carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.head) + "|" + c.tail);
        // The head comes first, so its key wins over a later one. "TMO_PAGAMENTO=80" beats the
        // mandatory 75 and also sets TMO_BPE.
        EXPECT_EQ(readAround(c.head, c.tail), 1);
        EXPECT_EQ(*c.global, c.expected);
    }
}

TEST_F(KelsidIniRead, TextRules) {
    const std::string auth600(600, 'a');
    const struct {
        std::string head;
        std::string tail;
        const char* global;
        std::string expected;
    } cases[] = {
        {"IPSSASERVER=\n", "", IP_SSA_SERVER, "0.0.0.0"},
        {"IP_POS=\n", "", IP_POS, ""},
        {"", "IP_POS=10.0.0.9", IP_POS, "0.0.0.0"},
        {"IPSSASERVER=192.168.100.200\n", "", IP_SSA_SERVER, "192.168.100.200"},
        {"IP_POS=192.168.100.200:1\n", "", IP_POS, "192.168.100.200"},  // cut to fifteen
        {"XSERIALE=COM9\n", "", SERIAL_PORT, "COM9"},
        {"SERIALE=COM123456\n", "", SERIAL_PORT, "COM123"},
        {"GRASSETTO=XYZ\n", "", grassetto, "X"},
        {"RUPP_ECOMM=0123456789ABCDEFGH\n", "", RUPP_ECOMM, "0123456789ABCDEF"},
        {"AUTH_CODE_PATTERNS=" + auth600 + "\n", "", AUTH_CODE_PATTERNS, auth600.substr(0, 499)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head + "|" + c.tail);
        EXPECT_EQ(readAround(c.head, c.tail), 1);
        EXPECT_EQ(std::string(c.global), c.expected);
    }
}

// Only the first character counts: Y or y sets the flag, and anything else, a leading space
// included, clears it.
TEST_F(KelsidIniRead, DebugFlag) {
    const struct {
        const char* value;
        bool flag;
    } cases[] = {{"Y", true},  {"y", true}, {"yes", true}, {"Y\r", true},
                 {"N", false}, {"", false}, {" Y", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting from the opposite value proves that each read writes the flag.
        _debug_file = !c.flag;
        EXPECT_EQ(readAround(std::string("DEBUG=") + c.value + "\n", ""), 1);
        EXPECT_EQ(_debug_file, c.flag);
    }
}

// Values keep their carriage return. ETHERNET\r is not an exact match, so the type stays 2. A
// number stops at the carriage return.
TEST_F(KelsidIniRead, CarriageReturnLineEnds) {
    ASSERT_EQ(readIni(mandatoryLines("", "\r\n") +
                      "TIPO_SCAMBIO_IMPORTO=ETHERNET\r\nIP_POS=10.0.0.5\r\nPORT_POS=9100\r\n"
                      "IPSSASERVER=\r\nTMO_BPE=\r\n"),
              1);
    EXPECT_EQ(TIPO_SCAMBIO_IMPORTO, 2);
    EXPECT_STREQ(SERIAL_PORT, "COM1\r");
    EXPECT_STREQ(IP_POS, "10.0.0.5\r");
    EXPECT_STREQ(grassetto, "G");       // one character wide: the carriage return is cut
    EXPECT_STREQ(IP_SSA_SERVER, "\r");  // not empty
    EXPECT_EQ(Tmo_Pagamento, 75);
    EXPECT_EQ(PORT_POS, 9100);
    EXPECT_EQ(TMO_BPE, 0);  // "\r" is no empty value
}

// The names of the tables and indexes of the notification database (none when it is missing).
std::vector<std::string> schemaNames() {
    std::vector<std::string> names;
    // A missing database gives no names.
    if (!testsupport::fileExists(PendingTables::dbPath())) return names;
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select type || ' ' || name from sqlite_master order by name", -1,
                           &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
}

// True only when both the open and the statements succeed. sqlite3_exec runs several statements
// separated by ';' in one call.
bool execSql(const char* sql) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(PendingTables::dbPath().c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// -1 when the count cannot be read, for example when the table does not exist.
int countRows(const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open(PendingTables::dbPath().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    int rows = -1;
    const std::string sql = std::string("select count(*) from ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

using KelsidIniDatabase = KelsidIniRead;

// With the value 1 the read creates both tables and their indexes, and logs the start and each
// creation.
TEST_F(KelsidIniDatabase, NotificationsCreateBothTablesAndKeepTheirRows) {
    ASSERT_EQ(readIni(mandatoryLines() + "SSA_NOTIFICATIONS=1\n"), 1);
    EXPECT_EQ(schemaNames(), (std::vector<std::string>{
                                 "index IX_ID_PENDING_BMP", "index IX_ID_PENDING_TRANSACTIONS",
                                 "table T_Pending_BMP", "table T_Pending_Transactions"}));
    EXPECT_TRUE(log->has(
        'I', "Inizio il setup del db (SSA_NOTIFICATIONS=1) in " + PendingTables::dbPath()));
    EXPECT_TRUE(log->has('D', "La tabella T_Pending_Transactions non esiste, la creo"));
    EXPECT_TRUE(log->has('D', "La tabella T_Pending_BMP non esiste, la creo"));

    ASSERT_TRUE(
        execSql("insert into T_Pending_Transactions (PendingTransaction) values ('A');"
                "insert into T_Pending_BMP (BMP_COL, LEN_OUT) values ('B', 1);"));
    // The log is cleared and the read is reset, so this second read runs in full against the
    // existing database.
    log->clear();
    KelsidIni::reset();
    ASSERT_EQ(readIni(mandatoryLines() + "SSA_NOTIFICATIONS=1\n"), 1);
    EXPECT_EQ(countRows("T_Pending_Transactions"), 1);
    EXPECT_EQ(countRows("T_Pending_BMP"), 1);
    EXPECT_TRUE(log->has('I', "Inizio il setup del db"));
    // The tables now exist: no creation is logged, no error is logged, and the inserted rows
    // survive.
    EXPECT_FALSE(log->has('D', "non esiste")) << log->dump();
    EXPECT_FALSE(log->has('E', "")) << log->dump();
}

TEST_F(KelsidIniDatabase, OnlyTheValueOneSetsTheDatabaseUp) {
    // The database is set up only for the value 1. No key, 0, 2, an empty value or -1 leaves no
    // database file and no setup message.
    for (const char* line : {"", "SSA_NOTIFICATIONS=0\n", "SSA_NOTIFICATIONS=2\n",
                             "SSA_NOTIFICATIONS=\n", "SSA_NOTIFICATIONS=-1\n"}) {
        SCOPED_TRACE(line);
        KelsidIni::reset();
        ASSERT_EQ(readIni(mandatoryLines() + line), 1);
        EXPECT_FALSE(testsupport::fileExists(PendingTables::dbPath()));
    }
    EXPECT_FALSE(log->has(0, "setup del db"));
}

// The database cannot be made, but the read still returns 1 and still fills the globals. The
// failure shows only as an error in the log.
TEST_F(KelsidIniDatabase, AFailedSetUpIsLoggedAndTheReadStillSucceeds) {
    const std::string home = testsupport::home();
    const struct {
        const char* what;
        bool needsNonRoot;  // root writes into a directory without write permission
        void (*spoil)(const std::string& home);
        void (*mend)(const std::string& home);
    } cases[] = {
        {"working directory without write permission", true,
         [](const std::string& dir) { ::chmod(dir.c_str(), 0555); },
         [](const std::string& dir) { ::chmod(dir.c_str(), 0755); }},
        {"database name taken by a directory", false,
         [](const std::string&) { ::mkdir(PendingTables::dbPath().c_str(), 0755); },
         [](const std::string&) { ::rmdir(PendingTables::dbPath().c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        KelsidIni::reset();
        log->clear();
        writeFile(homeFile(INI_NAME), mandatoryLines() + "SSA_NOTIFICATIONS=1\n");
        // The directory or the database path is spoiled after the file is written, so the
        // configuration itself is still read.
        c.spoil(home);
        EXPECT_EQ(KelsidIni::leggiIni(), 1);
        // It is mended before the checks, so the next case and the next test find a usable working
        // directory.
        c.mend(home);
        EXPECT_TRUE(log->has('E', "Unable to create DB. ErrorCode: ")) << log->dump();
        EXPECT_STREQ(SERIAL_PORT, "COM1");
    }
}

class KelsidTerminalType : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        // The reader's known terminal types are set to include every one before each read.
        Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    }
    // Reads a payment INI with the keys its key table requires and POS set to pos.
    static bool readPaymentIni(const std::string& pos) {
        // The payment INI gets the keys its reader requires, with POS as the one that varies.
        writeFile(homeFile("payment.ini"),
                  "SERIALE=COM1\nPOS=" + pos +
                      "\nIPSSASERVER=1.2.3.4\nPORTASSASERVER=1\nSSA_NOTIFICATIONS=0\n"
                      "TIPO_SCAMBIO_IMPORTO=RS232\nIP_POS=1.2.3.5\nPORT_POS_BPE=2\n");
        return Ini::Didazizo::leggiIni(homeFile("payment.ini"));
    }
};

// Only the exact upper-case names map to 1 through 5. Any other case, or a trailing space, gives
// 0.
TEST_F(KelsidTerminalType, FromTheNamesOfThePaymentIni) {
    const struct {
        const char* pos;
        int type;
    } cases[] = {{"INGENICO", 1}, {"PELVORIA", 2}, {"VERIFONE_VX", 3}, {"CASTLES_PROT", 4},
                 {"GEMALTO", 5},  {"Gemalto", 0},  {"GEMALTO ", 0},    {"ingenico", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        ASSERT_TRUE(readPaymentIni(c.pos));
        EXPECT_EQ(KelsidIni::terminalType(), c.type);
    }
}

TEST_F(KelsidTerminalType, ZeroWhenThePaymentIniWasNotRead) {
    // After a failed read, getTipoPos throws, but terminalType returns 0 instead.
    ASSERT_FALSE(Ini::Didazizo::leggiIni(homeFile("missing.ini")));
    EXPECT_THROW(Ini::Didazizo::getTipoPos(), std::runtime_error);
    EXPECT_EQ(KelsidIni::terminalType(), 0);
}

}  // namespace
