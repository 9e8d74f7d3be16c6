// kelsid's terminal driver without a terminal: its text helpers, operation names, the frame
// check with its log lines, the hex dump into the bounded text buffer, the SERIALE numbering,
// and the Ethernet channel's failures and the release of a replaced connection.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ConsoleTrace.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TerminalOperations.h"
#include "pacc/SocketTCP.h"
#include "support/pinpad_driver_setup.h"
#include "terminal/TerminalFrame.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::PinpadLink;

// Room for the body plus the frame overhead, then cut to the length that build reports.
Bytes frameOf(const std::string& body) {
    Bytes out(body.size() + TerminalFrame::OVERHEAD);
    out.resize(TerminalFrame::build(body.data(), body.size(), out.data(), out.size()));
    return out;
}

// A body of n characters whose frame has an LRC of 0x00.
std::string bodyWithZeroLrc(std::size_t n) {
    std::string body(n, 'A');
    const Bytes frame = frameOf(body);
    // XOR-ing the first body byte with the current check byte cancels it;
    // CheckByteIsTheTerminalFrames checks that the new check byte is 0x00.
    body[0] = static_cast<char>(body[0] ^ frame.back());
    return body;
}

// Entries of /proc/self/fd other than "." and "..". The directory's own descriptor is counted on
// every call, so two counts stay comparable.
int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

class Port232Unit : public ::testing::Test {
  protected:
    // The home directory, Ingenico terminal type and default link settings are reset, and both
    // debug flags are turned off so no hex dump is made unless a test asks for one.
    void SetUp() override {
        testsupport::resetHome();
        testsupport::useTerminalType(TerminalType::INGENICO);
        PinpadLink().apply();
        _debug = false;
        _debug_file = false;
    }
    void TearDown() override {
        // The debug flags are globals, so they are turned off again for the tests that follow.
        _debug = false;
        _debug_file = false;
    }
};

TEST_F(Port232Unit, TextHelpersStayWithinTheirBuffers) {
    char text[32] = "1$2$$3";
    // Returns 1 after replacing every match in place.
    EXPECT_EQ(Port232::PelReplace(text, sizeof text, "$", "-"), 1);
    EXPECT_STREQ(text, "1-2--3");

    char tight[5] = "a$b$";
    EXPECT_EQ(Port232::PelReplace(tight, sizeof tight, "$", "-"), 1);  // same length
    EXPECT_STREQ(tight, "a-b-");
    char full[5] = "a$b";
    // "a--b" is 4 characters plus the NUL, exactly the 5-byte buffer.
    EXPECT_EQ(Port232::PelReplace(full, sizeof full, "$", "--"), 1);  // 4 and the NUL fit
    EXPECT_STREQ(full, "a--b");
    // "a--bc" would need 6 bytes, so the result is 0 and the text is left as it was.
    EXPECT_EQ(Port232::PelReplace(full, sizeof full, "b", "bc"), 0);  // 5 would not
    EXPECT_STREQ(full, "a--b");

    std::string longText(2000, '$');
    std::vector<char> big(longText.begin(), longText.end());
    big.resize(8000, '\0');
    // Refused even though a same-length result would fit in 8000 bytes; the text stays unchanged.
    EXPECT_EQ(Port232::PelReplace(big.data(), big.size(), "$", "-"), 0);
    EXPECT_EQ(std::string(big.data()), longText);

    char dest[4] = "zzz";
    // Trimmed, "ab c" would need 5 bytes, so the 4-byte destination gets only "ab " and the call
    // returns 3.
    EXPECT_EQ(Port232::trimwhitespace(dest, sizeof dest, "  ab c \n"), 3u);
    EXPECT_STREQ(dest, "ab ");
    // An all-blank source leaves the destination empty, yet the call returns 1.
    EXPECT_EQ(Port232::trimwhitespace(dest, sizeof dest, "   "), 1u);
    EXPECT_STREQ(dest, "");
    // With a zero-size destination nothing is written and 0 is returned.
    EXPECT_EQ(Port232::trimwhitespace(dest, 0, "ab"), 0u);

    char field[4] = "";
    // The start is zero-based, so 1 and 2 give "bc".
    EXPECT_EQ(Port232::Mid(field, sizeof field, "abcdef", 1, 2), 2u);
    EXPECT_STREQ(field, "bc");
    EXPECT_EQ(Port232::Mid(field, sizeof field, "abcdef", 1, 5), 3u);  // cut to the field
    EXPECT_STREQ(field, "bcd");
    // A length of 0 clears the field and returns 0.
    EXPECT_EQ(Port232::Mid(field, sizeof field, "abcdef", 1, 0), 0u);
    EXPECT_STREQ(field, "");
}

