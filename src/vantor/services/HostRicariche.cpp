// Top-ups and PIN sales on the MU host: branches 00 (sale request), 01 (PIN enquiry), 02
// (confirmation) and 03 (cancellation), their request step, body builder and answer parsers.
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "base/funzioni.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/host_thread.h"

namespace {

// Runs the four top-up branches through the shared host sequence: ramoRicariche hands
// operazioneHost phases that copy request fields into DatiOper, connect, build and exchange a
// frame into hostAnswer, and read the outcome. opRichiesta chooses per code between the body built
// by compilaMsg with the MU keys and the gift-card provider body with the gift keys. Answers are
// ';'-separated, with the outcome in field 5. A successful answer goes into the record in either
// the plain form (lines in riga2 to riga6) or the TSP form (eight lines folded into MsgEsito). The
// branch code decides which fields are read and sent, and the final state.
constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_COMPILA[] = "[compilaMsg]";
constexpr char TAG_RICHIESTA[] = "[opRichiesta]";
constexpr char TAG_RAMO[] = "[RichiestaPIN]";
constexpr char GIFT_CARD_PREFIX[] = "GIFT CARD: ";

constexpr char PROVIDER_MARK[] = ";PROVIDER_CHOICE;";
constexpr char PROVIDER_TSP[] = "TSP";
constexpr char IGNORE_LOCAL[] = "IGNORE_LOCAL";

constexpr std::size_t kMsgErrSize = 100;       // at most 99 characters of the host's text
constexpr std::size_t kIdPinOnErrorSize = 20;  // code 02: at most 19 characters of field 7
constexpr std::size_t kProviderSize = 49;
constexpr std::size_t kTspLineSize = 45;  // receipt lines of the TSP form: 44 characters
constexpr int kTspLines = 8;
constexpr int kTspFirstLineField = 16;
constexpr int kTspIdField = 24;
constexpr std::size_t kMaxTspProduct = 9;  // product codes up to 9 characters take the TSP form
constexpr std::size_t kBodySize = 2000;
constexpr std::size_t kCodeLength = 2;  // characters of an operation code

// Compares the first two characters only, so "02" followed by anything still matches "02"; a code
// shorter than 2 characters matches only an equal one.
bool isCode(const char* code, const char* which) {
    return std::strncmp(code, which, kCodeLength) == 0;
}

// Appends text to field (size bytes), as much as fits.
void appendBounded(char* field, std::size_t size, const char* text) {
    // strnlen keeps the scan inside size even without a terminator; with fewer than 2 bytes free,
    // nothing is appended. For example, size 5 holding "abc" leaves room for one character and its
    // terminator.
    const std::size_t used = strnlen(field, size);
    if (used + 1 >= size) return;
    copyText(field + used, size - used, text);
}

void copyField(int n, const char* answer, char* dst, std::size_t size) {
    getFieldCSV(n, answer, dst, static_cast<int>(size));
}

// Answer fields 4 and 7 to 15 and the receipt text's "|" treatment, common to both parsers.
void copyCommonFields(const char* answer, DatiOperazione* r) {
    copyField(4, answer, r->IdOper, sizeof r->IdOper);
    copyField(7, answer, r->IdPIN, sizeof r->IdPIN);
    copyField(8, answer, r->PIN, sizeof r->PIN);
    copyField(9, answer, r->ScadenzaPIN, sizeof r->ScadenzaPIN);
    copyField(10, answer, r->campoRisposta10, sizeof r->campoRisposta10);
    copyField(11, answer, r->importo, sizeof r->importo);
    copyField(12, answer, r->campoRisposta12, sizeof r->campoRisposta12);
    copyField(13, answer, r->terminale, sizeof r->terminale);
    copyField(14, answer, r->DescrizioneServizio, sizeof r->DescrizioneServizio);
    copyField(15, answer, r->MsgEsito, sizeof r->MsgEsito);
    // The '|' to '#' pass runs on field 15 alone, before ElabDatiRispTSP appends any receipt
    // lines.
    findPipeCentroServiziandReplace(r->MsgEsito, static_cast<int>(sizeof r->MsgEsito), '|', '#');
}

// Close line of a branch: code 00 has its own text.
const char* closeLineOf(const char* code) {
    // Any code that is not 00, 01 or 02 gets the Annullo line; nameOf falls back the same way.
    if (isCode(code, RICH_PIN)) return "\nRichiestaPIN Close Socket ErrCode:%d ErrDesc:%s";
    if (isCode(code, ENQUIRY_PIN))
        return "[fz_hostthread] [EnquiryPIN] EnquiryPIN Close Socket ErrCode:%d ErrDesc:%s";
    if (isCode(code, CONFERMA))
        return "[fz_hostthread] [Conferma] Conferma Close Socket ErrCode:%d ErrDesc:%s";
    return "[fz_hostthread] [Annullo] Annullo Close Socket ErrCode:%d ErrDesc:%s";
}

const char* nameOf(const char* code) {
    if (isCode(code, RICH_PIN)) return "RichiestaPIN";
    if (isCode(code, ENQUIRY_PIN)) return "EnquiryPIN";
    if (isCode(code, CONFERMA)) return "Conferma";
    return "Annullo";
}

}  // namespace

