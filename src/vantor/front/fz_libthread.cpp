// Submit handlers of the listener and their shared data: sMSG_IN and TICKET.
#include "vantor/front/fz_libthread.h"

#include <string>
#include <utility>
#include <vector>

#include "base/FieldCsv.h"
#include "front/GuardedState.h"
#include "front/SubmitPlan.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorConstants.h"

// File-scope definitions that other units reach by name. Both start zeroed.
char sMSG_IN[MSG_IN_SIZE] = {0};
char TICKET[TICKET_SIZE] = {0};
// Statically initialised, so the mutex is ready before any thread runs. gTicket keeps its address
// for every access to TICKET.
pthread_mutex_t ticket_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {
// TICKET under ticket_mutex: the accessors below and the submit steps take it.
Front::GuardedText gTicket(TICKET, sizeof TICKET, &ticket_mutex);
}  // namespace

// Goes through gTicket, so the write happens under ticket_mutex.
void setTicket(const char* text) {
    gTicket.set(text);
}

// out must hold TICKET_SIZE bytes; the copy happens under ticket_mutex.
void getTicket(char* out) {
    gTicket.get(out, TICKET_SIZE);
}

// Whatever field 4 yields, even an empty text, replaces TICKET. field is zeroed first, so it stays
// terminated.
void setTicketFromRequest(const char* request) {
    char field[TICKET_SIZE] = {0};
    getFieldCSV(4, request, field, sizeof field);
    setTicket(field);
}