TEST_F(Port232Unit, CheckByteIsTheTerminalFrames) {
    EXPECT_EQ(Port232::CalcolaLRC(TerminalFrame::ACK, 2), 0x7A);
    EXPECT_EQ(Port232::CalcolaLRC(TerminalFrame::NAK, 2), 0x69);
    const Bytes frame = frameOf(bodyWithZeroLrc(10));
    EXPECT_EQ(frame.back(), 0x00);
    // The check byte over every frame byte except the last equals the frame's own last byte, which
    // is 0x00 here.
    EXPECT_EQ(Port232::CalcolaLRC(frame.data(), static_cast<int>(frame.size()) - 1), 0x00);
}

TEST_F(Port232Unit, OperationsHaveTheirLogNames) {
    const struct {
        int op;
        const char* name;
    } cases[] = {
        {1, "APERTURA"},
        {2, "CHIUSURA"},
        {3, "PAGAMENTO"},
        {4, "STORNO"},
        {5, "TOTALI"},
        {6, "CONFERMA"},
        {11, "PAGAMENTO_DTP"},
        {12, "REPRINT_RECEIPT"},
        {13, "GET_LAST_ESITO"},
        {-2, "PAGAMENTO_BPE"},
        {-3, "RISTAMPA_SCONTRINO_BPE"},
        {-4, "BALANCE_BPE"},
        {-5, "PAGAMENTO_ADV"},
        {-6, "STORNO_ADV"},
        {-7, "STORNO_BPE"},
        {-70, "PAGAMENTO_ADV_GET_RESULT"},
        {-105, "PAGAMENTO_CELIACHIA"},
        {7, "NA"},
        {0, "NA"},
    };
    // The numbers 7 and 0 are not in the table and get "NA".
    for (const auto& c : cases) EXPECT_STREQ(Port232::GetCallName(c.op), c.name) << c.op;
}

TEST_F(Port232Unit, FrameCheckAcceptsLongFramesWithAWrongCheckByte) {
    testsupport::PinpadLogCapture log;
    Port232 driver;
    const Bytes good14 = frameOf("01234567890");
    Bytes bad14 = good14;
    bad14.back() ^= 0x01;
    const Bytes good13 = frameOf("0123456789");
    Bytes bad13 = good13;
    bad13.back() ^= 0x01;
    Bytes noStx = good14;
    noStx[0] = 'X';
    // A valid frame whose check byte is 0x00 is accepted without any warning.
    const Bytes zeroLrc = frameOf(bodyWithZeroLrc(10));
    const struct {
        const char* label;
        Bytes frame;
        int accepted;
        int warnings;  // "non superata"
        int lenient;   // the leniency line
    } cases[] = {
        {"valid", good14, 1, 0, 0},
        {"wrong check byte, 14 bytes", bad14, 1, 1, 1},
        {"wrong check byte, 13 bytes", bad13, 0, 1, 0},
        {"no STX first", noStx, 0, 0, 0},
        {"check byte 0x00, counted by length", zeroLrc, 1, 0, 0},
    };
    for (const auto& c : cases) {
        log.lines().clear();
        const int result =
            driver.verificaMsg(reinterpret_cast<const char*>(c.frame.data()),
                               static_cast<int>(c.frame.size()), TerminalOp::PAGAMENTO);
        EXPECT_EQ(result, c.accepted) << c.label;
        EXPECT_EQ(log.lines().count('W', "VerificaMsg: Verifica del messaggio non superata."),
                  c.warnings)
            << c.label;
        EXPECT_EQ(log.lines().count('I', "AS WE HAVE RECEIVED A MESSAGE THAT CONTAINS STX AND ETX"),
                  c.lenient)
            << c.label;
        // The success line is logged only when a frame is accepted without leniency.
        EXPECT_EQ(
            log.lines().count('I',
                              "[fz_pinpadthread] [verificaMsg] VerificaMsg: Verifica del messaggio "
                              "completata correttamente"),
            c.accepted == 1 && c.lenient == 0 ? 1 : 0)
            << c.label;
    }
}

