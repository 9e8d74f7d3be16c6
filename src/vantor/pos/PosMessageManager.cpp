// The frames vantor sends to the PIN pad, the structure check of its answers, the receipt
// conversion and the terminal files; the answer parsers are in PosAnswerParser.cpp and the
// notification records in PosNotification.cpp.
#include "vantor/pos/PosMessageManager.h"

#include "base/TerminalFiles.h"
#include "config/IniDidazizo.h"
#include "log/HostLogger.h"
#include "terminal/ReceiptConversion.h"
#include "terminal/TerminalFrame.h"
#include "vantor/pos/PosOperation.h"

namespace Pos {

namespace {

constexpr char TAG_UNIT[] = "[PosMessageManager]";
constexpr std::size_t TERMINAL_ID_WIDTH = 8;
constexpr char PAYMENT_START_FIELDS[] = "0P000002000";
constexpr char AMOUNT_ANSWER_CODE[] = "0I";
constexpr char PAGOPA_CODE[] = "0PA";
constexpr char AMOUNT_ANSWER_TAIL[] = "000000000000000000000000";
constexpr int AMOUNT_REQUEST_BYTES = 13;
constexpr int PAYMENT_HEAD_BYTES = 52;
constexpr int PAGOPA_HEAD_BYTES = 128;
constexpr int ENABLED = 1;

// Left-pads a shorter id with '0' to 8 characters, so "1234" becomes "00001234"; an id of 8 or
// more characters is returned as it is, never cut.
std::string padTerminalId(const std::string& id) {
    if (id.size() >= TERMINAL_ID_WIDTH) return id;
    return std::string(TERMINAL_ID_WIDTH - id.size(), '0') + id;
}

int iniInt(const char* key) {
    return Ini::Didazizo::getIniValue<int>(key);
}

// The LRC byte comes after ETX and is computed over the frame built so far, STX and ETX included.
std::string framed(const std::string& body) {
    std::string frame(1, PosMessageManager::STX);
    frame += body;
    frame += PosMessageManager::ETX;
    frame += PosMessageManager::CalcolaLRC(frame);
    return frame;
}

// The amount answer's fields after "0I".
std::string amountAnswerFields(long amount, long identifier) {
    // Field layout: amount in at least 8 digits, confirm flag, identifier in at least 9 digits, a
    // 2-digit closing wait, then 24 zeros. For amount 1250, confirm on, identifier 42 and the wait
    // off, the fields are "00001250" "1" "000000042" "00" followed by the tail.
    const bool confirm = iniInt("CONFERMA_IMPORTO") == ENABLED;
    const bool closingWait = iniInt("ABIL_CHIUS_SCON") == ENABLED;
    std::string fields = formatLong("%08ld", amount);
    fields += confirm ? '1' : '0';
    fields += formatLong("%09ld", identifier);
    // TMO_ATT_CHIUS_SCON is read only when the closing wait is enabled; a value above 99 takes
    // more than two digits and lengthens the frame.
    fields += closingWait ? formatLong("%02ld", iniInt("TMO_ATT_CHIUS_SCON")) : "00";
    return fields + AMOUNT_ANSWER_TAIL;
}

}  // namespace

// The control answers are copied from TerminalFrame's byte arrays with an explicit length, so all
// CONTROL_LENGTH bytes are taken even if one is NUL.
const std::string PosMessageManager::ACK(reinterpret_cast<const char*>(TerminalFrame::ACK),
                                         TerminalFrame::CONTROL_LENGTH);
const std::string PosMessageManager::NACK(reinterpret_cast<const char*>(TerminalFrame::NAK),
                                          TerminalFrame::CONTROL_LENGTH);
const PosMessageManager::MsgInData PosMessageManager::ACK_MSG(3, 3, true);
// Out-of-class definitions of the constexpr arrays, which code before C++17 needs when they are
// odr-used, as when IMPORTOLOGFILE is passed to SalvaTermidImporto.
constexpr char PosMessageManager::IMPORTOLOGFILE[];
constexpr char PosMessageManager::TERMIDLOGFILE[];

PosMessageManager::PosMessageManager(long amount, const std::string& additionalData, bool notify)
    : importo(amount), notifica(notify), datiAggiuntivi(additionalData) {}

bool PosMessageManager::creaMsgOperazioniINGENICO(int type, const std::string& terminalId,
                                                  long identifier, MsgInData& next) {
    // Every frame starts with the padded terminal id. The type then picks the fields and the next
    // awaited answer, whose timeout is read from the INI.
    std::string body = padTerminalId(terminalId);
    if (type == TipoOperazione::PAGAMENTO) {
        body += PAYMENT_START_FIELDS;
        next = MsgInData(AMOUNT_REQUEST_BYTES, iniInt("TMO_IMPORTO"), false);
    } else if (type == TipoOperazione::IMPORTO) {
        body += AMOUNT_ANSWER_CODE + amountAnswerFields(importo, identifier);
        next = MsgInData(PAYMENT_HEAD_BYTES, iniInt("TMO_PAGAMENTO"), false);
        SalvaTermidImporto(IMPORTOLOGFILE, formatLong("%ld", importo));
    } else if (type == TipoOperazione::PAGAMENTO_POSPA &&
               datiAggiuntivi.size() <= MAX_DATI_AGGIUNTIVI) {
        body += PAGOPA_CODE + formatLong("%08ld", importo) +
                formatLong("%04ld", static_cast<long>(datiAggiuntivi.size())) + datiAggiuntivi;
        next = MsgInData(PAGOPA_HEAD_BYTES, iniInt("TMO_BPE"), false);
    } else {
        Log::Host::logWarn("Il tipo Operazione non è gestito nella creazione del messaggio (%s)",
                           TipoOperazioneToString(type).c_str());
        return false;
    }
    // transId is later written into the notification records. The frame waits in posResponse until
    // getPosResponse takes it.
    transId = identifier;
    posResponse = framed(body);
    Log::Host::logInfo(
        "%s %s Creato messaggio da inviare. Poi attendo %d bytes di risposta con timeout %d. "
        "msgOut:\n%s",
        TAG_UNIT, "[creaMsgOperazioniINGENICO]", next.bytesAttesi, next.timeoutSec,
        posResponse.c_str());
    return true;
}

bool PosMessageManager::verificaStrutturaMsg(const std::string& frame, int /*type*/) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    const std::size_t len = frame.size();
    // The ETX search runs on the std::string, so a NUL earlier in the frame does not hide it. It
    // also ensures len is at least 1, so bytes[len - 1] below exists.
    if (frame.find(ETX) == std::string::npos) {
        Log::Host::logError("Non ho trovato il carattere ETX nel messaggio");
        return false;
    }
    if (!TerminalFrame::framed(bytes, len, TerminalFrame::Extent::Received)) {
        Log::Host::logInfo("%s %s Il messaggio non contiene STX o ETX", TAG_UNIT,
                           "[verificaStrutturaMsg]");
        return false;
    }
    const TerminalFrame::Check check =
        TerminalFrame::check(bytes, len, TerminalFrame::Extent::Received);
    // Any result other than Valid is logged with both LRC values. Only WrongLrcLong is still
    // accepted; every other result rejects the frame.
    if (check == TerminalFrame::Check::Valid) return true;
    Log::Host::logInfo("%s %s Calcolo ecr errato!\nCRC Calcolato=%d\nCRC Trovato=%d", TAG_UNIT,
                       "[verificaStrutturaMsg]", TerminalFrame::frameLrc(bytes, len),
                       bytes[len - 1]);
    Log::Host::logWarn("Verifica del messaggio non superata");
    return check == TerminalFrame::Check::WrongLrcLong;
}

