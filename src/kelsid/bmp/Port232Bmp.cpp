// The terminal driver's BMP records: a record that opens the terminal's transmission or that a
// payment answer announces is received into a fixed buffer on the terminal link, checked by
// its check digits, stored in T_Pending_BMP and only then acknowledged, so that the terminal
// keeps every record the database did not take.
#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "db/CppSQLite3DB.h"
#include "db/PendingRows.h"
#include "kelsid/bmp/BmpRecord.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_RECEIVE[] = "[ReceiveBMP_Message]";
constexpr char TAG_FROM_POS[] = "[ReceiveBMP_Message_From_POS]";
constexpr char TAG_RS232[] = "[AttendiDati_BMP_RS232]";
constexpr char TAG_ETHERNET[] = "[AttendiDati_BMP_ETHERNET]";
constexpr char TAG_CHECK[] = "[verificaMsg_BMP]";
constexpr char TAG_SAVE[] = "[SaveBMPToDB]";

constexpr std::size_t BMP_FLAG_OFFSET = 33;
constexpr std::size_t CODE_OFFSET = 10;
constexpr char BMP_ANNOUNCED = '1';
constexpr char PAYMENT_CODE = 'P';
constexpr int BMP_IDLE_MS = 5;  // pause between socket receives while nothing has come

// The character at offset of a text (NUL when the text is shorter), as a one-character text.
struct CharText {
    char text[2] = {0};
};
CharText charAt(const char* text, std::size_t offset) {
    CharText one;
    if (text != nullptr && strnlen(text, offset + 1) > offset) one.text[0] = text[offset];
    return one;
}

std::size_t countOf(int count) {
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

// One wait for the bytes of a record, into out.
struct Port232::BmpWait final : Port232::ByteTarget {
    char* out = nullptr;
    BmpRecord::Wait wait;
    const char* tag = "";  // the wait's name in log lines

    char* slot() override { return out + wait.count; }
    bool empty() const override { return wait.count == 0; }
    ByteResult take() override {
        const BmpRecord::Verdict verdict = BmpRecord::take(wait, out);
        out[wait.count] = '\0';
        switch (verdict) {
            case BmpRecord::Verdict::Lengthened:
                Log::Pinpad::logInfo("%s %s Bytes increased %ld", TAG_UNIT, tag, wait.awaited);
                return ByteResult::More;
            case BmpRecord::Verdict::Complete:
                return ByteResult::Ended;
            case BmpRecord::Verdict::Full:
                Log::Pinpad::logWarn("Record BMP oltre la capienza del buffer: tagliato a %d bytes",
                                     static_cast<int>(wait.before + static_cast<long>(wait.count)));
                return ByteResult::Ended;
            case BmpRecord::Verdict::More:
                break;
        }
        return ByteResult::More;
    }
};

int Port232::ReceiveBMP_Message(const char* bytes, int count) {
    char record[BmpRecord::RECORD_SIZE] = {0};
    const std::size_t before = copyBounded(record, sizeof record, bytes, countOf(count));
    Log::Pinpad::logInfo("%s %s Record BMP iniziato con %d bytes: attendo il resto", TAG_UNIT,
                         TAG_RECEIVE, static_cast<int>(before));
    const int received =
        AttendiDati_BMP_GLOBAL(BmpRecord::FIRST_BYTES, BmpRecord::WAIT_SECONDS, record + before,
                               sizeof record - before, static_cast<int>(before));
    if (received > 0) answerRecord(record, static_cast<int>(before) + received);
    return 1;
}

int Port232::ReceiveBMP_Message_From_POS(const char* answer, int /*op*/) {
    const CharText flag = charAt(answer, BMP_FLAG_OFFSET);
    const CharText code = charAt(answer, CODE_OFFSET);
    Log::Pinpad::logInfo("%s %s Value of BMP flag is: %s", TAG_UNIT, TAG_FROM_POS, flag.text);
    Log::Pinpad::logInfo("%s %s Command type is: %s", TAG_UNIT, TAG_FROM_POS, code.text);
    if (flag.text[0] != BMP_ANNOUNCED || code.text[0] != PAYMENT_CODE) return 1;
    char record[BmpRecord::RECORD_SIZE] = {0};
    const int received = AttendiDati_BMP_GLOBAL(BmpRecord::FIRST_BYTES, BmpRecord::WAIT_SECONDS,
                                                record, sizeof record, 0);
    if (received > 0) answerRecord(record, received);
    return 1;
}

void Port232::answerRecord(const char* record, int length) {
    if (verificaMsg_BMP(record, length) != 1) {
        inviaNACK_Gemalto_Telium();
        return;
    }
    // Stored first: a record the terminal has had its ACK for is never lost.
    if (SaveBMPToDB(record, length) == 1) {
        inviaACK_Gemalto_Telium();
    } else {
        Log::Pinpad::logWarn("Record BMP non salvato: invio NACK al POS perche' lo conservi");
        inviaNACK_Gemalto_Telium();
    }
}

int Port232::AttendiDati_BMP_GLOBAL(int expected, int timeoutSeconds, char* out,
                                    std::size_t capacity, int before) {
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET)
        return AttendiDati_BMP_ETHERNET(expected, timeoutSeconds, out, capacity, before);
    return AttendiDati_BMP_RS232(expected, timeoutSeconds, out, capacity, before);
}