void HostThread::ramoRichiestaPin(const char* request) {
    ramoRicariche(request, RICH_PIN);
}
void HostThread::ramoEnquiryPin(const char* request) {
    ramoRicariche(request, ENQUIRY_PIN);
}
void HostThread::ramoConferma(const char* request) {
    ramoRicariche(request, CONFERMA);
}
void HostThread::ramoAnnullo(const char* request) {
    ramoRicariche(request, ANNULLO);
}

// Field 4 is the operation id for 02 and 03 and the ticket for 00 and 01. Field 5 is the receipt
// number except for 01, fields 7 and 8 are amount and product code except for 03, and field 9 is
// the PIN id for 01 only. Field 6 is never read.
void HostThread::copiaCampiRicariche(const char* request, const char* code) {
    DatiOperazione& r = DatiOper;
    if (isCode(code, CONFERMA) || isCode(code, ANNULLO)) {
        copyField(4, request, r.IdOper, sizeof r.IdOper);
    } else {
        copyField(4, request, r.ticket, sizeof r.ticket);
    }
    if (!isCode(code, ENQUIRY_PIN)) copyField(5, request, r.numScontrino, sizeof r.numScontrino);
    if (!isCode(code, ANNULLO)) {
        copyField(7, request, r.importo, sizeof r.importo);
        copyField(8, request, r.codiceProdotto, sizeof r.codiceProdotto);
    }
    if (isCode(code, ENQUIRY_PIN)) copyField(9, request, r.IdPIN, sizeof r.IdPIN);
}

// Primary then backup address of the code (MU for top-ups, VAS for gift cards).
int HostThread::connettiConBackup(const char* code) {
    // Returns ConnettiHost's result unchanged; unlike connettiPagoPa, it writes no failure text
    // into hostAnswer.
    return ConnettiHost(0, tcp_tmo, code);
}

// The request step shared by top-ups and gift cards, into hostAnswer.
int HostThread::richiestaComune(const char* code) {
    char codeText[kCodeLength + 1];
    // Cuts the code to 2 characters in a writable buffer, because opRichiesta and compilaMsg take
    // char*; "02" followed by more text becomes "02".
    copyBounded(codeText, sizeof codeText, code, kCodeLength);
    return opRichiesta(codeText, &DatiOper, hostAnswer, static_cast<int>(sizeof hostAnswer));
}

void HostThread::ramoRicariche(const char* request, const char* code) {
    const FasiOperazione fasi = {&HostThread::copiaCampiRicariche, &HostThread::connettiConBackup,
                                 &HostThread::richiestaComune, &HostThread::esitoRicariche,
                                 closeLineOf(code)};
    operazioneHost(request, code, fasi);
}

