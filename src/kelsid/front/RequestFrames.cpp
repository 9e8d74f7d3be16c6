// kelsid's first terminal frames and amount answers: fixed-position bodies framed with STX,
// ETX and LRC; the listener's builders over the hand-off data.
#include "kelsid/front/RequestFrames.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/FieldCheck.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidText.h"
#include "terminal/TerminalFrame.h"

namespace RequestFrames {

namespace {

// The longest body: the largest frame the output buffer of the hand-off holds.
constexpr std::size_t BODY_CAPACITY = RS232_OUT_SIZE - TerminalFrame::OVERHEAD;
// A length field of four digits carries at most this much data.
constexpr std::size_t LENGTH_FIELD_MAX = 9999;
constexpr std::size_t TOTALS_TAIL_ZEROS = 27;
constexpr std::size_t TAIL_ZEROS = 26;
constexpr std::size_t REPRINT_ZEROS = 11;
constexpr std::size_t AMOUNT_ANSWER_ZEROS = 24;
constexpr int CLOSING_RECEIPT_ON = 1;
// An amount travels in eight characters: digits in the request frames, the cash register's
// text right-aligned in the amount answers.
constexpr std::size_t AMOUNT_DIGITS = 8;
// The celiac-diet data block closes each of its parts with this character.
constexpr char CELIAC_PART_END[] = "$";

// A frame body written left to right into a fixed buffer; a write that does not fit spoils it.
class Body {
  public:
    __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
        if (!mOk) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(mText + mLen, BODY_CAPACITY + 1 - mLen, fmt, ap);
        va_end(ap);
        if (n < 0 || static_cast<std::size_t>(n) > BODY_CAPACITY - mLen) {
            mOk = false;
            return;
        }
        mLen += static_cast<std::size_t>(n);
    }
    void zeros(std::size_t count) {
        if (!mOk) return;
        if (count > BODY_CAPACITY - mLen) {
            mOk = false;
            return;
        }
        std::memset(mText + mLen, '0', count);
        mLen += count;
        mText[mLen] = '\0';
    }
    void spoil() { mOk = false; }

    // The framed body into out; 0, out untouched, when the body or the frame does not fit.
    std::size_t frame(unsigned char* out, std::size_t capacity) const {
        if (!mOk) return 0;
        return TerminalFrame::build(mText, mLen, out, capacity);
    }

