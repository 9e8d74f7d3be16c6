// The upload of the stored BMP records at the end of a closing: every row of T_Pending_BMP goes
// to the SSA host on a connection of its own, between a report of the rows found and a report of
// the records the host accepted. A row leaves the table right after the host's acceptance of it,
// so that a run cut short sends again at most the row whose answer was under way. The database
// is read and closed before the first upload and opened again only to delete one row, so that
// nothing holds it while the host is waited for.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/CppSQLite3DB.h"
#include "db/CppSQLite3Exception.h"
#include "db/PendingRows.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "pacc/SocketException.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_RUN[] = "[SendFailBMPMsg]";
constexpr char TAG_SEND[] = "[sendBMPTransactions]";

constexpr char REPORT_TYPE[] = "UPL";
constexpr char REPORT_BEFORE[] = "UPL;%s;***;NUR;%s;%s;";
constexpr char REPORT_AFTER[] = "UPL;%s;***;UPN;%s;%s;";
constexpr std::size_t REPORT_SIZE = 512;
constexpr std::size_t ANSWER_SIZE = 1024;  // the answer as received
constexpr std::size_t CLEAR_SIZE = 512;    // the answer deciphered
constexpr std::size_t RANGES_SIZE = 2048;  // the card-range output
constexpr std::size_t TYPE_SIZE = 4;       // field 1 of a frame: at most 3 characters
constexpr int TYPE_FIELD = 1;
constexpr int RUPP_FIELD = 2;
constexpr int RECEIVE_WAIT_SECONDS = 6;
constexpr int BUSY_TIMEOUT_MS = CppSQLite3DB::kDefaultBusyTimeoutMs;

void logRunError(const CppSQLite3Exception& e) {
    Log::Pinpad::logError("Exception in SendFailBMPMsg - Error Code: %d, ErrorMessage: %s",
                          e.errorCode(), e.errorMessage());
}