TEST_F(Port232Unit, HexDumpOnlyInDebugModeAndNeverPastTheTextBuffer) {
    Port232 driver;
    const unsigned char bytes[] = {0x02, 'A', 0x7f};
    driver.pinpad_loggahex("x", bytes, 3);
    // With _debug_file off no dump is written.
    EXPECT_STREQ(driver.getTextBuffer(), "");

    _debug_file = true;
    driver.pinpad_loggahex("x", bytes, 3);
    // Each byte becomes " 0xNN", 5 characters.
    EXPECT_STREQ(driver.getTextBuffer(), " 0x02 0x41 0x7f");

    driver.beginOperation();
    EXPECT_STREQ(driver.getTextBuffer(), "");
    const std::vector<unsigned char> many(150, 0xAB);
    driver.pinpad_loggahex("x", many.data(), static_cast<int>(many.size()));
    // Of 150 bytes only the first 100 are dumped: 100 × 5 = 500 characters.
    EXPECT_EQ(std::strlen(driver.getTextBuffer()), 100u * 5u);  // the first 100 bytes

    // A dump every answer for many operations: the buffer stays within its size.
    for (int i = 0; i < 40; ++i)
        driver.pinpad_loggahex("x", many.data(), static_cast<int>(many.size()));
    // Dumps keep piling up until the buffer is full, one byte short for the NUL.
    EXPECT_EQ(std::strlen(driver.getTextBuffer()), Port232::TEXT_BUFFER_SIZE - 1);
    // A full buffer takes nothing, and the call returns 0.
    EXPECT_EQ(driver.appendText("more", 4), 0u);
    driver.beginOperation();
    // beginOperation empties the buffer, so the next text starts at the front.
    EXPECT_EQ(driver.appendText("receipt", 7), 7u);
    EXPECT_STREQ(driver.getTextBuffer(), "receipt");
}

TEST_F(Port232Unit, SerialePortNumberIsTheNumberAfterItsLettersLessOne) {
    const struct {
        const char* seriale;
        int value;
    } cases[] = {
        {"COM1", 0},  {"COM10", 9}, {"USB2", 1}, {"ACM1", 0},  {"XYZ3", 2},
        {"COM0", -1}, {"COM", -1},  {"CO", -1},  {"COMx", -1},
    };
    // The value is the digits after the letters minus one. "COM0" gives -1, and no digits or a
    // non-digit also give -1.
    for (const auto& c : cases)
        EXPECT_EQ(Port232::serialPortValueOf(c.seriale), c.value) << c.seriale;
    EXPECT_EQ(Port232::serialPortValueOf(nullptr), -1);
}

TEST_F(Port232Unit, EthernetChannelWithoutAConnectionFailsQuietly) {
    PinpadLink link;
    link.link = KelsidIni::SCAMBIO_ETHERNET;
    link.apply();
    testsupport::PinpadLogCapture log;
    Port232 driver;
    char byte[2] = "";
    int received = 7;
    // The -1 is not overwritten: the count stays 7.
    EXPECT_EQ(driver.RiceviPOS(byte, &received, 1, 0), Port232::STATUS_CONNECTION_LOST);
    EXPECT_EQ(received, 7);
    EXPECT_EQ(driver.SendMessagePosEthernet("abc", 3), 0);
    EXPECT_EQ(driver.PutDati("abc", 3), 0);
    // Closing with nothing open still returns 1.
    EXPECT_EQ(driver.CloseSocketPOS(), 1);
    EXPECT_EQ(driver.Close(), 1);

    // Nobody listens on a port just freed.
    unsigned freePort = 0;
    {
        PACC::Socket::TCP probe;
        probe.bind(0);
        // Binding to 0 takes a free port. The socket is closed when this block ends, so the port
        // is left with no listener.
        freePort = probe.getSockAddress().getPortNumber();
    }
    EXPECT_EQ(driver.ConnettiPOS("127.0.0.1", static_cast<int>(freePort), 1000, 1, 10), 0);
    EXPECT_TRUE(log.lines().has('E', "Socket ErrCode:"));
    // The error line names the address and port that were tried.
    EXPECT_EQ(driver.openConfiguredPos(static_cast<int>(freePort)), 0);
    EXPECT_TRUE(log.lines().has('E', "*** ATTENZIONE *** Errore Apertura PORT con POS 127.0.0.1:" +
                                         std::to_string(freePort)));
}

TEST_F(Port232Unit, EachConnectionReplacesAndReleasesTheOneBefore) {
    PACC::Socket::TCP listener;
    listener.setSockOpt(PACC::Socket::ReuseAddress, 1);
    listener.bind(0);
    // The backlog of 64 lets all 21 connections queue without any accept.
    listener.listen(64);
    const int port = static_cast<int>(listener.getSockAddress().getPortNumber());
    Port232 driver;
    // The first connection is made before counting, so its descriptor is part of the baseline.
    ASSERT_EQ(driver.ConnettiPOS("127.0.0.1", port, 1000, 5, 10), 1);
    const int before = openDescriptors();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(driver.ConnettiPOS("127.0.0.1", port, 1000, 5, 10), 1);
    // The count is unchanged after 20 reconnections, so each one closes the connection it
    // replaces.
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
