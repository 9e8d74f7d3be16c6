// kelsid's first terminal frames and amount answers byte for byte: every Ingenico-family and
// Gemalto row, the answers to the amount request, the listener's builders over the hand-off
// data (length text, the balance frame's result, the product-code list), and frames that are
// not built rather than cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelsid/front/CashListener.h"
#include "kelsid/front/RequestFrames.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Fill byte for the buffers. Any byte still 0xEE after a call was not written, which shows that
// nothing was written past the frame or, on refusal, nothing at all.
constexpr unsigned char kPoison = 0xEE;
// Buffers are the size of RS232_OUT_SIZE, the capacity the builders are given.
constexpr std::size_t kCapacity = RS232_OUT_SIZE;

// STX, body, ETX and the check byte folded from 0x7F over STX through ETX.
Bytes framed(const std::string& body) {
    // The result is STX, the body bytes, ETX and the check byte. For the payment frame below, XOR
    // of 0x7F with every byte from STX through ETX gives 0x3C, the last listed byte.
    Bytes out{0x02};
    for (char c : body) out.push_back(static_cast<unsigned char>(c));
    out.push_back(0x03);
    unsigned char lrc = 0x7F;
    for (unsigned char b : out) lrc ^= b;
    out.push_back(lrc);
    return out;
}

// Only the first len bytes are compared, so that bytes past the frame can be checked separately
// against the poison.
Bytes firstBytes(const std::vector<unsigned char>& buffer, std::size_t len) {
    return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(len));
}

std::string zeros(std::size_t n) {
    return std::string(n, '0');
}

// Resets the globals the listener's builders read. Abil_Scon_Dett set to 1 turns "…0T" into "…1T"
// below, and ListEan and ReceiptNumber are read and rewritten by the celiac builder.
class RequestFrameRows : public ::testing::Test {
  protected:
    void SetUp() override {
        Abil_Scon_Dett = 0;
        AddDati[0] = ReceiptNumber[0] = ListEan[0] = RFU[0] = '\0';
    }
};

// 22 bytes are STX, a 19-character body, ETX and the check byte. The seven-digit id is padded with
// one leading space, and the byte at len still holding poison shows nothing was written after the
// frame.
TEST_F(RequestFrameRows, PaymentFrameIsTheListedBytes) {
    Bytes frame(kCapacity, kPoison);
    const std::size_t len = RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO, "1234567", 0, {},
                                                           frame.data(), frame.size());
    const Bytes expected{0x02, 0x20, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x30, 0x50,
                         0x30, 0x30, 0x30, 0x30, 0x30, 0x32, 0x30, 0x30, 0x30, 0x03, 0x3C};
    ASSERT_EQ(len, 22u);
    EXPECT_EQ(firstBytes(frame, len), expected);
    EXPECT_EQ(frame[len], kPoison);
}

