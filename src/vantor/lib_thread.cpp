// vantor's cash-register listener: per-connection framing, checksum test, operation table.
#include "vantor/lib_thread.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <exception>

#include "base/Checksum.h"
#include "base/FieldCsv.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "vantor/StateText.h"
#include "vantor/VantorConstants.h"

char lib_tipoOp[LIB_TIPOOP_SIZE] = {0};

namespace {
constexpr char TAG_UNIT[] = "[lib_thread]";
constexpr char TAG_MAIN[] = "[main]";
constexpr char BARE_1011[] = "1011";
constexpr std::size_t CHECKSUM_LEN = 2;
// Each wait for data lasts at most this long, so a halt or the silence limit is noticed about a
// second late at worst.
constexpr double POLL_SECONDS = 1.0;

using PACC::Socket::TCP;

// printf-style, and the compiler checks the arguments through the format attribute.
// Utility::format builds the text from the va_list and it is logged at info level; libError below
// does the same at error level.
__attribute__((format(printf, 1, 2))) void libInfo(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Log::Lib::logInfo(Utility::format(fmt, ap));
    va_end(ap);
}

__attribute__((format(printf, 1, 2))) void libError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Log::Lib::logError(Utility::format(fmt, ap));
    va_end(ap);
}

// Builds one table row. The captureless lambda converts to the plain function pointer
// Operazione::call, drops the code argument and calls the two-argument handler; #name fills the
// handler field with the member's name.
#define SUBMIT(codeText, name)                                                   \
    {                                                                            \
        codeText, #name, TipoOperazione::Submit,                                 \
            [](SckSvr& s, TCP* c, char* r, const char*) { return s.name(c, r); } \
    }
#define QUERY(codeText, name)                                                    \
    {                                                                            \
        codeText, #name, TipoOperazione::Query,                                  \
            [](SckSvr& s, TCP* c, char* r, const char*) { return s.name(c, r); } \
    }
// Handlers that take the operation code before the connection, or after the request.
#define CODE_FIRST(codeText, name)                                                          \
    {                                                                                       \
        codeText, #name, TipoOperazione::Submit,                                            \
            [](SckSvr& s, TCP* c, char* r, const char* code) { return s.name(code, c, r); } \
    }
// Passes the code after the request, so CHIUSURA_BPE and TOTALI_BPE, which share lib_ChiusuraBPE,
// each reach it with their own code.
#define CODE_THIRD(codeText, name)                                                          \
    {                                                                                       \
        codeText, #name, TipoOperazione::Submit,                                            \
            [](SckSvr& s, TCP* c, char* r, const char* code) { return s.name(c, r, code); } \
    }