// The submit handlers. Each one is a Submit::Plan: the fields it reads (and logs), the shape,
// code and ticket of its answer, and its log lines; Submit::run does the steps over vantor's
// desk.
namespace {

namespace Submit = Front::Submit;
using Submit::AnswerLine;
using Submit::AnswerTicket;
using Submit::Field;
using Submit::kFour;
using Submit::kNoLine;
using Submit::kTicket;
using Submit::kTwo;
using Submit::kTwoLf;
using Submit::Plan;
using Submit::Shape;

// Every submit request is refused with "1008" while the worker is busy: an operation at 102 or
// 103, or a request handed over and not yet started (read as 102).
const char* refuseWhileBusy(const Plan&, const char*, int* state) {
    *state = getStatoCassa();
    // Only CONN_HOST and TRAN_IN_CORSO count as busy. TRN_KO, ATT_CONF, CONFERMATO, OP_OK, OP_KO
    // and the initial state all let the request through. The state read is also handed back to the
    // caller through state.
    const bool busy = *state == CONN_HOST || *state == TRAN_IN_CORSO;
    return busy ? ERR_STATO_INCONGRUENTE : nullptr;
}

constexpr char UNIT_TAG[] = "[fz_libthread]";
// One desk is shared by every submit handler in this file: the log tag, the field window, the
// guarded TICKET, the busy check and the hand-off to the worker.
const Submit::Desk kDesk{UNIT_TAG, FieldCsv::kWindow, &gTicket, &refuseWhileBusy, &handOffRequest};

// Hand-off texts, byte for byte as the log readers know them.
#define PERCH_E "perch\xc3\x83\xc2\xa8"
// The two macros give different byte sequences. Each text below keeps the one shown, and swapping
// them changes the bytes written to the log.
#define PERCH_Q "perch\xc3\xaf\xc2\xbf\xc2\xbd"
// Ends in "per un ", and withLineFeeds appends the operation's name. For example,
// "GiftCardLoading" gives "...dati per un GiftCardLoading".
constexpr char kPosThreadUn[] =
    "PosThread: sblocco il semaforo " PERCH_E " ho ricevuto dati per un ";
constexpr char kPosThreadUna[] =
    "PosThread: sblocco il semaforo " PERCH_Q " ho ricevuto dati per una RichiestaPIN";
constexpr char kDallaLibreria[] = "sblocco il semaforo " PERCH_E " ho ricevuto dati dalla libreria";
constexpr char kPerUnConfirmPoste[] =
    "sblocco il semaforo " PERCH_E " ho ricevuto dati per un ConfirmPosteBolletino";
// The leading line feed is part of the text; the confirmation plans use it with their own intro.
constexpr char kLibThreadConferma[] =
    "\nLibThread: sblocco i semafori " PERCH_Q " ho ricevuto dati per l'invio della conferma";
#undef PERCH_E
#undef PERCH_Q

// Used for fields whose length has no tighter limit of its own.
constexpr int kLong = 149;  // characters kept of most bill, voucher and PagoPA fields

// A field logged under label that keeps at most keep characters. The two trailing flags stay false
// here; only PagamentoPA's Amount sets the last one directly.
Field logged(int pos, const char* label, int keep) {
    return Field{pos, label, keep, false, false};
}
// The same as logged but with no label, so the value is read without a log name.
Field unlogged(int pos, int keep) {
    return Field{pos, nullptr, keep, false, false};
}

// The common pattern: every INFO line ends in a line feed, the answer is logged before an
// accepted answer is sent, and the hand-off line names the operation after "per un ".
Plan withLineFeeds(const char* tag, const char* code, Shape shape, std::vector<Field> fields,
                   const char* handOffName) {
    // Sets only tag, code, shape, fields and the hand-off text. Every other member keeps Plan's
    // own default.
    Plan s;
    s.tag = tag;
    s.code = code;
    s.shape = shape;
    s.fields = std::move(fields);
    s.handOffText = std::string(kPosThreadUn) + handOffName;
    return s;
}

Plan eur(const char* tag, const char* code, std::vector<Field> fields, const char* handOffName) {
    return withLineFeeds(tag, code, Shape::Eur, std::move(fields), handOffName);
}

// Top-up and PIN sale (00, 01): register shape, no line feeds but in 01's answer line.
Plan pinRequest(const char* tag, const char* code, std::vector<Field> fields, bool field2,
                AnswerTicket ticket, bool answerLineFeed) {
    // field2 and the answer's ticket vary between the two callers: 00 passes true and Current, 01
    // passes false and Empty. Only 01 sets answerLineFeed.
    Plan s;
    s.tag = tag;
    s.code = code;
    s.shape = Shape::Register;
    s.field2 = field2;
    s.ticket = ticket;
    s.fields = std::move(fields);
    s.entry = kTwo;
    s.fieldLines = kTwo;
    s.answerKind = AnswerLine::InvioLower;
    s.answer = answerLineFeed ? kTwoLf : kTwo;
    s.handOffText = kPosThreadUna;
    s.handOff = kTwo;
    return s;
}

// Confirmation and cancellation (02, 03): no entry or field lines; the operation id of field 4
// answers an accepted request and leaves TICKET alone.
Plan confirmation(const char* tag, const char* code, const char* intro, AnswerLine answerKind) {
    // Reads fields 2, 4 and 5 (4, 10 and 12 characters) without logging them. Both 02 and 03 share
    // the same hand-off text, told apart by intro.
    Plan s;
    s.tag = tag;
    s.code = code;
    s.shape = Shape::Register;
    s.field2 = true;
    s.ticket = AnswerTicket::OwnId;
    s.fields = {unlogged(2, 4), unlogged(4, 10), unlogged(5, 12)};
    s.entry = kNoLine;
    s.fieldLines = kNoLine;
    s.answerKind = answerKind;
    s.answer = kTwo;
    s.handOffIntro = intro;
    s.handOffText = kLibThreadConferma;
    s.handOff = kTwo;
    return s;
}

// Requests that read no field and log their answer before sending either one (63/76, 77-82).
Plan bare(const char* tag, const char* code, Shape shape, Submit::Line entry) {
    // fields stays empty. Any field these requests carry is left for the worker to read.
    Plan s;
    s.tag = tag;
    s.code = code;
    s.shape = shape;
    s.entry = entry;
    s.answerKind = AnswerLine::InvioBoth;
    s.answer = kTwo;
    s.handOffText = kDallaLibreria;
    s.handOff = kTwo;
    return s;
}

// cardInfo sits in field 8, the last field RequestFields expects for 30 to 33. CANC_GC adds its
// own field 9.
std::vector<Field> giftCardFields() {
    return {logged(2, "flagModeCheck", 1), kTicket, logged(5, "codiceEAN", 13),
            logged(7, "importo", 8), logged(8, "cardInfo", 34)};
}
// Gift cards (30 to 34): register shape whose field 2 is the flag, cut to one character.
Plan giftCard(const char* tag, const char* code, const char* handOffName) {
    // The field list already starts with the field-2 flag kept at one character. Setting field2
    // makes the register shape use it as well.
    Plan s = withLineFeeds(tag, code, Shape::Register, giftCardFields(), handOffName);
    s.field2 = true;
    return s;
}

// NumBollettino in field 7 is the last field RequestFields expects for 47 and 69.
std::vector<Field> posteVerification() {
    return {kTicket, logged(5, "IdUtenza", kLong), logged(6, "ImportoBollettino", kLong),
            logged(7, "NumBollettino", kLong)};
}
std::vector<Field> voucherTransaction() {
    return {logged(4, "TransactionCode", 24), logged(5, "RUPP", 16), logged(6, "CouponCode", 34),
            logged(7, "Progressive", 14)};
}
std::vector<Field> voucherTicket() {
    return {kTicket, logged(5, "CodiceScontrino", 49), logged(6, "CodiceDevice", 34),
            logged(7, "Progressive", 14)};
}
// Copies the common voucher fields and appends one more. For example, ValidationBC adds
// CodiceBuono at field 8, the last field RequestFields expects for 52.
std::vector<Field> voucherTicketAnd(Field extra) {
    std::vector<Field> f = voucherTicket();
    f.push_back(extra);
    return f;
}
// Field 5 kept up to 249 characters, for 54, 55 and 57.
std::vector<Field> dematerialised() {
    return {kTicket, logged(5, "input_param", 249)};
}

// 48 and 54: every line but 54's answer line carries the tags twice; no line feeds.
Plan doubleTagged(const char* tag, const char* code, std::vector<Field> fields,
                  const char* handOffName, AnswerLine answerKind, Submit::Line answer) {
    // Starts from the common pattern, then switches the entry, field, answer and hand-off lines to
    // kFour. The caller picks the answer kind and answer line.
    Plan s = eur(tag, code, std::move(fields), handOffName);
    s.entry = kFour;
    s.fieldLines = kFour;
    s.answerKind = answerKind;
    s.answer = answer;
    s.handOff = kFour;
    return s;
}

// The list order is the ticket, the caller's middle fields, RFU1 at field 8 and RFU2 at field 9.
// Field 9 is the last field RequestFields expects for 61 and 62.
std::vector<Field> pagoPaFields(std::vector<Field> middle) {
    std::vector<Field> f{kTicket};
    f.insert(f.end(), middle.begin(), middle.end());
    f.push_back(logged(8, "RFU1", kLong));
    f.push_back(logged(9, "RFU2", kLong));
    return f;
}
// The empty name passed to eur is discarded: handOffText is replaced with kDallaLibreria right
// after.
Plan pagoPaFromLibrary(const char* tag, const char* code, std::vector<Field> fields) {
    Plan s = eur(tag, code, std::move(fields), "");
    s.handOffText = kDallaLibreria;
    s.handOff = kTwo;
    return s;
}

}  // namespace

