// Key tables of the payment INI and the utility INI: reading rules, defaults and getters.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/IniDidazizo.h"
#include "config/IniRicariche.h"
#include "support/test_home.h"
#include "support/thrown_text.h"

using Ini::Didazizo;
using Ini::Ricariche;
using testsupport::homeFile;
using testsupport::writeFile;

namespace {

// Every mandatory key of the payment INI, each on its own LF line.
const std::vector<std::string> MANDATORY_LINES = {
    "SERIALE=COM2",        "POS=PELVORIA",        "IPSSASERVER=10.1.1.1",
    "PORTASSASERVER=9000", "SSA_NOTIFICATIONS=1", "TIPO_SCAMBIO_IMPORTO=RS232",
    "IP_POS=10.0.0.5",     "PORT_POS_BPE=5000",
};

// Joins the mandatory lines, leaving out the one that starts with skipKey followed by '='. The '='
// means only a whole key matches, and an empty skipKey keeps all eight lines.
std::string mandatoryText(const std::string& skipKey = "") {
    std::string text;
    for (const std::string& line : MANDATORY_LINES)
        if (skipKey.empty() || line.compare(0, skipKey.size() + 1, skipKey + "=") != 0)
            text += line + "\n";
    return text;
}

// Writes the payment INI into the test home, loads it, and returns leggiIni's result.
bool readDidazizo(const std::string& content) {
    writeFile(homeFile("EMV_didazizo.ini"), content);
    return Didazizo::leggiIni(homeFile("EMV_didazizo.ini"));
}

// The default name is the flat reader's main file, and UtilityIniSecondReadStartsFromEmptyMaps
// passes the alternate one.
bool readRicariche(const std::string& content, const char* name = "QX7_MU_ricariche.ini") {
    writeFile(homeFile(name), content);
    return Ricariche::leggiIni(homeFile(name));
}

using testsupport::thrownText;

class IniKeyTables : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::resetHome(); }
};