// Each part in the voucher and celiac rows ends in '$', and the parts are preceded by their length
// in four digits. For example R1$ A$ 8001-8002$ $ is 16 characters, giving "0016", and no data
// gives "0004$$$$". Padded ids take leading spaces ("    1234"), reprint ids are not padded, and
// the payment tail is the same for 700 as for 0.
TEST_F(RequestFrameRows, EveryIngenicoFamilyRow) {
    RequestFrames::IngenicoData detailed;
    detailed.abilSconDett = 1;
    RequestFrames::IngenicoData voucher;
    voucher.addDati = "ABC";
    RequestFrames::IngenicoData celiac;
    celiac.receiptNumber = "R1";
    celiac.addDati = "A";
    celiac.listEan = "8001-8002";
    const struct {
        const char* label;
        int op;
        const char* tid;
        long amount;
        RequestFrames::IngenicoData data;
        std::string body;
    } rows[] = {
        {"PAGAMENTO", TerminalOp::PAGAMENTO, "12345678", 700, {}, "123456780P000002000"},
        {"STORNO", TerminalOp::STORNO, "1234", 1250, {}, "    12340S"},
        {"TOTALI, detailed", TerminalOp::TOTALI, "99999999", 0, detailed, "999999991T"},
        {"TOTALI", TerminalOp::TOTALI, "99999999", 0, {}, "999999990T"},
        {"CHIUSURA, detailed", TerminalOp::CHIUSURA, "99999999", 0, detailed, "999999991C"},
        {"CONFERMA", TerminalOp::CONFERMA, "12345678", 0, {}, "123456780Z00"},
        {"REPRINT_RECEIPT, id unpadded",
         TerminalOp::REPRINT_RECEIPT,
         "1234567",
         0,
         {},
         "12345670R1" + zeros(11)},
        {"RISTAMPA_SCONTRINO_BPE, id unpadded",
         TerminalOp::RISTAMPA_SCONTRINO_BPE,
         "1234567",
         0,
         {},
         "12345670BR" + zeros(8)},
        {"BALANCE_BPE", TerminalOp::BALANCE_BPE, "99999999", 0, {}, "999999990BB00000000"},
        {"PAGAMENTO_BPE, no data",
         TerminalOp::PAGAMENTO_BPE,
         "12345678",
         1250,
         {},
         "123456780BP000012500000"},
        {"STORNO_BPE", TerminalOp::STORNO_BPE, "12345678", 1250, voucher,
         "123456780BS000012500003ABC"},
        {"PAGAMENTO_CELIACHIA", TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 1250, celiac,
         "123456780BZ000012500016R1$A$8001-8002$$"},
        {"PAGAMENTO_CELIACHIA, no data",
         TerminalOp::PAGAMENTO_CELIACHIA,
         "12345678",
         5,
         {},
         "123456780BZ000000050004$$$$"},
    };
    for (const auto& r : rows) {
        Bytes frame(kCapacity, kPoison);
        const std::size_t len = RequestFrames::ingenicoRequest(r.op, r.tid, r.amount, r.data,
                                                               frame.data(), frame.size());
        EXPECT_EQ(firstBytes(frame, len), framed(r.body)) << r.label;
    }
}

// Frame bytes 12–23 are the eight-digit amount and the four-digit data length "0000", and ETX
// follows at index 24. That gives 1 + 23 + 2 = 26 bytes.
TEST_F(RequestFrameRows, VoucherFramesWithoutDataAreTwentySixBytes) {
    Bytes frame(kCapacity, kPoison);
    const std::size_t len = RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_BPE, "12345678",
                                                           1250, {}, frame.data(), frame.size());
    ASSERT_EQ(len, 26u);
    EXPECT_EQ(std::string(frame.begin() + 12, frame.begin() + 24), "000012500000");
    EXPECT_EQ(frame[24], 0x03);
}

// The TOTALI body is 55 characters and the other two are 54, so its frame is 58 bytes against 57.
TEST_F(RequestFrameRows, EveryGemaltoRow) {
    const struct {
        int op;
        long number;
        long amount;
        std::string body;
        std::size_t length;
    } rows[] = {
        {TerminalOp::TOTALI, 0, 0, "123456780T000000000000000000" + zeros(27), 58},
        {TerminalOp::CHIUSURA, 1, 0, "123456780C000000000000000001" + zeros(26), 57},
        {TerminalOp::STORNO, 0, 1250, "123456780S000012500000000000" + zeros(26), 57},
    };
    for (const auto& r : rows) {
        Bytes frame(kCapacity, kPoison);
        const std::size_t len = RequestFrames::gemaltoRequest(r.op, "12345678", r.number, r.amount,
                                                              frame.data(), frame.size());
        EXPECT_EQ(len, r.length) << r.op;
        EXPECT_EQ(firstBytes(frame, len), framed(r.body)) << r.op;
    }
}