// findOperation scans this table in order with exact comparison, and the first matching row wins.
// Several codes share one handler, such as the six GCV2 codes that all go to
// lib_RichiestaGenerica.
const Operazione kOperazioni[] = {
    SUBMIT(RICH_PIN, lib_RichiestaPIN),
    SUBMIT(ENQUIRY_PIN, lib_EnquiryPIN),
    SUBMIT(CONFERMA, lib_Conferma),
    SUBMIT(ANNULLO, lib_Annullo),
    QUERY(GET_MSGESITO, lib_GetMsgEsito),
    QUERY(GET_IDOPER, lib_GetIdOper),
    QUERY(GET_DATIOPER, lib_GetDatiOper),
    QUERY(GET_STATO, lib_GetStato),
    QUERY(GET_NUMERR, lib_GetNumErrHost),
    QUERY(GET_MSGERR, lib_GetMsgErrHost),
    QUERY(GET_DATIOPER_BP, lib_GetDatiOperBP),
    SUBMIT(ACT_GC, lib_GiftCardActivation),
    SUBMIT(LOAD_GC, lib_GiftCardLoading),
    SUBMIT(PAY_GC, lib_GiftCardPayment),
    SUBMIT(BAL_GC, lib_GiftCardBalance),
    SUBMIT(CANC_GC, lib_GiftCardCancellation),
    SUBMIT(CHK_AVAIL, lib_CheckAvailability),
    SUBMIT(COMM_TRN, lib_CommitTransactionBP),
    SUBMIT(REV_TRN, lib_ReverseTransactionBP),
    SUBMIT(RIAL_BP, lib_RiallineamentoBP),
    SUBMIT(BILL_REQ, lib_RequestBillPayment),
    SUBMIT(BILL_CON, lib_ConfirmBillPayment),
    SUBMIT(BILL_RIS, lib_RePrintBillPayment),
    SUBMIT(VER_POSTE, lib_VerifyPosteBolletino),
    SUBMIT(CON_POSTE, lib_ConfirmPosteBolletino),
    SUBMIT(OPEN_TICK, lib_OpenTicketBC),
    SUBMIT(CLOSE_TICK, lib_CloseTicketBC),
    SUBMIT(RIAL_BC, lib_RialineamentoBC),
    SUBMIT(VALID_BC, lib_ValidationBC),
    SUBMIT(VOID_BC, lib_VoidBC),
    SUBMIT(DEMATERIAL_BP, lib_DematerializzazioneBP),
    SUBMIT(DEREVERSAL_BP, lib_ReversalDematerializzazioneBP),
    SUBMIT(DE_RIA_DBP, lib_RIA_DematerializzazioneBP),
    SUBMIT(DECOMMIT_BP, lib_CommitDematerializzazioneBP),
    SUBMIT(PAGAMENTO_PA, lib_PagamentoPA),
    SUBMIT(CONFIRMATION_PA, lib_ConfirmPagamentoPA),
    SUBMIT(VERIFICA_STATO_PA, lib_VerificaStatoPA),
    SUBMIT(PAGAMENTO_POSPA, lib_PagamentoPOSPA),
    SUBMIT(ATTIVAZIONE_EXTGC, lib_AttivazioneExtGC),
    SUBMIT(DISATTIVAZIONE_EXTGC, lib_DisattivazioneExtGC),
    SUBMIT(VER_BOLL_UTENZA, lib_VerifyBillPayment),
    SUBMIT(CONF_BOLL_UTENZA, lib_ConfirmBillPayment),
    SUBMIT(ANN_BOLL_UTENZA, lib_AnnulloBillPayment),
    QUERY(GET_BOLL_TRANSID, lib_GetDatiBolleta),
    QUERY(GET_BOLL_MSGERR, lib_BolletteGetMsgErr),
    QUERY(GET_BOLL_SCON, lib_BolletteGetScontrino),
    SUBMIT(VER_PAG_BOLL, lib_VerificaPagamentoBollettino),
    SUBMIT(PAYMENT_HYBRID, lib_PagamentoPOSPA),
    CODE_FIRST(ACT_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(LOAD_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(PAY_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(BAL_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(CANC_GCV2, lib_RichiestaGenerica),
    CODE_FIRST(BLOCK_GCV2, lib_RichiestaGenerica),
    SUBMIT(RICH_PIN_ADV, lib_RichiestaPinAdv),
    CODE_THIRD(CHIUSURA_BPE, lib_ChiusuraBPE),
    CODE_THIRD(TOTALI_BPE, lib_ChiusuraBPE),
    CODE_THIRD(STORNO_CELIACHIA, lib_StornoCeliachia),
};

#undef SUBMIT
#undef QUERY
#undef CODE_FIRST
#undef CODE_THIRD

// The last two characters are the checksum. CalcolaCK runs over the first len - 2 characters, and
// its two characters must equal them: with len 10, bytes 8 and 9 are compared with the checksum of
// bytes 0 to 7. Needs len >= 2, which serveRequest ensures through MIN_REQUEST_LEN.
bool checksumMatches(const char* text, std::size_t len) {
    char ck[3] = {0};
    const std::size_t n = len - CHECKSUM_LEN;
    CalcolaCK(text, static_cast<int>(n), ck);
    return text[n] == ck[0] && text[n + 1] == ck[1];
}
}  // namespace

// Compares the whole string, unlike the prefix match in HostThread::findBranch, so a code with an
// extra trailing character finds no row.
const Operazione* findOperation(const char* code) {
    if (code == nullptr) return nullptr;
    for (const Operazione& op : kOperazioni) {
        if (std::strcmp(op.code, code) == 0) return &op;
    }
    return nullptr;
}

SckSvr::SckSvr(unsigned port, unsigned backlog, double silenceLimitSeconds)
    : PACC::Socket::TCPServer(port, backlog), mSilenceLimit(silenceLimitSeconds), mRequest() {}

SckSvr::~SckSvr() {
    halt();
    wait();
}

// Sends exactly four bytes, with no terminator and no checksum, unlike sendAnswer.
void SckSvr::sendBare1011(PACC::Socket::TCP* connection) {
    connection->sendMessage(BARE_1011, sizeof BARE_1011 - 1);
}

// With capacity below 3 nothing is sent. Otherwise the text is cut to leave room for two checksum
// bytes and a terminator. With capacity 10 and no NUL in it, len 10 is cut to 7, the checksum
// lands at 7 and 8, the NUL at 9, and 9 bytes are sent.
void SckSvr::sendAnswer(PACC::Socket::TCP* connection, char* answer, std::size_t capacity) {
    if (capacity < CHECKSUM_LEN + 1) return;
    std::size_t len = strnlen(answer, capacity);
    if (len > capacity - CHECKSUM_LEN - 1) len = capacity - CHECKSUM_LEN - 1;
    char ck[3] = {0};
    CalcolaCK(answer, static_cast<int>(len), ck);
    answer[len] = ck[0];
    answer[len + 1] = ck[1];
    answer[len + CHECKSUM_LEN] = '\0';
    connection->sendMessage(answer, static_cast<unsigned>(len + CHECKSUM_LEN));
}

// Returns 0, the refused case of the handlers' contract, after sending the bare 1011.
int SckSvr::answerPending(PACC::Socket::TCP* sock) {
    sendBare1011(sock);
    return 0;
}

// Runs on a pool thread for each accepted connection. It waits for data in one-second polls,
// serves at most one request, then closes the connection whatever happened.
void SckSvr::main(int descriptor, const PACC::Socket::ServerThread* thread) {
    libInfo("%s %s Started lib_thread", TAG_UNIT, TAG_MAIN);
    libInfo("%s %s Attesa chiamata socket", TAG_UNIT, TAG_MAIN);
    PACC::Socket::TCP connection(descriptor);
    connection.setSockOpt(PACC::Socket::ReceiveTimeOut, RECEIVE_TIMEOUT_S);
    connection.setSockOpt(PACC::Socket::SendTimeOut, SEND_TIMEOUT_S);

    // A silent connection is closed after the receive time-out, so that it cannot keep the
    // other cash-register requests waiting for longer than that.
    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    // The loop ends on one of three events: data ready, a stop request from the pool, or silence
    // reaching mSilenceLimit (with 20 s, after about 20 empty polls). Only the first leads to an
    // answer.
    while (!thread->shouldTerminate()) {
        if (connection.RecvDataReady(POLL_SECONDS)) {
            ready = true;
            break;
        }
        // Measuring on the steady clock keeps a wall-clock change from shortening or stretching
        // the silence limit.
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        if (waited.count() >= mSilenceLimit) {
            libInfo("%s %s Nessun messaggio entro %d secondi: chiudo la connessione", TAG_UNIT,
                    TAG_MAIN, static_cast<int>(mSilenceLimit));
            break;
        }
    }
    if (ready) {
        try {
            serveRequest(connection);
        } catch (const PACC::Socket::Exception&) {
            throw;  // reported by the pool, which serves the next connection
        } catch (const std::exception& e) {
            libError("%s %s Eccezione nel servizio della richiesta: %s", TAG_UNIT, TAG_MAIN,
                     e.what());
        }
    }

    libInfo("%s %s ---libero lib_thread---", TAG_UNIT, TAG_MAIN);
    try {
        connection.close();
    } catch (const PACC::Socket::Exception& e) {
        libError("LibThread Close Socket ErrCode:%d ErrDesc:%s", static_cast<int>(e.getErrorCode()),
                 e.getMessage().c_str());
    }
}

void SckSvr::serveRequest(PACC::Socket::TCP& connection) {
    libInfo("\n-----------------------\n---Ricevuto messaggio---\n-----------------------");
    // One receive writes at most MAX_REQUEST_BYTES and nothing else writes the buffer, so
    // clearing those and the byte after them clears everything a request can have left.
    std::memset(mRequest, 0, MAX_REQUEST_BYTES + 1);
    unsigned count = 0;
    // count is not read afterwards; the length used comes from strlen below.
    connection.receiveMessage(mRequest, &count, MAX_REQUEST_BYTES);
    libInfo("%s %s LEN DATA > 0", TAG_UNIT, TAG_MAIN);
    // The buffer was cleared, so the text ends at the first NUL received, if any.
    libInfo("%s %s Messaggio da Cassa:%s", TAG_UNIT, TAG_MAIN, mRequest);

    // Anything after an embedded NUL is ignored for both the checksum and the dispatch.
    const std::size_t len = std::strlen(mRequest);
    bool valid = true;
    // The length check also guarantees checksumMatches its two checksum bytes: "ABC" (length 3) is
    // answered 1011 without any checksum test.
    if (len < static_cast<std::size_t>(MIN_REQUEST_LEN)) {
        libInfo("%s %s DATI ERRATI", TAG_UNIT, TAG_MAIN);
        valid = false;
    } else {
        valid = checksumMatches(mRequest, len);
    }
    if (!valid) {
        sendBare1011(&connection);
        libInfo("%s %s Dati errati", TAG_UNIT, TAG_MAIN);
        return;
    }

    // Cleared first, so that a short or missing field 3 cannot leave part of the previous
    // request's code behind.
    std::memset(lib_tipoOp, 0, sizeof lib_tipoOp);
    getFieldCSV(3, mRequest, lib_tipoOp, sizeof lib_tipoOp);
    libInfo("%s %s Tipo operazione: %s (%s)", TAG_UNIT, TAG_MAIN, MapOpTypeText(lib_tipoOp),
            lib_tipoOp);
    const Operazione* op = findOperation(lib_tipoOp);
    if (op != nullptr) {
        // The handler writes the whole answer itself. Its return value is not used here, and
        // nothing more is sent.
        op->call(*this, &connection, mRequest, lib_tipoOp);
        return;
    }
    // A code outside the table gets the same bare 1011 as a malformed request.
    sendBare1011(&connection);
    libInfo("%s %s Errore Richiesta: tipoOp=%s", TAG_UNIT, TAG_MAIN, lib_tipoOp);
}