// Dropping any single mandatory key fails the read and clears isInitialized. Afterwards the named
// getters and getIniValue throw, even after the successful read at the start.
TEST_F(IniKeyTables, EachMandatoryKeyOfThePaymentIniIsRequired) {
    ASSERT_TRUE(readDidazizo(mandatoryText()));
    EXPECT_TRUE(Didazizo::isInitialized);
    for (const char* key : {"SERIALE", "POS", "IPSSASERVER", "PORTASSASERVER", "SSA_NOTIFICATIONS",
                            "TIPO_SCAMBIO_IMPORTO", "IP_POS", "PORT_POS_BPE"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(readDidazizo(mandatoryText(key)));
        EXPECT_FALSE(Didazizo::isInitialized);
        EXPECT_EQ(thrownText([] { Didazizo::getTipoPos(); }), "CONFIG (EMV) NON INIZIALIZZATA");
        EXPECT_EQ(thrownText([] { Didazizo::getIniValue<int>("TMO_IMPORTO"); }),
                  "CONFIG (EMV) NON INIZIALIZZATA");
        EXPECT_EQ(thrownText([] { Didazizo::getIniValue<std::string>("POS"); }),
                  "CONFIG (EMV) NON INIZIALIZZATA");
    }
}

TEST_F(IniKeyTables, MissingPaymentIniLeavesTheTableUnread) {
    ASSERT_TRUE(readDidazizo(mandatoryText()));
    // A failed load after a good one does not keep the old table, so the getters throw again.
    EXPECT_FALSE(Didazizo::leggiIni(homeFile("absent.ini")));
    EXPECT_EQ(thrownText([] { Didazizo::getSerialPortNumber(); }),
              "CONFIG (EMV) NON INIZIALIZZATA");
    EXPECT_EQ(thrownText([] { Didazizo::getTipoScambioImporto(); }),
              "CONFIG (EMV) NON INIZIALIZZATA");
}

TEST_F(IniKeyTables, AMandatoryKeyAnEarlierReadFoundDoesNotCarryOver) {
    ASSERT_TRUE(readDidazizo(mandatoryText() + "TMO_IMPORTO=45\n"));
    // This read fails for lack of PORT_POS_BPE even though the previous table had that key. The
    // next successful read then shows TMO_IMPORTO back at its default 30, not the earlier 45.
    EXPECT_FALSE(readDidazizo(mandatoryText("PORT_POS_BPE")));
    ASSERT_TRUE(readDidazizo(mandatoryText()));
    EXPECT_EQ(Didazizo::getIniValue<int>("TMO_IMPORTO"), 30);
}

TEST_F(IniKeyTables, DefaultsOfThePaymentIni) {
    ASSERT_TRUE(readDidazizo(mandatoryText()));
    const struct {
        const char* key;
        int value;
    } ints[] = {
        {"CONFERMA_IMPORTO", 0},
        {"STAMPA_TR_KO_CASSA", 0},
        {"TMO_IMPORTO", 30},
        {"TMO_PAGAMENTO", 60},
        {"TMO_STORNO", 60},
        {"TMO_TOTALI", 90},
        {"TMO_CHIUSURA", 90},
        {"ABIL_CHIUS_SCON", 0},
        {"ABIL_SCON_DETT", 0},
        {"TMO_ATT_CHIUS_SCON", 0},
        {"STAMPANTE_BACKUP", 0},
        {"PENDING_FILE_SIZE_MB", 1},
        {"DELAY_PENDING_TRAN_MSEC", 0},
        {"TMO_PAGAMENTO_DTP", 60},
        {"TMO_PAGAMENTO_ADV", 65},
        {"ENABLED_TRANSID_VARIATION", 0},
        {"PORT_POS", 0},
        {"ENABLE_RETRY_ESITO", 0},
        {"BPE_PROTOCOL_V2", 0},
        {"TMO_BPE", 60},
        {"NUM_PAGAMENTI_TOT_CHI_RECEIPT", 0},
        {"SHOW_QRCODE_POS", 1},
        {"PORTA_PELPAYMGR", 50001},
    };
    for (const auto& row : ints)
        EXPECT_EQ(Didazizo::getIniValue<int>(row.key), row.value) << row.key;
    const struct {
        const char* key;
        const char* value;
    } texts[] = {{"DEBUG", "N"},
                 {"GRASSETTO", ""},
                 {"NORMALE", ""},
                 {"RUPP_ECOMM", ""},
                 {"AUTH_CODE_PATTERNS", ""}};
    for (const auto& row : texts)
        EXPECT_EQ(Didazizo::getIniValue<std::string>(row.key), row.value) << row.key;
    // Unknown keys read as -999 or errrrr, the same values that the utility INI port and address
    // getters treat as absent.
    EXPECT_EQ(Didazizo::getIniValue<int>("NOT_A_KEY"), -999);
    EXPECT_EQ(Didazizo::getIniValue<std::string>("NOT_A_KEY"), "errrrr");
}

// In one line case, asInt and asText are what the same key must give when read as an int and as
// text.
struct LineCase {
    const char* lines;  // appended after the mandatory keys
    const char* key;
    int asInt;
    const char* asText;  // null: not checked
};

TEST_F(IniKeyTables, LinesOfThePaymentIni) {
    // Unlike the flat reader, the last occurrence wins here. Int reads take leading digits with an
    // optional sign and clamp to the int range, and a key written with blanks is unknown. An empty
    // value ended by LF counts as absent, while one ended by CR LF is stored empty.
    const LineCase cases[] = {
        {"TMO_IMPORTO=45\n", "TMO_IMPORTO", 45, "45"},
        {"TMO_IMPORTO=abc\n", "TMO_IMPORTO", 0, "abc"},
        {"TMO_IMPORTO=12abc\n", "TMO_IMPORTO", 12, nullptr},
        {"TMO_IMPORTO=\n", "TMO_IMPORTO", 30, "30"},  // empty value: absent
        {"TMO_IMPORTO=", "TMO_IMPORTO", 30, "30"},    // "KEY=" at the very end
        {"TMO_IMPORTO=\r\n", "TMO_IMPORTO", 0, ""},   // CR: stored empty
        {"TMO_IMPORTO=7\r\n", "TMO_IMPORTO", 7, "7"},
        {"TMO_IMPORTO=5\nTMO_IMPORTO=6\n", "TMO_IMPORTO", 6, "6"},  // last one wins
        {"TMO_IMPORTO = 45\n", "TMO_IMPORTO", 30, "30"},            // key with a blank: unknown
        {"TMO_IMPORTO= 45\n", "TMO_IMPORTO", 45, " 45"},            // blank kept in the value
        {"#TMO_IMPORTO=5\n", "TMO_IMPORTO", 30, "30"},
        {"tmo_importo=5\n", "TMO_IMPORTO", 30, "30"},
        {"TMO_IMPORTO=99999999999\n", "TMO_IMPORTO", INT_MAX, nullptr},
        {"TMO_IMPORTO=-99999999999\n", "TMO_IMPORTO", INT_MIN, nullptr},
        {"TMO_IMPORTO=+17\n", "TMO_IMPORTO", 17, nullptr},
        {"AUTH_CODE_PATTERNS=a=b=c\n", "AUTH_CODE_PATTERNS", 0, "a=b=c"},
        {"GRASSETTO=\x1b\n", "GRASSETTO", 0, "\x1b"},
        {"RUPP_ECOMM=R 1 \n", "RUPP_ECOMM", 0, "R 1 "},
        {"no equal sign\n\n=orphan\nRUPP_ECOMM=X", "RUPP_ECOMM", 0, "X"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(readDidazizo(mandatoryText() + c.lines));
        EXPECT_EQ(Didazizo::getIniValue<int>(c.key), c.asInt);
        if (c.asText != nullptr) {
            EXPECT_EQ(Didazizo::getIniValue<std::string>(c.key), c.asText);
        }
    }
}

TEST_F(IniKeyTables, MandatoryKeysWithCrLfLineEnds) {
    std::string text;
    // CR LF line ends must not leak into values: POS still maps to its terminal type, and COM2 to
    // port 2.
    for (const std::string& line : MANDATORY_LINES) text += line + "\r\n";
    ASSERT_TRUE(readDidazizo(text));
    EXPECT_EQ(Didazizo::getIniValue<std::string>("POS"), "PELVORIA");
    EXPECT_EQ(Didazizo::getTipoPos(), 2);
    EXPECT_EQ(Didazizo::getSerialPortNumber(), 2);
    EXPECT_EQ(Didazizo::getIniValue<int>("PORT_POS_BPE"), 5000);
}

TEST_F(IniKeyTables, MandatoryKeyWithAnEmptyValueIsMissing) {
    // An empty value before LF counts as missing and fails the read, but before CR LF it counts as
    // present and empty.
    EXPECT_FALSE(readDidazizo(mandatoryText("IP_POS") + "IP_POS=\n"));
    EXPECT_TRUE(readDidazizo(mandatoryText("IP_POS") + "IP_POS=\r\n"));
    EXPECT_EQ(Didazizo::getIniValue<std::string>("IP_POS"), "");
}

TEST_F(IniKeyTables, TerminalTypeLinkAndSerialPort) {
    // Names match only exactly and by case, and any other text, a trailing blank included, gives
    // 0.
    const struct {
        const char* pos;
        int tipo;
    } tipi[] = {{"INGENICO", 1}, {"PELVORIA", 2}, {"VERIFONE_VX", 3}, {"CASTLES_PROT", 0},
                {"GEMALTO", 0},  {"pelvoria", 0}, {"PELVORIA ", 0},   {"X", 0}};
    for (const auto& t : tipi) {
        ASSERT_TRUE(readDidazizo(mandatoryText("POS") + "POS=" + t.pos + "\n"));
        EXPECT_EQ(Didazizo::getTipoPos(), t.tipo) << t.pos;
    }
    // The two names that getTipoPos maps to 0 give 4 and 5 when tipoPosFromName receives 5 as its
    // second argument, while a spelling in another case still gives 0.
    EXPECT_EQ(Didazizo::tipoPosFromName("CASTLES_PROT", 5), 4);
    EXPECT_EQ(Didazizo::tipoPosFromName("GEMALTO", 5), 5);
    EXPECT_EQ(Didazizo::tipoPosFromName("Gemalto", 5), 0);

    // Only the two exact upper-case link names map to 1 and 2, and every other value gives 0.
    const struct {
        const char* value;
        int tipo;
    } scambi[] = {{"ETHERNET", 1}, {"RS232", 2}, {"ethernet", 0}, {"USB", 0}};
    for (const auto& s : scambi) {
        ASSERT_TRUE(readDidazizo(mandatoryText("TIPO_SCAMBIO_IMPORTO") +
                                 "TIPO_SCAMBIO_IMPORTO=" + s.value + "\n"));
        EXPECT_EQ(Didazizo::getTipoScambioImporto(), s.tipo) << s.value;
    }

    // The port comes from the digits after an upper-case COM prefix, parsed like the int reads
    // above. No digits give 0 and overflow clamps to INT_MAX, while a value without the prefix
    // gives -999.
    const struct {
        const char* value;
        int port;
    } seriali[] = {{"COM2", 2},    {"COM12", 12}, {"/dev/ttyS0", -999},       {"COMx", 0},
                   {"com3", -999}, {"COM", 0},    {"COM99999999999", INT_MAX}};
    for (const auto& s : seriali) {
        ASSERT_TRUE(readDidazizo(mandatoryText("SERIALE") + "SERIALE=" + s.value + "\n"));
        EXPECT_EQ(Didazizo::getSerialPortNumber(), s.port) << s.value;
    }
}

TEST_F(IniKeyTables, UtilityIniLookupsBeforeAReadThrow) {
    EXPECT_FALSE(Ricariche::leggiIni(homeFile("absent.ini")));
    // The failed load leaves the utility table unread, so each of these twenty getters must throw
    // the same message. The failure message names the getter by its index.
    const std::vector<std::function<void()>> getters = {
        [] { Ricariche::getIpMu(); },
        [] { Ricariche::getPortMu(); },
        [] { Ricariche::getIpMuBackup(); },
        [] { Ricariche::getPortMuBackup(); },
        [] { Ricariche::getIpVas(); },
        [] { Ricariche::getPortVas(); },
        [] { Ricariche::getIpVasBackup(); },
        [] { Ricariche::getPortVasBackup(); },
        [] { Ricariche::getRuppGift(); },
        [] { Ricariche::getMerchantGift(); },
        [] { Ricariche::getEncKeyGift(); },
        [] { Ricariche::getEncAlgoGift(); },
        [] { Ricariche::getRupp(); },
        [] { Ricariche::getMerchant(); },
        [] { Ricariche::getEncKey(); },
        [] { Ricariche::getEncAlgo(); },
        [] { Ricariche::getTcpTmo(); },
        [] { Ricariche::getTcpRcvTmo(); },
        [] { Ricariche::getIniValue<int>("PORT1"); },
        [] { Ricariche::getIniValue<std::string>("IP1"); },
    };
    for (size_t i = 0; i < getters.size(); ++i)
        EXPECT_EQ(thrownText(getters[i]), "CONFIG (MU) NON INIZIALIZZATA") << "getter " << i;
}

TEST_F(IniKeyTables, UtilityIniPortsAndAddressesFallBack) {
    // PORT3 and IP3 win over the KESTRAVAS keys unless they are absent, empty before LF, -999 or
    // errrrr. An empty value before CR LF, or a non-numeric port, is kept as found and reads as 0
    // or empty.
    const struct {
        const char* lines;
        int port;
        const char* ip;
    } cases[] = {
        {"PORT3=7000\nPORT_KESTRAVAS=8000\nIP3=a\nIP_KESTRAVAS=b\n", 7000, "a"},
        {"PORT_KESTRAVAS=8000\nIP_KESTRAVAS=b\n", 8000, "b"},
        {"PORT3=-999\nPORT_KESTRAVAS=8000\n", 8000, "errrrr"},  // -999 counts as absent
        {"IP3=errrrr\nIP_KESTRAVAS=b\n", -999, "b"},            // so does "errrrr"
        {"PORT3=\nPORT_KESTRAVAS=8000\nIP3=\nIP_KESTRAVAS=b\n", 8000, "b"},
        {"PORT3=\r\nPORT_KESTRAVAS=8000\nIP3=\r\nIP_KESTRAVAS=b\n", 0, ""},
        {"PORT3=abc\nPORT_KESTRAVAS=8000\n", 0, "errrrr"},
        {"", -999, "errrrr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(readRicariche(c.lines));
        EXPECT_EQ(Ricariche::getPortVas(), c.port);
        EXPECT_EQ(Ricariche::getIpVas(), c.ip);
    }
}

TEST_F(IniKeyTables, UtilityIniGettersReadTheirKeys) {
    // The backup VAS port prefers PORT4 (4) over PORT_KESTRAVAS_BACKUP (44). The gift rupp and
    // encryption key reuse RUPP and ENC_KEY, while the gift merchant and gift algorithm read keys
    // of their own.
    ASSERT_TRUE(readRicariche(
        "IP1=m1\nPORT1=1\nIP_KESTRAMU_BACKUP=m2\nPORT_KESTRAMU_BACKUP=2\n"
        "IP_KESTRAVAS_BACKUP=v4\nPORT4=4\nPORT_KESTRAVAS_BACKUP=44\n"
        "RUPP=R\nMERCHANT_SERVER=M\nENC_KEY=K\nENCRYPTION_ALGO=TDES\n"
        "MERCHANT_SERVER_GIFT=MG\nENCRYPTION_ALGO_GIFT=DES\nTCP_TMO=800\nTCP_RCVTMO=0\n"));
    EXPECT_EQ(Ricariche::getIpMu(), "m1");
    EXPECT_EQ(Ricariche::getPortMu(), 1);
    EXPECT_EQ(Ricariche::getIpMuBackup(), "m2");
    EXPECT_EQ(Ricariche::getPortMuBackup(), 2);
    EXPECT_EQ(Ricariche::getIpVasBackup(), "v4");
    EXPECT_EQ(Ricariche::getPortVasBackup(), 4);
    EXPECT_EQ(Ricariche::getRupp(), "R");
    EXPECT_EQ(Ricariche::getRuppGift(), "R");
    EXPECT_EQ(Ricariche::getMerchant(), "M");
    EXPECT_EQ(Ricariche::getMerchantGift(), "MG");
    EXPECT_EQ(Ricariche::getEncKey(), "K");
    EXPECT_EQ(Ricariche::getEncKeyGift(), "K");
    EXPECT_EQ(Ricariche::getEncAlgo(), "TDES");
    EXPECT_EQ(Ricariche::getEncAlgoGift(), "DES");
    EXPECT_EQ(Ricariche::getTcpTmo(), 800);
    // TCP_RCVTMO=0 stays 0 and does not take the default.
    EXPECT_EQ(Ricariche::getTcpRcvTmo(), 0);
}

TEST_F(IniKeyTables, UtilityIniTimeOuts) {
    // Negative time-outs fall back to 5000 and 30, like absent ones. A non-numeric TCP_TMO reads
    // 0, and an empty TCP_RCVTMO counts as absent.
    const struct {
        const char* lines;
        int tmo;
        int rcvTmo;
    } cases[] = {
        {"", 5000, 30},
        {"TCP_TMO=-5\nTCP_RCVTMO=-1\n", 5000, 30},
        {"TCP_TMO=1500\nTCP_RCVTMO=12\n", 1500, 12},
        {"TCP_TMO=x\nTCP_RCVTMO=\n", 0, 30},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(readRicariche(c.lines));
        EXPECT_EQ(Ricariche::getTcpTmo(), c.tmo) << c.lines;
        EXPECT_EQ(Ricariche::getTcpRcvTmo(), c.rcvTmo) << c.lines;
    }
}

TEST_F(IniKeyTables, UtilityIniSecondReadStartsFromEmptyMaps) {
    ASSERT_TRUE(readRicariche("IP1=first\nIP_KESTRAMU=k1\n"));
    EXPECT_EQ(Ricariche::getIpMu(), "first");
    // The second file lacks IP1, so getIpMu falls back to IP_KESTRAMU. Seeing k2 and not first
    // shows the earlier map was cleared.
    ASSERT_TRUE(readRicariche("IP_KESTRAMU=k2\n", "MU_ricariche.ini"));
    EXPECT_EQ(Ricariche::getIpMu(), "k2");
}

}  // namespace