// The two answers differ only in abilChiusScon, which changes the first of the two characters
// after the shared head from '0' to '1'.
TEST_F(RequestFrameRows, AmountAnswers) {
    RequestFrames::AmountAnswerData plain;
    plain.importo = "1250";
    plain.confermaImporto = "0";
    plain.tmoAttChiusScon = 10;
    RequestFrames::AmountAnswerData closing = plain;
    closing.abilChiusScon = 1;
    const std::string head = "123456780I    12500000000001";
    const struct {
        const char* label;
        const RequestFrames::AmountAnswerData& data;
        std::string body;
    } rows[] = {
        {"no closing receipt", plain, head + "00" + zeros(24)},
        {"closing receipt wait", closing, head + "10" + zeros(24)},
    };
    for (const auto& r : rows) {
        Bytes frame(kCapacity, kPoison);
        const std::size_t len = RequestFrames::creaMsgOperazioniINGENICO2(
            TerminalOp::PAGAMENTO, "12345678", 1, r.data, frame.data(), frame.size());
        EXPECT_EQ(len, 57u) << r.label;
        EXPECT_EQ(firstBytes(frame, len), framed(r.body)) << r.label;
    }
    Bytes frame(kCapacity, kPoison);
    const std::size_t len = RequestFrames::creaMsgOperazioniGEMALTO2(
        TerminalOp::PAGAMENTO, "12345678", 1, "1250", frame.data(), frame.size());
    EXPECT_EQ(len, 57u);
    // The Gemalto answer starts its id with a space and has no '0' after it, yet it is also 57
    // bytes.
    EXPECT_EQ(firstBytes(frame, len), framed(" 12345678I    12500000000001" + zeros(26)));
    // Only a payment is answered.
    EXPECT_EQ(RequestFrames::creaMsgOperazioniINGENICO2(TerminalOp::STORNO, "1", 1, plain,
                                                        frame.data(), frame.size()),
              0u);
    EXPECT_EQ(RequestFrames::creaMsgOperazioniGEMALTO2(TerminalOp::STORNO, "1", 1, "1",
                                                       frame.data(), frame.size()),
              0u);
}

// Operation 13 has no row. The builder still returns 1, so only the zeroed buffer (the 'x' and the
// poison included) and the length text left as "keep" show that nothing was built. PAGAMENTO has
// no row in the Gemalto builder.
TEST_F(RequestFrameRows, OperationsWithoutARowBuildNothing) {
    Bytes frame(kCapacity, kPoison);
    char lengthText[8] = "keep";
    frame[0] = 'x';
    EXPECT_EQ(SckSvr::creaMsgOperazioniINGENICO(13, "12345678", 0, 0, frame.data(), frame.size(),
                                                lengthText, sizeof lengthText),
              1);
    EXPECT_EQ(frame, Bytes(kCapacity, 0));
    EXPECT_STREQ(lengthText, "keep");
    EXPECT_EQ(
        SckSvr::creaMsgOperazioniGEMALTO(TerminalOp::PAGAMENTO, "12345678", 0, 0, frame.data(),
                                         frame.size(), lengthText, sizeof lengthText),
        1);
    EXPECT_EQ(frame, Bytes(kCapacity, 0));
    EXPECT_STREQ(lengthText, "keep");
}

// The listener's builders return 1 and give the frame length as decimal text, except for
// BALANCE_BPE, whose length comes back as the result (22). The buffer is zeroed past the frame, so
// frame[13] reads 0 despite the poison.
TEST_F(RequestFrameRows, ListenerBuildersGiveTheLengthAsTextAndTheBalanceLengthAsResult) {
    Abil_Scon_Dett = 1;
    Bytes frame(kCapacity, kPoison);
    char lengthText[8] = {0};
    EXPECT_EQ(SckSvr::creaMsgOperazioniINGENICO(TerminalOp::TOTALI, "99999999", 0, 0, frame.data(),
                                                frame.size(), lengthText, sizeof lengthText),
              1);
    EXPECT_STREQ(lengthText, "13");
    EXPECT_EQ(firstBytes(frame, 13), framed("999999991T"));
    EXPECT_EQ(frame[13], 0);  // cleared beyond the frame
    EXPECT_EQ(
        SckSvr::creaMsgOperazioniINGENICO(TerminalOp::BALANCE_BPE, "99999999", 0, 0, frame.data(),
                                          frame.size(), lengthText, sizeof lengthText),
        22);
    EXPECT_EQ(firstBytes(frame, 22), framed("999999990BB00000000"));
    EXPECT_EQ(SckSvr::creaMsgOperazioniGEMALTO(TerminalOp::CHIUSURA, "12345678", 1, 0, frame.data(),
                                               frame.size(), lengthText, sizeof lengthText),
              1);
    EXPECT_STREQ(lengthText, "57");
}

