// The enciphered ';' frame link of the VAS and MU hosts.
#include "hostlink/FrameLink.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/Hex.h"
#include "crypto/DesCore.h"
#include "hostlink/FramedReceive.h"
#include "hostlink/HostFrame.h"
#include "hostlink/ServerUtil.h"

namespace Server {

namespace {

constexpr char kTdes[] = "TDES";
constexpr char kAlgorithmRefused[] = "ALGORITMO DI CIFRATURA NON SUPPORTATO";
// An answer that does not start with the merchant code is compared with this text only to choose
// between two INFO lines of decryptMessage, and both lines print it.
constexpr char kNotIdentified[] = "03-MSG.NON IDENTIFICATO";
constexpr char kSeparator = ';';
// Characters around the cipher: ";" LLLL ";" before it, ";" NN after it.
constexpr std::size_t kHeaderAfterMerchant = HostFrame::kHeaderAfterMerchant;
constexpr std::size_t kFrameOverhead = HostFrame::kOverhead;
constexpr std::size_t kBlockHexDigits = 2 * static_cast<std::size_t>(DesCore::kBlockBytes);

// Socket options of the link's connection.
constexpr double kReceiveTimeOutS = 60.0;
constexpr double kSendTimeOutS = 5.0;
constexpr double kReceiveBufferBytes = 512.0;

// Function tags that logTagged puts between the link's tag and the text of a line.
const char kFnEncrypt[] = " [encryptMessage] ";
const char kFnConnect[] = " [connect] ";
const char kFnFull[] = " [fullSendReceive] ";
const char kFnSendReceive[] = " [sendReceive] ";
const char kFnDecrypt[] = " [decryptMessage] ";

std::string socketError(const PACC::Socket::Exception& e, const char* descLabel) {
    return Util::to_string(e.getErrorCode()) + descLabel + e.getMessage();
}

}  // namespace

// Stores the settings, logs the creation line, then refuses any algorithm other than kTdes; the
// throw comes before crypto is set from linkCrypto.
FrameLink::FrameLink(const FrameLinkTexts& linkTexts, int linkPort, const std::string& linkIp,
                     int linkBackupPort, const std::string& linkBackupIp, int linkConnectTimeoutMs,
                     int linkReceiveWaitS, const std::string& linkRupp,
                     const std::string& linkMerchant, const std::string& linkAlgorithm,
                     my_unique_ptr<Crypto::Manager> linkCrypto,
                     std::shared_ptr<Log::ILogger> linkLogger)
    : texts(linkTexts),
      connectTimeoutMs(linkConnectTimeoutMs),
      receiveWaitS(linkReceiveWaitS),
      logger(std::move(linkLogger)) {
    port = linkPort;
    ip = linkIp;
    backupPort = linkBackupPort;
    backupIp = linkBackupIp;
    rupp = linkRupp;
    merchant = linkMerchant;
    algorithm = linkAlgorithm;
    std::string created =
        std::string("Created ") + texts.hostName + " from libServer v" + texts.libVersion;
    if (texts.creationNamesManager) {
        created += " and Crypto::Manager v.";
        if (linkCrypto.get() != nullptr) created += linkCrypto->getVersion();
    }
    log(DEBUG, created);
    // The check runs after the creation line, so a refused link still logs its creation, then a
    // WARN with the algorithm, and only then throws.
    if (algorithm != kTdes) {
        log(WARN, "Algoritmo di cifratura non TDES:" + algorithm);
        throw std::runtime_error(kAlgorithmRefused);
    }
    crypto = linkCrypto;
}

FrameLink::~FrameLink() {
    logger.reset();
    crypto.reset();
    delete address;
    delete socket;
}

void FrameLink::log(Level level, const std::string& text) {
    if (!logger) return;
    switch (level) {
        case VERBOSE:
            logger->logVerbose(text);
            break;
        case DEBUG:
            logger->logDebug(text);
            break;
        case INFO:
            logger->logInfo(text);
            break;
        case WARN:
            logger->logWarn(text);
            break;
        case ERROR:
            logger->logError(text);
            break;
    }
}

void FrameLink::logTagged(Level level, const char* function, const std::string& text) {
    log(level, std::string(texts.tag) + function + text);
}

void FrameLink::requireTdes() {
    if (algorithm != kTdes) throw std::runtime_error(kAlgorithmRefused);
}

// Fails without a manager or when the manager refuses the body; the cipher text is logged only on
// success.
bool FrameLink::encryptMessage(const std::string& body, std::string& cipher) {
    requireTdes();
    if (crypto.get() == nullptr || !crypto->encryptMessage(body, true, cipher)) {
        log(WARN, "Errore Cifratura Messaggio");
        return false;
    }
    logTagged(DEBUG, kFnEncrypt, "messaggio cifrato:\n" + cipher);
    return true;
}

// Tries the primary address, then the backup only when the primary attempt returns false; an
// exception from the primary attempt, such as an unresolved name, leaves connect without trying
// the backup.
bool FrameLink::connect() {
    if (connect_internal(false)) return true;
    return connect_internal(true);
}

// Sets the two timeouts and the receive buffer size on the current socket; any exception is logged
// and becomes false.
bool FrameLink::setOptions() {
    try {
        socket->setSockOpt(PACC::Socket::ReceiveTimeOut, kReceiveTimeOutS);
        socket->setSockOpt(PACC::Socket::SendTimeOut, kSendTimeOutS);
        socket->setSockOpt(PACC::Socket::ReceiveBufferSize, kReceiveBufferBytes);
        return true;
    } catch (const PACC::Socket::Exception& e) {
        log(WARN, texts.socketError + socketError(e, "ErrDesc:"));
    } catch (...) {
        log(ERROR, "Generic Exception in ConnettiHost");
    }
    return false;
}

// Each attempt replaces the socket and the address, so the backup attempt gets a new socket after
// a failed primary one.
bool FrameLink::connect_internal(bool backup) {
    try {
        // The new socket is built before the old one is deleted, so a throwing construction keeps
        // the previous socket in place.
        PACC::Socket::TCP* fresh = new PACC::Socket::TCP();
        delete socket;
        socket = fresh;
    } catch (const PACC::Socket::Exception& e) {
        log(WARN, texts.socketError + socketError(e, "ErrDesc:"));
        return false;
    } catch (...) {
        log(ERROR, "Generic Exception in ConnettiHost");
        return false;
    }
    if (!setOptions()) return false;

    int targetPort = backup ? backupPort : port;
    // A name that does not resolve raises here, to the caller.
    PACC::Socket::Address* target =
        new PACC::Socket::Address(static_cast<unsigned>(targetPort), backup ? backupIp : ip);
    delete address;
    address = target;
    logTagged(DEBUG, kFnConnect,
              "Connessione in corso a ip:" + address->getIPAddress() + " port:" +
                  Util::to_string(targetPort) + " isBackup:" + (backup ? "true" : "false"));
    try {
        // Waits at most connectTimeoutMs; a failure is logged with that timeout and the attempt
        // returns false.
        socket->connect_withTimeout(*address, connectTimeoutMs);
    } catch (const PACC::Socket::Exception& e) {
        log(WARN, texts.connectTimeout + Util::to_string(connectTimeoutMs) +
                      " Socket ErrCode:" + socketError(e, "ErrDesc:"));
        return false;
    }
    // The connect opens a fresh descriptor: the options go on the one that carries it.
    if (!setOptions()) return false;
    logTagged(DEBUG, kFnConnect, texts.connected);
    return true;
}

// The answer must start with the merchant code.
bool FrameLink::startsWithMerchant(const char* data, std::size_t count) const {
    return count >= merchant.size() && std::memcmp(data, merchant.data(), merchant.size()) == 0;
}

// The line of the announced total of an answer.
void FrameLink::logAnnounced(unsigned long total) {
    // total came from announcedTotal, which adds the header back, so total - header is LLLL
    // itself: merchant "ABC" with LLLL "0014" logs 20 + 8, total 28.
    const std::size_t header = merchant.size() + kHeaderAfterMerchant;
    logTagged(VERBOSE, kFnSendReceive,
              "Lunghezza messaggio: " + Util::to_string(static_cast<int>(total - header)) + "  + " +
                  Util::to_string(static_cast<int>(header)) +
                  " di intestazione. Totale: " + Util::to_string(static_cast<int>(total)));
}

// Reads the answer frame into answerFrame; false after the failure's line. The merchant code,
// ';' and four hexadecimal digits must all be in the first receive, and the whole frame must
// fit; an answer of another merchant is taken as it came, for the checks to refuse it.
bool FrameLink::receiveAnswer(std::string& answerFrame) {
    // Zeroed so the bytes after what arrived stay NUL, which the strnlen calls below rely on.
    char chunk[kFirstChunkBuffer] = {};
    std::vector<char> answer;
    FramedReceive::Plan plan;
    plan.data = chunk;
    plan.room = kFirstChunkBuffer - 1;
    plan.waitSeconds = receiveWaitS;
    plan.chunkBytes = kChunkBytes;
    // A larger announced total ends the read as TooLong before any buffer is sized for it.
    plan.maxTotal = kMaxAnswerBytes - 1;
    plan.headerOnFirstReceive = true;
    const std::size_t m = merchant.size();
    // Reports HEADER_INVALID for another merchant's answer before the length digits are read, so
    // the HeaderInvalid case below can tell the two apart.
    FramedReceive::HeaderReader header = [this, m](const char* data, std::size_t count,
                                                   unsigned long* total) {
        if (!startsWithMerchant(data, count)) return HostFrame::HEADER_INVALID;
        return HostFrame::announcedTotal(data, count, m, total);
    };
    FramedReceive::Steps steps;
    steps.announced = [this](const FramedReceive::Progress& p) { logAnnounced(p.total); };
    // Once the total fits, the answer moves to total + 1 zero bytes; receive copies what came so
    // far, and the extra zero terminates it.
    steps.moveTo = [&answer](const FramedReceive::Progress& p) {
        answer.assign(p.total + 1, '\0');
        return answer.data();
    };
    steps.counted = [this](const FramedReceive::Progress& p) {
        const int stillMissing = static_cast<int>(p.total) - static_cast<int>(p.received);
        logTagged(VERBOSE, kFnSendReceive, "datiDaLeggere: " + Util::to_string(stillMissing));
    };
    const FramedReceive::Result r = FramedReceive::receive(*socket, plan, header, steps);
    switch (r.end) {
        case FramedReceive::End::Complete:
            // strnlen stops at the first NUL within total, so a frame holding a zero byte is cut
            // there; bytes past the total were never copied.
            answerFrame.assign(answer.data(), strnlen(answer.data(), r.progress.total));
            return true;
        case FramedReceive::End::TimedOut:
            log(WARN,
                "Socket Timeout on Receive. Cycle Num: " + Util::to_string(r.progress.receives));
            return false;
        case FramedReceive::End::SocketError:
            log(WARN, "Errore sendReceive: Socket ErrCode:" + socketError(*r.error, " ErrDesc:"));
            break;
        case FramedReceive::End::HeaderInvalid:
            // HEADER_INVALID has two sources: a wrong merchant code, returned as the answer so
            // decryptMessage refuses it, or a non-hex length digit, which fails the read.
            if (!startsWithMerchant(chunk, r.progress.received)) {
                log(WARN, "Ricevuto messaggio non valido");
                answerFrame.assign(chunk, strnlen(chunk, r.progress.received));
                return true;
            }
            // The merchant matched, so announcedTotal saw at least merchant + 5 bytes and the four
            // digits after the merchant and ';' are in the chunk.
            log(WARN, "Lunghezza messaggio non valida: " +
                          std::string(chunk + m + 1, HostFrame::kLengthDigits));
            break;
        case FramedReceive::End::HeaderIncomplete:
            log(WARN, "Lunghezza messaggio non valida: intestazione incompleta");
            break;
        // Only TooLong is left: maxReceives is 0, and the room becomes the total, so Complete
        // comes before BufferFull.
        default:  // too long
            log(WARN, "Lunghezza messaggio non valida: troppo lungo");
            break;
    }
    return false;
}

// Sends the whole request in one call on the socket of the last connect and reads one answer
// frame; no connection is opened here.
bool FrameLink::sendReceive(const std::string& request, std::string& answerFrame) {
    if (socket == nullptr) {
        log(WARN, "Errore sendReceive: nessuna connessione");
        return false;
    }
    try {
        socket->sendMessage(request.data(), static_cast<unsigned>(request.size()));
    } catch (const PACC::Socket::Exception& e) {
        log(WARN, "Errore sendReceive: Socket ErrCode:" + socketError(e, " ErrDesc:"));
        return false;
    }
    if (!receiveAnswer(answerFrame)) return false;
    logTagged(INFO, kFnSendReceive, "Messaggio ricevuto dal server:\n" + answerFrame);
    return true;
}

// The frame must be long enough for its fixed parts and hold at least three fields.
bool FrameLink::checkAnswerShape(const std::string& frame, const char* function) {
    // With merchant "ABC" the frame needs at least 12 characters: merchant, ';', LLLL, two ';' and
    // two check digits around an empty cipher.
    if (frame.size() >= merchant.size() + kFrameOverhead) return true;
    logTagged(WARN, function, "Messaggio incompleto: " + frame);
    return false;
}

// Checks merchant code, shape, check digits, field count and length field in that order before
// deciphering; the first failure logs and returns false.
bool FrameLink::decryptMessage(const std::string& answerFrame, std::string& answerBody) {
    const std::size_t m = merchant.size();
    const std::size_t n = answerFrame.size();
    if (answerFrame.compare(0, m, merchant) != 0) {
        if (answerFrame.compare(0, sizeof kNotIdentified - 1, kNotIdentified) == 0) {
            logTagged(INFO, kFnDecrypt,
                      std::string("Errore Messaggio non identificato :") + kNotIdentified);
        } else {
            logTagged(INFO, kFnDecrypt, std::string("Errore:") + kNotIdentified);
        }
        return false;
    }
    if (!checkAnswerShape(answerFrame, kFnDecrypt)) return false;

    if (!HostFrame::checkDigitsMatch(answerFrame.c_str(), n)) {
        char computed[HostFrame::kCheckDigits + 1] = {0};
        HostFrame::checkDigitsOf(answerFrame.c_str(), n - HostFrame::kCheckDigits, computed);
        logTagged(INFO, kFnDecrypt, std::string("Errore crc. Crc Calcolato: ") + computed);
        return false;
    }
    // Field 0 is the merchant, 1 is LLLL and 2 the cipher, so fewer than three fields leave
    // nothing to decipher.
    std::vector<std::string> fields = Util::splitCSV(answerFrame, kSeparator);
    if (fields.size() < 3) {
        logTagged(WARN, kFnDecrypt, "Messaggio incompleto: " + answerFrame);
        return false;
    }
    long expectedLength = 0;
    // LLLL must be the lower-case %04x of n - m - 5, so an upper-case LLLL that receiving accepted
    // is refused here.
    if (!HostFrame::lengthFieldMatches(fields[1].c_str(), n, m, &expectedLength)) {
        char expected[24];
        std::snprintf(expected, sizeof expected, "%04lx", expectedLength);
        log(WARN, "Errore lenMsg: effettiva (hex) " + fields[1] + " attesa (hex) " + expected);
        return false;
    }
    const std::string& cipher = fields[2];
    // One block of hex digits at least and whole blocks only; then hex text, a manager and a
    // successful decipherment, all failures sharing one ERROR line.
    bool wholeBlocks = cipher.size() >= kBlockHexDigits && cipher.size() % kBlockHexDigits == 0;
    if (!wholeBlocks || !Hex::isHexText(cipher.data(), cipher.size()) || crypto.get() == nullptr ||
        !crypto->decryptMessage(cipher, true, answerBody)) {
        log(ERROR, "Errore decifratura messaggio");
        return false;
    }
    logTagged(DEBUG, kFnDecrypt, "Messaggio decifrato:\n" + answerBody);
    return true;
}

// Connects, sends and receives, then deciphers, stopping at the first failing step; the request
// must already be the full frame, since nothing is composed or enciphered here.
bool FrameLink::fullSendReceive(const std::string& request, std::string& answerBody) {
    logTagged(INFO, kFnFull, "(1) Connect");
    if (!connect()) return false;
    logTagged(INFO, kFnFull, "(2) Send Receive");
    std::string answerFrame;
    if (!sendReceive(request, answerFrame)) return false;
    logTagged(INFO, kFnFull, "(3) Decrypt");
    if (!decryptMessage(answerFrame, answerBody)) return false;
    logTagged(INFO, kFnFull, " Ok Finito");
    return true;
}

}  // namespace Server