int Port232::AttendiDati_BMP_RS232(int expected, int timeoutSeconds, char* out,
                                   std::size_t capacity, int before) {
    return waitRecord(true, expected, timeoutSeconds, out, capacity, before, TAG_RS232);
}

int Port232::AttendiDati_BMP_ETHERNET(int expected, int timeoutSeconds, char* out,
                                      std::size_t capacity, int before) {
    return waitRecord(false, expected, timeoutSeconds, out, capacity, before, TAG_ETHERNET);
}

int Port232::waitRecord(bool serialLink, int expected, int timeoutSeconds, char* out,
                        std::size_t capacity, int before, const char* tag) {
    Log::Pinpad::logInfo("%s %s attendo %d byte per max %d secondi", TAG_UNIT, tag, expected,
                         timeoutSeconds);
    // Each byte is followed by a NUL: one place of out stays for it.
    if (out == nullptr || capacity < 2) return 0;
    out[0] = '\0';
    BmpWait target;
    target.out = out;
    target.tag = tag;
    target.wait = BmpRecord::begin(expected, countOf(before), capacity - 1);
    int status = 1;
    const LoopEnd end = serialLink ? serialLoop(target, timeoutSeconds, serialHandle)
                                   : socketLoop(target, timeoutSeconds, BMP_IDLE_MS, &status);
    if (end == LoopEnd::Lost) Log::Pinpad::logWarn("Socket Error so breaking while LOOP");
    if (end == LoopEnd::TimedOut)
        Log::Pinpad::logInfo("%s %s Terminato Attesa dati per timeout %s", TAG_UNIT, tag, out);
    return static_cast<int>(target.wait.count);
}

int Port232::verificaMsg_BMP(const char* record, int length) {
    const BmpRecord::Check check = BmpRecord::checkDigits(record, countOf(length));
    if (check.valid) {
        Log::Pinpad::logInfo("%s %s verificaMsg_BMP: Received MAC ok (Message VALID)", TAG_UNIT,
                             TAG_CHECK);
        return 1;
    }
    Log::Pinpad::logWarn("MAC check failed (RCV = %s , CALC = %s)", check.received, check.computed);
    return 0;
}

int Port232::SaveBMPToDB(const char* record, int length) {
    // The record is text: it is stored up to its first NUL, with the length of what is stored.
    const std::string text(record != nullptr ? record : "",
                           record != nullptr ? strnlen(record, countOf(length)) : 0);
    const PendingRows::Stored stored =
        PendingRows::store(PendingRows::BMP, text.c_str(), CppSQLite3DB::kDefaultBusyTimeoutMs);
    if (!stored.ok) {
        Log::Pinpad::logError(
            "Unable to save message to DB (T_Pending_BMP) - Error Code: %d, ErrorMessage: %s",
            stored.code, stored.message.c_str());
        return 0;
    }
    Log::Pinpad::logInfo(
        "%s %s (Row/s update:: %d). Message successfully saved to DB (T_Pending_BMP)", TAG_UNIT,
        TAG_SAVE, stored.changed);
    return 1;
}
