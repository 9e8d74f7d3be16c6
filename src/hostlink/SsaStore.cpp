// SSA link: store of a notification whose delivery failed, in T_Pending_Transactions or, when
// the database refuses it, in the text file of the day; either way sealed, since a record
// carries the full card number.
#include <cstdio>
#include <ctime>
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

}  // namespace

int Ssa::SaveFailMsgToDB(char* text) {
    using namespace Log::LogGravity;
    // A database that another connection is writing (the other server, a resend run deleting
    // its delivered rows) is waited for: the day file is for a database that cannot be used.
    // The row holds the record sealed; the lines that name it are enciphered themselves.
    const std::string clear = text != nullptr ? text : "";
    std::string sealed = SealedText::seal(clear);
    const PendingRows::Stored stored =
        PendingRows::store(PendingRows::TRANSACTIONS, sealed.c_str(), storeBusyTimeoutMs);
    if (stored.ok) {
        say(INFO, TAG_DB + "Message successfully saved to DB (Pending Transactions):" + clear);
        return 1;
    }
    if (stored.failedAt == PendingRows::Stored::Stage::Execute)
        say(ERROR, "Error executing statement (sqlite3_step) sqlite3, error code: " +
                       std::to_string(stored.code));
    say(INFO, TAG_DB + "Unable to save message to DB (Pending Transactions): " + clear);
    return SaveFailMsgToFile(&sealed[0]) == 0 ? 1 : 0;
}

int Ssa::SaveFailMsgToFile(char* text) {
    using namespace Log::LogGravity;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[DAY_FILE_NAME_ROOM];
    std::snprintf(name, sizeof name, "%s/%d-%d-%d_TX_file.log", WorkDir::path(),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    say(INFO, TAG_FILE + "SaveFailMsgToFile->Saving Transaction to File. path: " + name);
    // A text that is not sealed yet is sealed here: the day file never holds a record in clear.
    // Both servers append to the file without a lock: the record goes in whole, in one append.
    const std::string clear = text != nullptr ? text : "";
    const std::string sealed = SealedText::isSealed(clear) ? clear : SealedText::seal(clear);
    const Log::Appended appended = Log::appendAtOnce(sealed, name);
    if (appended == Log::Appended::NotOpened) {
        say(ERROR, "Unable to open the file to write the Fail Msg, check the log");
        return 1;
    }
    if (appended == Log::Appended::Short) {
        say(ERROR, "Unable to write the Fail Msg string");
        return 1;
    }
    return 0;
}

}  // namespace Server