// The function-local static Plan is built once, on the first call; C++ makes that first
// initialisation happen only once even across threads. Every later call runs the same plan.
#define SUBMIT_HANDLER(name, ...)                              \
    int SckSvr::name(PACC::Socket::TCP* sock, char* request) { \
        static const Plan plan = __VA_ARGS__;                  \
        return Submit::run(kDesk, plan, sock, request);        \
    }

// Top-up and PIN sale.
SUBMIT_HANDLER(lib_RichiestaPIN,
               pinRequest("[lib_RichiestaPIN]", RICH_PIN,
                          {logged(2, "cassa", 4), logged(5, "numScontrino", 12), kTicket,
                           logged(7, "importo", 9), logged(8, "codRicarica", 5)},
                          true, AnswerTicket::Current, false))
SUBMIT_HANDLER(lib_EnquiryPIN, pinRequest("[lib_EnquiryPIN]", ENQUIRY_PIN,
                                          {kTicket, logged(7, "importo", 10),
                                           logged(8, "codRicarica", 14), logged(9, "idPIN", 20)},
                                          false, AnswerTicket::Empty, true))
SUBMIT_HANDLER(lib_Conferma,
               confirmation("[lib_Conferma]", CONFERMA, "Conferma: msg: ", AnswerLine::None))