// The builder rewrites '$' as '-' in the global ListEan itself. The body R1$, an empty data part's
// $, 8001-8002$ and $ is 15 characters, so the frame is 3 + 38 = 41 bytes.
TEST_F(RequestFrameRows, CeliacFrameSendsTheListWithDashesAndKeepsThemInTheList) {
    std::strcpy(ListEan, "8001$8002");
    std::strcpy(ReceiptNumber, "R1");
    Bytes frame(kCapacity, kPoison);
    char lengthText[8] = {0};
    SckSvr::creaMsgOperazioniINGENICO(TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 0, 1250,
                                      frame.data(), frame.size(), lengthText, sizeof lengthText);
    EXPECT_STREQ(ListEan, "8001-8002");
    EXPECT_STREQ(lengthText, "41");
    EXPECT_EQ(firstBytes(frame, 41), framed("123456780BZ000012500015R1$$8001-8002$$"));

    // A list of more than 1999 characters, up to the longest one kelsid takes, has every '$'
    // turned too, and the frame carries it whole.
    for (std::size_t half : {1000u, 1999u}) {
        // With half 1000 the list is 2001 characters and the block is 2005 ("2005"), so the frame
        // is 3 + 19 + 4 + 2005 = 2031 bytes. With half 1999 the block length is "4003".
        const std::string longList = std::string(half, '1') + "$" + std::string(half, '2');
        std::strcpy(ListEan, longList.c_str());
        std::strcpy(ReceiptNumber, "");
        char length[8] = {0};
        SckSvr::creaMsgOperazioniINGENICO(TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 0, 1250,
                                          frame.data(), frame.size(), length, sizeof length);
        const std::string sent = std::string(half, '1') + "-" + std::string(half, '2');
        EXPECT_EQ(std::string(ListEan), sent);
        const std::string block = "$$" + sent + "$$";
        char blockLength[8];
        // The data length is written as four zero-padded digits, matching the field the builder
        // fills.
        std::snprintf(blockLength, sizeof blockLength, "%04zu", block.size());
        const Bytes expected = framed("123456780BZ00001250" + std::string(blockLength) + block);
        EXPECT_EQ(std::string(length), std::to_string(expected.size()));
        EXPECT_EQ(firstBytes(frame, expected.size()), expected);
    }
}

// An amount that its eight characters cannot carry as it is, or a celiac-diet part that holds
// the '$' closing each part, would shift or split the terminal's fields: nothing is built.
TEST_F(RequestFrameRows, AmountsAndPartsTheFrameCannotCarryBuildNothing) {
    // Each of these has a '$' in one part, which would make the terminal see an extra part
    // boundary.
    RequestFrames::IngenicoData splitReceipt;
    splitReceipt.receiptNumber = "R$1";
    RequestFrames::IngenicoData splitData;
    splitData.addDati = "A$";
    RequestFrames::IngenicoData splitList;
    splitList.listEan = "8001$8002";  // the listener's builder turns these into '-' first
    RequestFrames::IngenicoData splitRfu;
    splitRfu.rfu = "$";
    const struct {
        const char* label;
        int op;
        long amount;
        RequestFrames::IngenicoData data;
    } ingenico[] = {
        {"voucher of nine digits", TerminalOp::PAGAMENTO_BPE, 123456789, {}},
        {"negative voucher", TerminalOp::STORNO_BPE, -1250, {}},
        {"balance of nine digits", TerminalOp::BALANCE_BPE, 100000000, {}},
        {"negative celiac amount", TerminalOp::PAGAMENTO_CELIACHIA, -5, {}},
        {"celiac receipt number with '$'", TerminalOp::PAGAMENTO_CELIACHIA, 1250, splitReceipt},
        {"celiac data with '$'", TerminalOp::PAGAMENTO_CELIACHIA, 1250, splitData},
        {"celiac list with '$'", TerminalOp::PAGAMENTO_CELIACHIA, 1250, splitList},
        {"celiac reserved field with '$'", TerminalOp::PAGAMENTO_CELIACHIA, 1250, splitRfu},
    };
    for (const auto& r : ingenico) {
        Bytes frame(kCapacity, kPoison);
        EXPECT_EQ(RequestFrames::ingenicoRequest(r.op, "12345678", r.amount, r.data, frame.data(),
                                                 frame.size()),
                  0u)
            << r.label;
        // A refused row leaves every byte of the buffer as the poison.
        EXPECT_EQ(frame, Bytes(kCapacity, kPoison)) << r.label;
    }
    // Eight digits carry 0 to 99999999, so both −1 and 100000000 are refused.
    for (long amount : {-1L, 100000000L}) {
        Bytes frame(kCapacity, kPoison);
        EXPECT_EQ(RequestFrames::gemaltoRequest(TerminalOp::STORNO, "12345678", 0, amount,
                                                frame.data(), frame.size()),
                  0u)
            << amount;
    }
    // The amount answers carry the cash register's text: 1 to 8 digits, nothing else.
    for (const char* text : {"123456789", "-1250", "12,50", "", " 1250", "12a"}) {
        RequestFrames::AmountAnswerData data;
        data.importo = text;
        data.confermaImporto = "0";
        Bytes frame(kCapacity, kPoison);
        EXPECT_EQ(RequestFrames::creaMsgOperazioniINGENICO2(TerminalOp::PAGAMENTO, "12345678", 1,
                                                            data, frame.data(), frame.size()),
                  0u)
            << text;
        EXPECT_EQ(RequestFrames::creaMsgOperazioniGEMALTO2(TerminalOp::PAGAMENTO, "12345678", 1,
                                                           text, frame.data(), frame.size()),
                  0u)
            << text;
        EXPECT_EQ(frame, Bytes(kCapacity, kPoison)) << text;
    }
    // The largest amounts the fields carry are built.
    Bytes frame(kCapacity, kPoison);
    // 99999999, the largest eight-digit amount, still builds the 26-byte voucher frame.
    EXPECT_EQ(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_BPE, "12345678", 99999999, {},
                                             frame.data(), frame.size()),
              26u);
    RequestFrames::AmountAnswerData largest;
    largest.importo = "99999999";
    largest.confermaImporto = "0";
    EXPECT_EQ(RequestFrames::creaMsgOperazioniINGENICO2(TerminalOp::PAGAMENTO, "12345678", 1,
                                                        largest, frame.data(), frame.size()),
              57u);
}