// Outcome of a top-up exchange: error code and record fields first, the final state last.
void HostThread::esitoRicariche(const char* code) {
    const HostOutcome::Kind outcome = HostOutcome::read(hostAnswer, 5);
    const bool ok = outcome == HostOutcome::Kind::Ok;
    const char* name = nameOf(code);
    Log::Host::logInfo("%s %s %s %s", TAG_UNIT, TAG_RAMO, HostOutcome::logName(outcome), name);
    // On any non-Ok outcome, field 6 (up to 99 characters) becomes MsgErr, and a 02 also replaces
    // IdPIN with field 7 cut at 19 characters.
    if (!ok) {
        ScopedLock lock(&DatiOper_mutex);
        copyField(6, hostAnswer, DatiOper.MsgErr, kMsgErrSize);
        if (isCode(code, CONFERMA)) {
            std::memset(DatiOper.IdPIN, 0, sizeof DatiOper.IdPIN);
            copyField(7, hostAnswer, DatiOper.IdPIN, kIdPinOnErrorSize);
        }
    }
    if (ok) {
        // A successful 00 only stores the operation id from field 4 and waits for confirmation; no
        // error code is set here.
        if (isCode(code, RICH_PIN)) {
            {
                ScopedLock lock(&DatiOper_mutex);
                copyField(4, hostAnswer, DatiOper.IdOper, sizeof DatiOper.IdOper);
            }
            setSTATO(ATT_CONF);
            return;
        }
        if (isCode(code, ANNULLO)) {
            setNumErr(TRN_KO_TRAN_NOERR);
            setSTATO(ANNULATO);
            return;
        }
        bool tsp;
        {
            ScopedLock lock(&DatiOper_mutex);
            // Product codes of up to 9 characters take the TSP form; the length is read under the
            // lock because DatiOper is shared.
            tsp = std::strlen(DatiOper.codiceProdotto) <= kMaxTspProduct;
        }
        if (isCode(code, CONFERMA)) {
            // The mark begins with ';', so counting from it, field 1 is empty, field 2 is
            // PROVIDER_CHOICE and field 3 is the provider; "...;PROVIDER_CHOICE;TSP;..." selects
            // TSP. Any other provider keeps the length-based choice.
            const char* mark = std::strstr(hostAnswer, PROVIDER_MARK);
            if (mark != nullptr) {
                Log::Host::logInfo("%s %s Server sent provider response", TAG_UNIT, TAG_RAMO);
                char provider[kProviderSize] = {0};
                copyField(3, mark, provider, sizeof provider);
                Log::Host::logInfo("%s %s Server provider is %s", TAG_UNIT, TAG_RAMO, provider);
                if (std::strcmp(provider, PROVIDER_TSP) == 0) tsp = true;
            }
        }
        if (tsp) {
            ElabDatiRispTSP(hostAnswer, &DatiOper);
        } else {
            ElabDatiRisp(hostAnswer, &DatiOper);
        }
        setNumErr(TRN_KO_TRAN_NOERR);
        // A successful 02 ends CONFERMATO; a successful 01 ends ATT_CONF, like 00.
        setSTATO(isCode(code, CONFERMA) ? CONFERMATO : ATT_CONF);
        return;
    }
    // A Ko from 01 or 02 still copies the answer fields into the record. Kinds other than Ko and
    // Rsko keep whatever error code was already set, and every failure ends TRN_KO.
    if (outcome == HostOutcome::Kind::Ko) {
        if (isCode(code, ENQUIRY_PIN) || isCode(code, CONFERMA))
            ElabDatiRisp(hostAnswer, &DatiOper);
        setNumErr(TRN_KO_KO_HOST);
    } else if (outcome == HostOutcome::Kind::Rsko) {
        setNumErr(TRN_KO_KO_RS);
    }
    setSTATO(TRN_KO);
}

int HostThread::opRichiesta(char* code, DatiOperazione* record, char* answer, int answerSize) {
    setSTATO(TRAN_IN_CORSO);
    // A negative answerSize becomes 0.
    const std::size_t size = answerSize > 0 ? static_cast<std::size_t>(answerSize) : 0;
    // Gift cards exchange with the gift key set, their body built by the gift provider.
    const bool gift = isGiftCardCode(code);
    char frame[kFrameSize] = {0};
    int built;
    {
        ScopedLock lock(&DatiOper_mutex);
        // The build reads the record, so it runs under DatiOper_mutex; built is 0 when composing
        // fails, and it goes to scambiaFrame with the frame.
        built = gift ? compilaMsgPerProvider(code, record, frame) : compilaMsg(code, record, frame);
    }
    // The gift-card exchange marks the lines of its failed checks.
    Verifica verifica;
    verifica.functionTag = TAG_RICHIESTA;
    if (gift) verifica.logPrefix = GIFT_CARD_PREFIX;
    return scambiaFrame(built, frame, gift ? keySetGift() : keySetMu(), kReceiveSize, answer, size,
                        verifica);
}