SUBMIT_HANDLER(lib_Annullo,
               confirmation("[lib_Annullo]", ANNULLO, "Annullo: msg: ", AnswerLine::SMsgOut))

// Advanced PIN request: answered with the hybrid payment's code; the worker runs nothing.
int SckSvr::lib_RichiestaPinAdv(PACC::Socket::TCP* sock, char* request) {
    // Built once from bare, then marked with refusalInfo. Its answer line matches the entry line,
    // kTwoLf.
    static const Plan plan = [] {
        Plan s = bare("[lib_RichiestaPinAdv]", PAYMENT_HYBRID, Shape::Eur, kTwoLf);
        s.answer = kTwoLf;
        s.refusalInfo = true;
        return s;
    }();
    return Submit::run(kDesk, plan, sock, request);
}

// Gift cards.
SUBMIT_HANDLER(lib_GiftCardActivation,
               giftCard("[lib_GiftCardActivation]", ACT_GC, "GiftCardActivation"))
SUBMIT_HANDLER(lib_GiftCardLoading, giftCard("[lib_GiftCardLoading]", LOAD_GC, "GiftCardLoading"))
SUBMIT_HANDLER(lib_GiftCardPayment, giftCard("[lib_GiftCardPayment]", PAY_GC, "GiftCardPayment"))
SUBMIT_HANDLER(lib_GiftCardBalance, giftCard("[lib_GiftCardBalance]", BAL_GC, "GiftCardPayment"))
int SckSvr::lib_GiftCardCancellation(PACC::Socket::TCP* sock, char* request) {
    // Appends TXREF as field 9 after the gift-card fields, the last field RequestFields expects
    // for 34. The hand-off name given is "GiftCardPayment".
    static const Plan plan = [] {
        Plan s = giftCard("[lib_GiftCardCancellation]", CANC_GC, "GiftCardPayment");
        s.fields.push_back(logged(9, "TXREF", 30));
        return s;
    }();
    return Submit::run(kDesk, plan, sock, request);
}
SUBMIT_HANDLER(lib_AttivazioneExtGC, eur("[lib_AttivazioneExtGC]", ATTIVAZIONE_EXTGC,
                                         {kTicket, logged(3, "TipoOperazione", kLong),
                                          logged(6, "IDPIN", kLong), logged(7, "codProd", kLong),
                                          logged(8, "amount", 8), logged(5, "flagModeCheck", 9)},
                                         "lib_AttivazioneExtGC"))
SUBMIT_HANDLER(lib_DisattivazioneExtGC,
               eur("[lib_DisattivazioneExtGC]", DISATTIVAZIONE_EXTGC,
                   {kTicket, logged(3, "TipoOperazione", kLong), logged(6, "IDPIN", kLong),
                    logged(7, "codProd", kLong), logged(8, "amount", 49)},
                   "lib_DisattivazioneExtGC"))

// Second-generation gift cards (77 to 82): the request's own code, the fixed ticket "0000".
int SckSvr::lib_RichiestaGenerica(const char* operationCode, PACC::Socket::TCP* sock,
                                  char* request) {
    // The static plan has no code and serves every code from 77 to 82. The code reaches
    // Submit::run from the caller on each call instead.
    static const Plan plan = bare("[lib_RichiestaGenerica]", nullptr, Shape::FixedTicket, kTwo);
    return Submit::run(kDesk, plan, sock, request, operationCode);
}

// Meal vouchers.
SUBMIT_HANDLER(lib_CheckAvailability,
               eur("[lib_CheckAvailability]", CHK_AVAIL,
                   {kTicket, logged(5, "RUPP", 16), logged(6, "CouponCode", 34),
                    logged(7, "Progressive", 14)},
                   "CheckAvailabilityBP"))