  private:
    char mText[BODY_CAPACITY + 1] = {0};
    std::size_t mLen = 0;
    bool mOk = true;
};

const char* text(const char* value) {
    return value == nullptr ? "" : value;
}

// The amount in eight digits; one that is negative or longer spoils the body.
void amountDigits(Body& body, long amount) {
    if (!FieldCheck::amountFits(amount, AMOUNT_DIGITS)) body.spoil();
    body.add("%08ld", amount);
}

// The amount text of an amount answer in eight characters; a text that is not 1 to 8 digits
// spoils the body.
void amountText(Body& body, const char* importo) {
    if (!FieldCheck::isPlainAmount(importo, AMOUNT_DIGITS)) body.spoil();
    body.add("%8s", text(importo));
}

// Terminal id, "0" and the operation letters: the head of every Ingenico-family frame.
void head(Body& body, const char* terminalId, const char* letters) {
    body.add("%8s0%s", text(terminalId), letters);
}

// A voucher frame: head, the amount in eight digits, the data length in four, the data.
void voucher(Body& body, const char* terminalId, const char* letters, long amount,
             const char* data) {
    const std::size_t len = std::strlen(data);
    if (len > LENGTH_FIELD_MAX) body.spoil();
    head(body, terminalId, letters);
    amountDigits(body, amount);
    body.add("%04zu%s", len, data);
}

// The celiac-diet voucher frame: its data block joins four texts, each closed by '$'; a text
// that holds a '$' itself would split the block, and spoils it.
void celiachia(Body& body, const char* terminalId, long amount, const IngenicoData& data) {
    const char* parts[] = {text(data.receiptNumber), text(data.addDati), text(data.listEan),
                           text(data.rfu)};
    std::size_t len = 0;
    for (const char* part : parts) {
        len += std::strlen(part) + 1;
        if (!FieldCheck::isFreeOf(part, CELIAC_PART_END)) body.spoil();
    }
    if (len > LENGTH_FIELD_MAX) body.spoil();
    head(body, terminalId, "BZ");
    amountDigits(body, amount);
    body.add("%04d", static_cast<int>(len));
    for (const char* part : parts) body.add("%s%s", part, CELIAC_PART_END);
}

// False for an operation without an Ingenico-family frame.
bool ingenicoBody(Body& body, int op, const char* terminalId, long amount,
                  const IngenicoData& data) {
    switch (op) {
        case TerminalOp::PAGAMENTO:
            head(body, terminalId, "P000002000");
            return true;
        case TerminalOp::STORNO:
            head(body, terminalId, "S");
            return true;
        case TerminalOp::TOTALI:
        case TerminalOp::CHIUSURA:
            body.add("%8s%d%s", text(terminalId), data.abilSconDett,
                     op == TerminalOp::TOTALI ? "T" : "C");
            return true;
        case TerminalOp::CONFERMA:
            head(body, terminalId, "Z00");
            return true;
        case TerminalOp::REPRINT_RECEIPT:
            body.add("%s0R1", text(terminalId));
            body.zeros(REPRINT_ZEROS);
            return true;
        case TerminalOp::RISTAMPA_SCONTRINO_BPE:
            body.add("%s0BR%08d", text(terminalId), 0);
            return true;
        case TerminalOp::BALANCE_BPE:
            head(body, terminalId, "BB");
            amountDigits(body, amount);
            return true;
        case TerminalOp::PAGAMENTO_BPE:
        case TerminalOp::STORNO_BPE:
            voucher(body, terminalId, op == TerminalOp::PAGAMENTO_BPE ? "BP" : "BS", amount,
                    text(data.addDati));
            return true;
        case TerminalOp::PAGAMENTO_CELIACHIA:
            celiachia(body, terminalId, amount, data);
            return true;
        default:
            return false;
    }
}

// False for an operation without a Gemalto frame.
bool gemaltoBody(Body& body, int op, const char* terminalId, long number, long amount) {
    switch (op) {
        case TerminalOp::TOTALI:
        case TerminalOp::CHIUSURA:
            head(body, terminalId, op == TerminalOp::TOTALI ? "T" : "C");
            body.add("000000000%09ld", number);
            body.zeros(op == TerminalOp::TOTALI ? TOTALS_TAIL_ZEROS : TAIL_ZEROS);
            return true;
        case TerminalOp::STORNO:
            head(body, terminalId, "S");
            amountDigits(body, amount);
            body.add("0%09ld", number);
            body.zeros(TAIL_ZEROS);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::size_t ingenicoRequest(int op, const char* terminalId, long amount, const IngenicoData& data,
                            unsigned char* out, std::size_t capacity) {
    Body body;
    if (!ingenicoBody(body, op, terminalId, amount, data)) return 0;
    return body.frame(out, capacity);
}

std::size_t gemaltoRequest(int op, const char* terminalId, long number, long amount,
                           unsigned char* out, std::size_t capacity) {
    Body body;
    if (!gemaltoBody(body, op, terminalId, number, amount)) return 0;
    return body.frame(out, capacity);
}

std::size_t creaMsgOperazioniINGENICO2(int op, const char* terminalId, long transactionId,
                                       const AmountAnswerData& data, unsigned char* out,
                                       std::size_t capacity) {
    if (op != TerminalOp::PAGAMENTO) return 0;
    Body body;
    head(body, terminalId, "I");
    amountText(body, data.importo);
    body.add("%s%09ld", text(data.confermaImporto), transactionId);
    if (data.abilChiusScon == CLOSING_RECEIPT_ON)
        body.add("%02d", data.tmoAttChiusScon);
    else
        body.add("00");
    body.zeros(AMOUNT_ANSWER_ZEROS);
    return body.frame(out, capacity);
}

std::size_t creaMsgOperazioniGEMALTO2(int op, const char* terminalId, long transactionId,
                                      const char* importo, unsigned char* out,
                                      std::size_t capacity) {
    if (op != TerminalOp::PAGAMENTO) return 0;
    Body body;
    body.add("%9sI", text(terminalId));
    amountText(body, importo);
    body.add("0%09ld", transactionId);
    body.zeros(TAIL_ZEROS);
    return body.frame(out, capacity);
}

}  // namespace RequestFrames

// The listener's builders over the hand-off data: the frame into a cleared buffer, its length
// as decimal text.
namespace {

constexpr char EAN_SEPARATOR = '$';
constexpr char EAN_TERMINAL_SEPARATOR = '-';
constexpr int BUILT = 1;

void clearFrame(unsigned char* frame, std::size_t capacity) {
    if (frame != nullptr) std::memset(frame, 0, capacity);
}

void writeLength(std::size_t len, char* lengthText, std::size_t lengthTextSize) {
    if (len > 0 && lengthText != nullptr && lengthTextSize > 0)
        std::snprintf(lengthText, lengthTextSize, "%zu", len);
}

}  // namespace

int SckSvr::creaMsgOperazioniINGENICO(int op, const char* terminalId, long /*number*/, long amount,
                                      unsigned char* frame, std::size_t capacity, char* lengthText,
                                      std::size_t lengthTextSize) {
    clearFrame(frame, capacity);
    // Every '$' of the list, however long it is: one left would split the frame's data block.
    if (op == TerminalOp::PAGAMENTO_CELIACHIA)
        std::replace(ListEan, ListEan + strnlen(ListEan, sizeof ListEan), EAN_SEPARATOR,
                     EAN_TERMINAL_SEPARATOR);
    RequestFrames::IngenicoData data;
    data.abilSconDett = Abil_Scon_Dett;
    data.addDati = AddDati;
    data.receiptNumber = ReceiptNumber;
    data.listEan = ListEan;
    data.rfu = RFU;
    const std::size_t len =
        RequestFrames::ingenicoRequest(op, terminalId, amount, data, frame, capacity);
    writeLength(len, lengthText, lengthTextSize);
    // The balance frame gives its length as the result.
    return op == TerminalOp::BALANCE_BPE ? static_cast<int>(len) : BUILT;
}

int SckSvr::creaMsgOperazioniGEMALTO(int op, const char* terminalId, long number, long amount,
                                     unsigned char* frame, std::size_t capacity, char* lengthText,
                                     std::size_t lengthTextSize) {
    clearFrame(frame, capacity);
    const std::size_t len =
        RequestFrames::gemaltoRequest(op, terminalId, number, amount, frame, capacity);
    writeLength(len, lengthText, lengthTextSize);
    return BUILT;
}

int SckSvr::PelReplace(char* text, std::size_t capacity, const char* pattern,
                       const char* replacement) {
    return ::PelReplace(text, capacity, pattern, replacement);
}
