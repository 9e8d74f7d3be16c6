// SSA link: store of a notification, in T_Pending_Transactions, in T_Set_Aside_Transactions when
// the link cannot frame it, or, when the database refuses it or the store fails, in the text file
// of the day; wherever it goes, sealed and whole, since a record carries the full card number.
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <string>

#include "base/WorkDir.h"
#include "db/PendingRows.h"
#include "hostlink/SsaServer.h"
#include "log/LineFile.h"
#include "log/SealedText.h"

namespace Server {

namespace {

const std::string TAG_DB = "[SsaServer] [SaveFailMsgToDB] ";
const std::string TAG_FILE = "[SsaServer] [SaveFailMsgToFile] ";
const int DAY_FILE_NAME_ROOM = 150;
using Say = std::function<void(int, const std::string&)>;

// A line to logger that nothing it throws can stop: the store goes on without it.
void sayQuietly(Log::ILogger* logger, int level, const std::string& text) noexcept {
    if (logger == nullptr) return;
    try {
        logger->log(static_cast<Log::LogGravity::Value>(level), nullptr, text);
    } catch (...) {
        // A logger that fails loses the line, never the record.
    }
}

// The sealed record into T_Pending_Transactions; took is set the moment the table holds it.
void intoPending(const std::string& clear, const std::string& sealed, int busyTimeoutMs,
                 const Say& say, bool& took) {
    using namespace Log::LogGravity;
    const PendingRows::Stored stored =
        PendingRows::store(PendingRows::TRANSACTIONS, sealed.c_str(), busyTimeoutMs);
    took = stored.ok;
    if (took) {
        say(INFO, TAG_DB + "Message successfully saved to DB (Pending Transactions):" + clear);
        return;
    }
    if (stored.failedAt == PendingRows::Stored::Stage::Execute)
        say(ERROR, "Error executing statement (sqlite3_step) sqlite3, error code: " +
                       std::to_string(stored.code));
    say(INFO, TAG_DB + "Unable to save message to DB (Pending Transactions): " + clear);
}

// The sealed record, which the link cannot frame, into T_Set_Aside_Transactions with its
// reason, where nothing sends it; took is set the moment the table holds it.
void intoSetAside(const std::string& clear, const std::string& sealed, int busyTimeoutMs,
                  const Say& say, bool& took) {
    using namespace Log::LogGravity;
    const PendingRows::SideTable& side = PendingRows::SET_ASIDE_TRANSACTIONS;
    const PendingRows::Stored stored =
        PendingRows::storeAside(side, sealed.c_str(), SSA_OVER_LENGTH_REASON, busyTimeoutMs);
    took = stored.ok;
    const std::string notSent =
        "Notification record of " + std::to_string(Ssa::framedLength(clear)) +
        " characters not sent (" + std::string(SSA_OVER_LENGTH_REASON) + "): ";
    if (took) {
        say(ERROR, notSent + "kept in " + side.name);
        say(INFO, TAG_DB + "Message saved to DB (Set Aside Transactions):" + clear);
        return;
    }
    say(ERROR,
        notSent + "not taken by " + side.name + " (" + stored.message + "), going to the day file");
    say(INFO, TAG_DB + "Unable to save message to DB (Set Aside Transactions): " + clear);
}

}  // namespace

bool Ssa::fitsTheLink(const std::string& record) {
    return framedLength(record) <= static_cast<std::size_t>(SsaLimits::kRecordMax);
}

int Ssa::SaveFailMsgToDB(char* text) {
    using namespace Log::LogGravity;
    // A database that another connection is writing (the other server, a resend run deleting
    // its delivered rows) is waited for: the day file is for a database that cannot be used, or
    // a store that failed in any other way before a table held the record.
    // The row holds the record sealed; the lines that name it are enciphered themselves.
    bool tableTook = false;
    std::string sealed;
    try {
        const std::string clear = text != nullptr ? text : "";
        sealed = SealedText::seal(clear);
        const Say tell = [this](int level, const std::string& line) { say(level, line); };
        if (fitsTheLink(clear))
            intoPending(clear, sealed, storeBusyTimeoutMs, tell, tableTook);
        else
            intoSetAside(clear, sealed, storeBusyTimeoutMs, tell, tableTook);
    } catch (const std::exception& e) {
        sayQuietly(logger.get(), ERROR, std::string("Error storing the notification: ") + e.what());
    } catch (...) {
        sayQuietly(logger.get(), ERROR, "Error storing the notification: unknown exception");
    }
    if (tableTook) return 1;
    return SaveFailMsgToFile(sealed.empty() ? text : &sealed[0]) == 0 ? 1 : 0;
}

int Ssa::SaveFailMsgToFile(char* text) {
    using namespace Log::LogGravity;
    // The last place a record can go: no line it logs can stop it.
    try {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[DAY_FILE_NAME_ROOM];
        std::snprintf(name, sizeof name, "%s/%d-%d-%d_TX_file.log", WorkDir::path(),
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        sayQuietly(logger.get(), INFO,
                   TAG_FILE + "SaveFailMsgToFile->Saving Transaction to File. path: " + name);
        // A text that is not sealed yet is sealed here: the day file never holds a record in
        // clear. Both servers append to the file without a lock: the record goes in whole, in
        // one append.
        const std::string clear = text != nullptr ? text : "";
        const std::string sealed = SealedText::isSealed(clear) ? clear : SealedText::seal(clear);
        const Log::Appended appended = Log::appendAtOnce(sealed, name);
        if (appended == Log::Appended::Whole) return 0;
        sayQuietly(logger.get(), ERROR,
                   appended == Log::Appended::NotOpened
                       ? "Unable to open the file to write the Fail Msg, check the log"
                       : "Unable to write the Fail Msg string");
    } catch (const std::exception& e) {
        sayQuietly(logger.get(), ERROR, std::string("Unable to write the Fail Msg: ") + e.what());
    } catch (...) {
        sayQuietly(logger.get(), ERROR, "Unable to write the Fail Msg: unknown exception");
    }
    return 1;
}

}  // namespace Server