// The rows of T_Pending_BMP in ID order. A database error raises CppSQLite3Exception.
std::vector<PendingRows::Row> storedRecords() {
    std::vector<PendingRows::Row> rows;
    PendingRows::read(PendingRows::BMP, BUSY_TIMEOUT_MS, [&rows](PendingRows::Row& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// The bytes of a stored record to send: its stored length, never more than its text holds.
int sendLength(const PendingRows::Row& row) {
    const long held = static_cast<long>(row.text.size());
    return static_cast<int>(row.length > 0 && row.length < held ? row.length : held);
}

// Deletes an accepted row. A database error raises CppSQLite3Exception.
void deleteAccepted(long id) {
    PendingRows::remove(PendingRows::BMP, {id}, BUSY_TIMEOUT_MS, [](long deleted, int changed) {
        Log::Pinpad::logInfo("%s %s Deleting Record %ld from T_Pending_BMP return value is %d",
                             TAG_UNIT, TAG_RUN, deleted, changed);
    });
}

// Uploads each row in turn, betweenExchanges (when set) before each, and deletes each the host
// accepted right after its answer; *accepted counts them. false when a database error ended the
// run.
bool uploadRows(Port232& driver, const std::vector<PendingRows::Row>& rows,
                const std::function<void()>& betweenExchanges, int* accepted) {
    try {
        for (const PendingRows::Row& row : rows) {
            if (betweenExchanges) betweenExchanges();
            char ranges[RANGES_SIZE] = {0};
            if (driver.sendBMPTransactions(row.text.c_str(), sendLength(row), ranges,
                                           sizeof ranges) != 1)
                continue;
            ++*accepted;
            deleteAccepted(row.id);
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        logRunError(e);
        return false;
    }
}

// The report of kind with count and termid, finished with its length and check digits, into
// report (capacity bytes): its length, 0 when it does not fit.
int buildReport(int count, int kind, const char* termid, char* report, std::size_t capacity) {
    char rupp[Port232::RUPP_SIZE] = {0};
    if (Port232::CreateRUPP(VERSSION_SSA, rupp, sizeof rupp) != 1) return 0;
    const std::string countText = std::to_string(count);
    const char* format = kind == Port232::BMP_REPORT_AFTER ? REPORT_AFTER : REPORT_BEFORE;
    const int length = std::snprintf(report, capacity, format, rupp, countText.c_str(),
                                     termid != nullptr ? termid : "");
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity) return 0;
    return Port232::finishFrame(REPORT_TYPE, reinterpret_cast<unsigned char*>(report), length,
                                capacity);
}

// One upload on the connection just opened: 1 when the host accepted the frame.
int exchangeFrame(Port232& driver, const char* frame, int length, const char* type,
                  const char* rupp, char* ranges, std::size_t rangesCapacity) {
    char answer[ANSWER_SIZE] = {0};
    int answerLength = 0;
    if (driver.inviaRiceviBMP(frame, answer, sizeof answer, length, type, &answerLength,
                              RECEIVE_WAIT_SECONDS) != 1) {
        Log::Pinpad::logError("Unable to send message %s:%i", IP_SSA_SERVER, PORT_SSA_SERVER);
        return 0;
    }
    unsigned char clear[CLEAR_SIZE] = {0};
    if (Port232::DeCifraMsgBMP(type, rupp, reinterpret_cast<const unsigned char*>(answer),
                               answerLength, clear, sizeof clear) != 1) {
        Log::Pinpad::logError("Unable to Decrypt Message: %s", answer);
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(clear);
    char outcome[Port232::HOST_OUTCOME_SIZE] = {0};
    const int accepted =
        driver.ParseMsgIn(text, static_cast<int>(strnlen(text, sizeof clear)), answer, answerLength,
                          outcome, sizeof outcome, ranges, rangesCapacity);
    if (accepted == 1)
        Log::Pinpad::logInfo("%s %s *** Ending Message Sending process ***", TAG_UNIT, TAG_SEND);
    return accepted == 1 ? 1 : 0;
}

}  // namespace

int Port232::SendFailBMPMsg(const std::function<void()>& betweenExchanges) {
    if (SSA_NOTIFICATIONS == 0) {
        Log::Pinpad::logInfo("%s %s SSA_NOTIFICATIONS is disabled. Skipping SendFailBMPMsg..",
                             TAG_UNIT, TAG_RUN);
        return 0;
    }
    std::vector<PendingRows::Row> rows;
    try {
        rows = storedRecords();
    } catch (const CppSQLite3Exception& e) {
        logRunError(e);
        return 0;
    }
    if (rows.empty()) return 1;
    char termid[TERMID_SIZE] = {0};
    ExtractTermid(rows.front().text.c_str(), termid, sizeof termid);
    UploadReportBMP(static_cast<int>(rows.size()), BMP_REPORT_BEFORE, termid);
    int accepted = 0;
    if (!uploadRows(*this, rows, betweenExchanges, &accepted)) return 0;
    if (betweenExchanges) betweenExchanges();
    UploadReportBMP(accepted, BMP_REPORT_AFTER, termid);
    return 1;
}

int Port232::UploadReportBMP(int count, int kind, const char* termid) {
    if (count <= 0 && kind != BMP_REPORT_AFTER) return 1;
    try {
        char report[REPORT_SIZE] = {0};
        const int length = buildReport(count, kind, termid, report, sizeof report);
        char ranges[RANGES_SIZE] = {0};
        if (length > 0) {
            sendBMPTransactions(report, length, ranges, sizeof ranges);
        } else {
            Log::Pinpad::logError("UploadReportBMP: Exception");
        }
    } catch (...) {
        Log::Pinpad::logError("UploadReportBMP: Exception");
    }
    return 1;
}

int Port232::sendBMPTransactions(const char* frame, int length, char* ranges,
                                 std::size_t rangesCapacity) {
    if (frame == nullptr || length <= 0) return 0;
    char type[TYPE_SIZE] = {0};
    char rupp[RUPP_SIZE] = {0};
    Kelsid::getFieldCSV(TYPE_FIELD, frame, type, static_cast<int>(sizeof type));
    Kelsid::getFieldCSV(RUPP_FIELD, frame, rupp, static_cast<int>(sizeof rupp));
    int accepted = 0;
    try {
        if (ConnettiHost(HOST_CONNECT_MS, IP_SSA_SERVER, PORT_SSA_SERVER) == 1) {
            accepted = exchangeFrame(*this, frame, length, type, rupp, ranges, rangesCapacity);
        } else {
            Log::Pinpad::logError("Unable to connect with server %s:%i", IP_SSA_SERVER,
                                  PORT_SSA_SERVER);
        }
    } catch (const PACC::Socket::Exception& e) {
        Log::Pinpad::logError("Exception in SendTransaction Function:%d ErrDesc:%s",
                              static_cast<int>(e.getErrorCode()), e.getMessage().c_str());
    } catch (...) {
        Log::Pinpad::logError("Generic Exception");
    }
    CloseSocket();
    return accepted;
}