int HostThread::compilaMsg(char* code, DatiOperazione* record, char* frame) {
    char date[9] = {0};
    char timeOfDay[7] = {0};
    char millis[4] = {0};
    // The buffers hold at most 8, 6 and 3 characters plus terminators.
    getDataOra(date, timeOfDay, millis);
    const KeySet keys = keySetMu();

    const bool enquiry = isCode(code, ENQUIRY_PIN);
    const bool cancel = isCode(code, ANNULLO);
    const bool withId = isCode(code, CONFERMA) || cancel;
    char body[kBodySize] = {0};
    // Body fields in order: rupp; operation id (02 and 03); the code's 2 characters; PIN id (01);
    // receipt number (all but 01); date, time and milliseconds joined; product code and amount
    // (all but 03). A 02 adds ";;PROVIDER_CHOICE;". For example, a 03 with rupp R, id 7 and
    // receipt 5 gives "R;7;03;;5;<date><time><ms>;;".
    std::snprintf(body, sizeof body, "%s;%s;%.2s;%s;%s;%s%s%s;%s;%s%s", keys.rupp.c_str(),
                  withId ? record->IdOper : "", code, enquiry ? record->IdPIN : "",
                  enquiry ? "" : record->numScontrino, date, timeOfDay, millis,
                  cancel ? "" : record->codiceProdotto, cancel ? "" : record->importo,
                  isCode(code, CONFERMA) ? ";;PROVIDER_CHOICE;" : "");

    char built[kFrameSize] = {0};
    // componiFrame encrypts with the MU key set into a local buffer, so frame is written only on
    // success.
    if (!componiFrame(body, keys, built, sizeof built)) {
        Log::Host::logInfo("%s %s Errore Cifratura Messaggio:compilaMsg", TAG_UNIT, TAG_COMPILA);
        return 0;
    }
    // Copies all kFrameSize bytes, so frame must hold at least that many.
    std::memcpy(frame, built, sizeof built);
    Log::Host::logInfo("%s %s CompilaMsgOut=%s", TAG_UNIT, TAG_COMPILA, frame);
    return 1;
}

int HostThread::ElabDatiRisp(char* answer, DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    copyCommonFields(answer, record);
    copyField(16, answer, record->riga2, sizeof record->riga2);
    copyField(17, answer, record->riga3, sizeof record->riga3);
    // A riga2 equal to IGNORE_LOCAL is blanked, leaving that line empty.
    if (std::strcmp(record->riga2, IGNORE_LOCAL) == 0)
        std::memset(record->riga2, 0, sizeof record->riga2);
    copyField(18, answer, record->riga4, sizeof record->riga4);
    copyField(19, answer, record->riga5, sizeof record->riga5);
    copyField(20, answer, record->riga6, sizeof record->riga6);
    copyField(21, answer, record->IdTransazione, sizeof record->IdTransazione);
    return 1;
}

int HostThread::ElabDatiRispTSP(char* answer, DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    copyCommonFields(answer, record);
    // Receipt lines are answer fields 16 to 23, each cut at 44 characters; field 24 is the
    // transaction id.
    char lines[kTspLines][kTspLineSize] = {};
    for (int i = 0; i < kTspLines; ++i)
        copyField(kTspFirstLineField + i, answer, lines[i], kTspLineSize);
    copyField(kTspIdField, answer, record->IdTransazione, sizeof record->IdTransazione);

    char* text = record->MsgEsito;
    const std::size_t size = sizeof record->MsgEsito;
    for (int i = 0; i < 4; ++i) {
        appendBounded(text, size, "\n");
        appendBounded(text, size, lines[i]);
    }
    appendBounded(text, size, "\n");
    for (int i = 4; i < kTspLines && lines[i][0] != '\0'; ++i) {
        appendBounded(text, size, "\n");
        appendBounded(text, size, lines[i]);
    }
    // riga2 to riga6 are cleared, so in this form the receipt lines are held only in MsgEsito.
    std::memset(record->riga2, 0, sizeof record->riga2);
    std::memset(record->riga3, 0, sizeof record->riga3);
    std::memset(record->riga4, 0, sizeof record->riga4);
    std::memset(record->riga5, 0, sizeof record->riga5);
    std::memset(record->riga6, 0, sizeof record->riga6);
    return 1;
}