SUBMIT_HANDLER(lib_CommitTransactionBP, eur("[lib_CommitTransactionBP]", COMM_TRN,
                                            voucherTransaction(), "CommitTransactionBP"))
SUBMIT_HANDLER(lib_ReverseTransactionBP, eur("[lib_ReverseTransactionBP]", REV_TRN,
                                             voucherTransaction(), "ReverseTransactionBP"))
SUBMIT_HANDLER(lib_RiallineamentoBP,
               eur("[lib_RiallineamentoBP]", RIAL_BP, {logged(5, "RUPP", 16)}, "RiallineamentoBP"))
SUBMIT_HANDLER(lib_OpenTicketBC,
               eur("[lib_OpenTicketBC]", OPEN_TICK, voucherTicket(), "lib_OpenTicketBC"))
SUBMIT_HANDLER(lib_CloseTicketBC,
               eur("[lib_CloseTicketBC]", CLOSE_TICK, voucherTicket(), "lib_CloseTicketBC"))
SUBMIT_HANDLER(lib_RialineamentoBC,
               eur("[lib_RialineamentoBC]", RIAL_BC, voucherTicket(), "lib_RialineamentoBC"))
SUBMIT_HANDLER(lib_ValidationBC,
               eur("[lib_ValidationBC]", VALID_BC,
                   voucherTicketAnd(logged(8, "CodiceBuono", kLong)), "lib_ValidationBC"))
SUBMIT_HANDLER(lib_VoidBC, eur("[lib_VoidBC]", VOID_BC, voucherTicketAnd(logged(2, "NUM_OPE", 49)),
                               "lib_VoidBC"))
SUBMIT_HANDLER(lib_DematerializzazioneBP,
               doubleTagged("[lib_DematerializzazioneBP]", DEMATERIAL_BP, dematerialised(),
                            "lib_DematerializzazioneBP", AnswerLine::InvioBoth, kTwo))
SUBMIT_HANDLER(lib_ReversalDematerializzazioneBP,
               eur("[lib_ReversalDematerializzazioneBP]", DEREVERSAL_BP, dematerialised(),
                   "lib_ReversalDematerializzazioneBP"))
SUBMIT_HANDLER(lib_RIA_DematerializzazioneBP,
               eur("[lib_RIA_DematerializzazioneBP]", DE_RIA_DBP, {logged(5, "RUPP", 16)},
                   "lib_RIA_DematerializzazioneBP"))
SUBMIT_HANDLER(lib_CommitDematerializzazioneBP,
               eur("[lib_CommitDematerializzazioneBP]", DECOMMIT_BP, dematerialised(),
                   "lib_CommitDematerializzazioneBP"))

// Closing and totals of electronic vouchers (CHI, TOT) and the coeliac-diet reversal (SCE):
// the code the dispatch passes goes into the answer.
int SckSvr::lib_ChiusuraBPE(PACC::Socket::TCP* sock, char* request, const char* operationCode) {
    // Shared by CHI and TOT: the plan's code is null, and the operationCode passed on each call
    // goes into the answer.
    static const Plan plan = eur("[lib_ChiusuraBPE]", nullptr, {kTicket}, "CHIUSURA_BPE");
    return Submit::run(kDesk, plan, sock, request, operationCode);
}
// Field 6 is read unlogged and kept up to 511 characters; it is the last field RequestFields
// expects for SCE.
int SckSvr::lib_StornoCeliachia(PACC::Socket::TCP* sock, char* request, const char* operationCode) {
    static const Plan plan =
        eur("[lib_StornoCeliachia]", nullptr, {kTicket, logged(5, "TransiD", 49), unlogged(6, 511)},
            "STORNO_CELIACHIA");
    return Submit::run(kDesk, plan, sock, request, operationCode);
}

// Bills and postal bills.
SUBMIT_HANDLER(lib_RequestBillPayment,
               eur("[lib_RequestBillPayment]", BILL_REQ, {kTicket, logged(5, "CouponCode", kLong)},
                   "CheckAvailabilityBP"))