std::string PosMessageManager::getFinalResponse() {
    std::string text;
    // Swapping hands the text over and empties the member, so a second call returns "" and the
    // matching shouldRespondTo... turns false.
    text.swap(finalResponse);
    return text;
}

std::string PosMessageManager::getPosResponse() {
    std::string text;
    text.swap(posResponse);
    return text;
}

std::string PosMessageManager::getSsaResponse() {
    std::string text;
    text.swap(ssaResponse);
    return text;
}

bool PosMessageManager::EstraiScontrino(const std::string& raw, std::string& text) {
    const std::string bold = Ini::Didazizo::getIniValue<std::string>("GRASSETTO");
    const std::string normal = Ini::Didazizo::getIniValue<std::string>("NORMALE");
    // A 0x00 byte inside the receipt is a line end, not its end.
    const ReceiptConversion::Rules rules{ReceiptConversion::INGENICO_CODES, bold.c_str(),
                                         normal.c_str(), true};
    ReceiptConversion::TextOutput out(text);
    ReceiptConversion::convert(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                               rules, out);
    return true;
}

void PosMessageManager::SalvaTermidImporto(const std::string& fileName, const std::string& text) {
    TerminalFiles::save(fileName.c_str(), text.c_str());
}

char PosMessageManager::CalcolaLRC(const std::string& bytes) {
    // The LRC of TerminalFrame, narrowed to a char so it can be appended to a frame.
    return static_cast<char>(TerminalFrame::frameLrc(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

int PosMessageManager::BuildMessagePosGetLastEsito(char* buffer, std::size_t capacity) {
    // The request length in bytes, as an int; 0 means nothing fitted.
    return static_cast<int>(
        TerminalFrame::lastOutcomeRequest(reinterpret_cast<unsigned char*>(buffer), capacity));
}

}  // namespace Pos
