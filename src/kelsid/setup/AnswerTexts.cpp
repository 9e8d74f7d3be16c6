// Texts of the Ingenico-family answer parser (see AnswerTexts.h).
#include "kelsid/setup/AnswerTexts.h"

#include <cstdio>
#include <cstring>

namespace AnswerTexts {

namespace {

constexpr char DEBIT_ACQUIRER[] = "00000013599";
constexpr char DEBIT_COOPERATION[] = "INCOOPERAZIONE";
constexpr char DEBIT_APPLICATION[] = "A0000001410001";

constexpr char CLOSING_HEADER[] = "\n   CHIUSURA CONTABILE   \n\nTERMID            TOTALI\n";
constexpr char TOTALS_HEADER[] = "\n RICHIESTA TOTALI HOST  \n\nTERMID            TOTALI\n";
constexpr char APPROVED[] = "00";
constexpr char REFUSED[] = "01";
constexpr char APPROVED_TRAILER[] = "\n  TRANSAZIONE ESEGUITA  \n";
constexpr char REFUSED_AMOUNT[] = "        EUR 0,00";
constexpr char REFUSED_TRAILER[] = "\nTRANSAZIONE NON ESEGUITA\n";
constexpr char AMOUNT_FORMAT[] = "EUR %lld,%s";
constexpr std::size_t AMOUNT_COLUMNS = 16;
constexpr std::size_t AMOUNT_SIZE = 48;

constexpr char VOUCHER_OK[] = "OK";
constexpr char VOUCHER_KO[] = "KO";
constexpr char SEPARATOR[] = "$";
constexpr char CELIAC_EMPTY_FIELDS[] = "$$$$$$";
constexpr char LIST_SEPARATOR = '|';

// Text appended to a fixed buffer: whole pieces or nothing; once a piece did not fit, the
// result is refused.
class Builder {
  public:
    // Starts the buffer empty, so each text function replaces what out held.
    Builder(char* buffer, std::size_t size) : out(buffer), capacity(size) {
        if (out != nullptr && capacity > 0) out[0] = '\0';
    }
    void add(const char* text, std::size_t n) {
        // length stays at most capacity - 1, so the subtraction cannot wrap. Example: with
        // capacity 8 and 5 bytes held, a 3-byte piece is refused (3 > 2), and after one refusal
        // every later piece is refused too.
        if (!fits || out == nullptr || capacity == 0 || n > capacity - 1 - length) {
            fits = false;
            return;
        }
        std::memcpy(out + length, text, n);
        length += n;
        out[length] = '\0';
    }
    void add(const char* text) { add(text, text == nullptr ? 0 : std::strlen(text)); }
    // n bytes of text, up to its first NUL.
    void addBytes(const char* text, std::size_t n) {
        add(text, text == nullptr ? 0 : strnlen(text, n));
    }
    void addBlanks(std::size_t n) {
        // Adds one blank per call, each checked against the space left.
        for (std::size_t i = 0; i < n; ++i) add(" ", 1);
    }
    // The result's length, or 0 with the buffer emptied when a piece did not fit.
    std::size_t finish() {
        if (fits) return length;
        // A refused build leaves the buffer empty rather than cut after the last piece that
        // fitted.
        if (out != nullptr && capacity > 0) out[0] = '\0';
        return 0;
    }

  private:
    char* out;
    std::size_t capacity;
    std::size_t length = 0;
    bool fits = true;
};

bool same(const char* text, const char* expected) {
    // A null text matches nothing, so a null outcome adds no totals line.
    return text != nullptr && std::strcmp(text, expected) == 0;
}

void addApprovedLine(Builder& b, const TotalsLine& line) {
    char amount[AMOUNT_SIZE];
    // Example: 12 euros with cents "50" give "EUR 12,50", nine characters, so seven blanks
    // right-align it in 16 columns, the width of REFUSED_AMOUNT.
    std::snprintf(amount, sizeof amount, AMOUNT_FORMAT, line.euros,
                  line.cents != nullptr ? line.cents : "");
    const std::size_t width = std::strlen(amount);
    b.add("\n");
    b.add(line.terminalId);
    if (width < AMOUNT_COLUMNS) b.addBlanks(AMOUNT_COLUMNS - width);
    b.add(amount);
    b.add(APPROVED_TRAILER);
}

void addRefusedLine(Builder& b, const TotalsLine& line) {
    b.add("\n");
    b.add(line.terminalId);
    b.add(REFUSED_AMOUNT);
    b.add(REFUSED_TRAILER);
}

// The list with every '|' made '$' (the separator the cash register reads).
void addCeliacList(Builder& b, const Voucher& v) {
    // The list ends at listLength or at its first NUL, whichever comes first.
    const std::size_t n = v.list == nullptr ? 0 : strnlen(v.list, v.listLength);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = v.list[i] == LIST_SEPARATOR ? SEPARATOR[0] : v.list[i];
        b.add(&c, 1);
    }
}

}  // namespace

bool isPagoBancomat(const char* receipt) {
    if (receipt == nullptr) return false;
    if (std::strstr(receipt, DEBIT_APPLICATION) != nullptr) return true;
    return std::strstr(receipt, DEBIT_ACQUIRER) != nullptr &&
           std::strstr(receipt, DEBIT_COOPERATION) != nullptr;
}

std::size_t totalsSection(const TotalsLine& line, char* out, std::size_t capacity) {
    Builder b(out, capacity);
    // An outcome other than "00" or "01" adds only the header, or nothing when not first. That
    // empty text also returns 0, so 0 alone does not mean the text did not fit.
    if (line.first) b.add(line.closing ? CLOSING_HEADER : TOTALS_HEADER);
    if (same(line.outcome, APPROVED)) {
        addApprovedLine(b, line);
    } else if (same(line.outcome, REFUSED)) {
        addRefusedLine(b, line);
    }
    return b.finish();
}

std::size_t mealVoucherText(const Voucher& v, char* out, std::size_t capacity) {
    Builder b(out, capacity);
    b.add(v.approved ? VOUCHER_OK : VOUCHER_KO);
    b.add(SEPARATOR);
    b.add(v.description);
    b.add(SEPARATOR);
    // Without a list the field stays empty, but its '$' is still written, so the later fields keep
    // their positions.
    if (v.listLength > 0) b.addBytes(v.list, v.listLength);
    b.add(SEPARATOR);
    b.add(v.field);
    b.add(SEPARATOR);
    b.add(v.company);
    b.add(SEPARATOR);
    if (v.receiptLength > 0) b.addBytes(v.receipt, v.receiptLength);
    b.add(SEPARATOR);
    return b.finish();
}

std::size_t celiacVoucherText(const Voucher& v, char* out, std::size_t capacity) {
    Builder b(out, capacity);
    b.add(v.approved ? VOUCHER_OK : VOUCHER_KO);
    b.add(SEPARATOR);
    // Example: the list "A|B" gives "OK$A$B$" before the receipt. With no list and no receipt,
    // description "X" gives "KO$$X$$$$$$X".
    if (v.listLength > 0) {
        addCeliacList(b, v);
        b.add(SEPARATOR);
    } else {
        b.add(SEPARATOR);
        b.add(v.description);
        b.add(CELIAC_EMPTY_FIELDS);
    }
    // When a receipt is declared, it takes the place of the description at the end.
    if (v.receiptLength > 0) {
        b.addBytes(v.receipt, v.receiptLength);
    } else {
        b.add(v.description);
    }
    return b.finish();
}

}  // namespace AnswerTexts