// 45 and 70 alike: the answer carries 70; the worker tells them apart by field 3.
SUBMIT_HANDLER(lib_ConfirmBillPayment,
               eur("[lib_ConfirmBillPayment]", CONF_BOLL_UTENZA,
                   {logged(4, "TransactionCode", kLong), logged(5, "Commission Value", kLong)},
                   "lib_ConfirmBillPayment"))
SUBMIT_HANDLER(lib_RePrintBillPayment,
               eur("[lib_RePrintBillPayment]", BILL_REQ,
                   {logged(4, "BILL NUMBER", kLong), logged(5, "TRANSACTION CODE", 19)},
                   "CheckAvailabilityBP"))
SUBMIT_HANDLER(lib_VerifyPosteBolletino, eur("[lib_VerifyPosteBolletino]", VER_POSTE,
                                             posteVerification(), "VerifyPosteBolletino"))
SUBMIT_HANDLER(lib_ConfirmPosteBolletino,
               doubleTagged("[lib_ConfirmPosteBolletino]", CON_POSTE,
                            {logged(4, "TransactionCode", kLong)}, "ConfirmPosteBolletino",
                            AnswerLine::Invio, kFour))
SUBMIT_HANDLER(lib_VerifyBillPayment, eur("[lib_VerifyBillPayment]", VER_BOLL_UTENZA,
                                          posteVerification(), "lib_VerifyBillPayment"))
SUBMIT_HANDLER(lib_AnnulloBillPayment,
               eur("[lib_AnnulloBillPayment]", ANN_BOLL_UTENZA,
                   {logged(4, "TransactionCode", kLong)}, "lib_AnnulloBillPayment"))
int SckSvr::lib_VerificaPagamentoBollettino(PACC::Socket::TCP* sock, char* request) {
    static const Plan plan = [] {
        // The three fields (4 to 6) are unlogged. The field lines use kFour and are written as one
        // line (fieldsOneLine). The answer and hand-off lines use kTwo, and the hand-off text
        // replaces the empty name given here.
        Plan s = eur("[lib_VerificaPagamentoBollettino]", VER_PAG_BOLL,
                     {unlogged(4, kLong), unlogged(5, kLong), unlogged(6, kLong)}, "");
        s.fieldsOneLine = true;
        s.entry = kFour;
        s.fieldLines = kFour;
        s.answer = kTwo;
        s.handOffText = kPerUnConfirmPoste;
        s.handOff = kTwo;
        return s;
    }();
    return Submit::run(kDesk, plan, sock, request);
}

// PagoPA notices and the hybrid payment.
SUBMIT_HANDLER(lib_PagamentoPA,
               eur("[lib_PagamentoPA]", PAGAMENTO_PA,
                   {kTicket, logged(5, "InputType", kLong), logged(6, "XcodeValue", kLong),
                    logged(7, "CodiceAvviso", kLong), logged(8, "CodiceEnte", kLong),
                    logged(9, "targa", kLong), Field{10, "Amount", 9, false, true},
                    logged(11, "RFU1", kLong), logged(12, "RFU2", kLong)},
                   "lib_DematerializzazioneBP"))
SUBMIT_HANDLER(lib_ConfirmPagamentoPA,
               pagoPaFromLibrary("[lib_ConfirmPagamentoPA]", CONFIRMATION_PA,
                                 pagoPaFields({logged(5, "IdTransaction", kLong),
                                               logged(6, "PaymentSource", kLong),
                                               logged(7, "PaymentReceipt", kLong)})))
SUBMIT_HANDLER(lib_VerificaStatoPA,
               pagoPaFromLibrary("[lib_VerificaStatoPA]", VERIFICA_STATO_PA,
                                 pagoPaFields({logged(5, "IdTransaction", kLong)})))
// 63 and 76 alike: the answer carries 63; the worker tells them apart by field 3.
SUBMIT_HANDLER(lib_PagamentoPOSPA,
               bare("[lib_PagamentoPOSPA]", PAGAMENTO_POSPA, Shape::Eur, kTwoLf))
SUBMIT_HANDLER(lib_PaymentHybrid, bare("[lib_PaymentHybrid]", PAYMENT_HYBRID, Shape::Eur, kTwoLf))

#undef SUBMIT_HANDLER
