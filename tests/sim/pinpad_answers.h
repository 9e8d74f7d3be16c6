// Answers of the emulated PIN pad, laid out as the terminal driver's answer parsers read them:
// the Ingenico family ("I", "P", "S", "T"/"C", "R", "B", "A") and Gemalto ("I", "E"). Each helper
// gives the body of an answer; frame() (sim/pinpad_codec.h) wraps it in STX, ETX and LRC. A
// VERIFONE_VX terminal also sends BMP records, which travel raw (verifone::bmpRecord).
//
// Offsets in the comments count from 0 at the STX of the framed answer; every answer starts
// with the terminal id at 1 (8 characters), one character the driver does not read at 9 ("0"
// here) and the message code at 10. Numbers are decimal text with leading zeros; a length
// field counts the bytes that follow it up to ETX. Receipts are bytes in the terminal's
// printer coding (receiptOf() joins lines with the family's line-feed code).
//
// A field given wider than its place is refused with std::invalid_argument, never cut.
//
//   std::string i = pinpadsim::ingenico::amountRequest();          // "12345678" "0" "I"
//   pinpadsim::ingenico::Payment p;                                 // approved, no receipt
//   p.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "OK"});
//   emulator.play(pinpadsim::Step::sendFrame(pinpadsim::ingenico::payment(p)));
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pinpadsim {

constexpr char kTerminalId[] = "12345678";
constexpr char kCardNumber[] = "4000123412341234";
constexpr char kApproved[] = "00";
constexpr char kRefused[] = "01";
constexpr char kDebitCard = '2';  // card type of the national debit circuit
constexpr char kOtherCard = '4';  // card type of any other card

enum class Family { Ingenico, Gemalto };

// The lines as receipt bytes, each followed by the family's line-feed code (0x7D Ingenico
// family, 0x0A Gemalto).
std::string receiptOf(Family family, const std::vector<std::string>& lines);

namespace ingenico {

// "I", amount request during a payment: 13 bytes framed.
std::string amountRequest(const std::string& terminalId = kTerminalId);

// "P", payment outcome: 11 outcome (2); 13 card number right-aligned in 19 with '0' before it;
// 32 card type; 33 the BMP flag ('1': a VERIFONE_VX terminal sends a BMP record after the ACK
// of this answer); 34 fourteen '0' the driver does not read; 48 receipt length (4); 52 receipt.
// 54 bytes framed plus the receipt.
struct Payment {
    std::string outcome = kApproved;
    std::string terminalId = kTerminalId;
    std::string cardNumber = kCardNumber;
    char cardType = kOtherCard;
    char bmpFlag = '0';
    std::string receipt;
};
std::string payment(const Payment& answer = Payment());

// "S", reversal outcome: 11 outcome (2); 13 card number (19, as in "P"); 32 receipt length (4);
// 36 receipt. 38 bytes framed plus the receipt.
struct Reversal {
    std::string outcome = kApproved;
    std::string terminalId = kTerminalId;
    std::string cardNumber = kCardNumber;
    std::string receipt;
};
std::string reversal(const Reversal& answer = Reversal());

// "T" (totals) or "C" (closing) of one acquirer: 11 outcome (2); 13 host total, 14 digits of
// euros and 2 of cents; 29 "1" when another acquirer's answer follows, else "0". Without a
// receipt this is the short form, 32 bytes framed; with one (empty included) 30 receipt length
// (4) and 34 the receipt follow: 36 bytes framed plus the receipt.
struct Totals {
    char code = 'T';
    std::string outcome = kApproved;
    std::string terminalId = kTerminalId;
    long long euros = 0;
    int cents = 0;
    bool more = false;
    std::optional<std::string> receipt;
};
std::string totals(const Totals& answer = Totals());

// "R", reprinted receipt: 11 receipt length (4); 15 receipt. 17 bytes framed plus the receipt.
std::string reprint(const std::string& receipt, const std::string& terminalId = kTerminalId);

// "B", outcome of a meal-voucher operation: 11 outcome text (2, "OK" approved); 13 description
// left-aligned in 36 blanks; 49 list length (4); 53 list; then a 3-character field, the company
// description left-aligned in 15 blanks, the receipt length (4) and the receipt. 77 bytes framed
// plus the list and the receipt. The celiac-voucher outcome has the same layout: its parser
// reads the list length as the 3 digits at 50 and skips the two fields after the list.
struct Voucher {
    std::string outcome = "OK";
    std::string terminalId = kTerminalId;
    std::string description = "OPERAZIONE ESEGUITA";
    std::string list;
    std::string field = "000";
    std::string company = "EMITTENTE";
    std::string receipt;
};
std::string voucher(const Voucher& answer = Voucher());

// "A", outcome of a PagoPA notice paid by card: 11 outcome text (2, "OK" paid); 13 description
// left-aligned in 36 blanks; 49 seventy-five '0' the driver does not read; 124 receipt length
// (4); 128 the receipt, bytes as given (up to 9999). 130 bytes framed plus the receipt.
struct PagoPa {
    std::string outcome = "OK";
    std::string terminalId = kTerminalId;
    std::string description = "PAGATO";
    std::string receipt;
};
std::string pagoPa(const PagoPa& answer = PagoPa());

}  // namespace ingenico

namespace verifone {

constexpr char kSignatureType[] = "SIG";
constexpr char kRecordIdentifier[] = "VX00000000004711";  // 16 characters

// A BMP record, sent raw (no STX, ETX or LRC): the type, ';', the 16-character identifier, ';',
// the total length of the record ("%03zu"), ';', each body field followed by ';' (the first is
// the terminal id), and the two check digits "%02d" of the check value (byte sum modulo 65536,
// then modulo 97) over everything before them; wrongCheck puts other digits there.
struct Record {
    std::string type = kSignatureType;
    std::string identifier = kRecordIdentifier;
    std::vector<std::string> fields = {kTerminalId, "FIRMA", "0000000001"};
    bool wrongCheck = false;
};
std::string bmpRecord(const Record& record = Record());

}  // namespace verifone

namespace gemalto {

// "I", amount request during a payment: 13 bytes framed.
std::string amountRequest(const std::string& terminalId = kTerminalId);

// "E", payment or reversal outcome: 11 outcome (2); 13 card number (19, right-aligned with '0');
// 32 card type. Without a receipt 35 bytes framed; with one (empty included) 33 receipt length
// (4) and 37 the receipt follow: 39 bytes framed plus the receipt.
struct CardOutcome {
    std::string outcome = kApproved;
    std::string terminalId = kTerminalId;
    std::string cardNumber = kCardNumber;
    char cardType = kOtherCard;
    std::optional<std::string> receipt;
};
std::string cardOutcome(const CardOutcome& answer = CardOutcome());

// "E", totals or closing outcome of one acquirer: 11 outcome (2); 13 host total, 17 digits of
// euros and 2 of cents; 32 "1" when another acquirer's answer follows, else "0"; 33 two '0'
// the driver does not read. 37 bytes framed.
struct Totals {
    std::string outcome = kApproved;
    std::string terminalId = kTerminalId;
    long long euros = 0;
    int cents = 0;
    bool more = false;
};
std::string totals(const Totals& answer = Totals());

}  // namespace gemalto

}  // namespace pinpadsim