// Each part is one less than its field's size. The 26 bytes are STX, the 8-character id, '0',
// "BZ", 8 amount digits, 4 length digits, ETX and the check byte; dataLen adds the parts and their
// four '$'.
TEST_F(RequestFrameRows, FramesThatDoNotFitAreNotBuiltRatherThanCut) {
    // The largest celiac-diet frame that the hand-off's field widths allow fits the buffer.
    const std::string receipt(RECEIPT_NUMBER_SIZE - 1, 'R'), data(ADD_DATI_SIZE - 1, 'A'),
        eans(LIST_EAN_SIZE - 1, 'E'), rfu(RFU_SIZE - 1, 'U');
    RequestFrames::IngenicoData largest;
    largest.receiptNumber = receipt.c_str();
    largest.addDati = data.c_str();
    largest.listEan = eans.c_str();
    largest.rfu = rfu.c_str();
    Bytes frame(kCapacity, kPoison);
    const std::size_t dataLen = receipt.size() + data.size() + eans.size() + rfu.size() + 4;
    EXPECT_EQ(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 1,
                                             largest, frame.data(), frame.size()),
              26 + dataLen);

    // A data block its length field cannot carry, a frame larger than the buffer, a buffer too
    // small for the frame: nothing is written.
    const std::string tooLong(10000, 'A');
    RequestFrames::IngenicoData overLength;
    overLength.addDati = tooLong.c_str();
    const std::string huge(kCapacity, 'E');
    RequestFrames::IngenicoData overBuffer;
    overBuffer.listEan = huge.c_str();
    Bytes untouched(kCapacity, kPoison);
    EXPECT_EQ(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_BPE, "12345678", 1, overLength,
                                             untouched.data(), untouched.size()),
              0u);
    EXPECT_EQ(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO_CELIACHIA, "12345678", 1,
                                             overBuffer, untouched.data(), untouched.size()),
              0u);
    EXPECT_EQ(RequestFrames::ingenicoRequest(TerminalOp::PAGAMENTO, "12345678", 0, {},
                                             untouched.data(), 21),
              0u);
    // All three refusals share one buffer, and none of them wrote a byte of it.
    EXPECT_EQ(untouched, Bytes(kCapacity, kPoison));
}

}  // namespace
