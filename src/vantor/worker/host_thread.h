// vantor's worker thread: waits for each request the listener hands over and runs the
// operation its code names, one at a time, leaving the outcome in the shared state.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/SmartPtr.h"
#include "crypto/KeySizes.h"
#include "front/OperationTable.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketTCP.h"
#include "pacc/ThreadingThread.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/setup/DatiOperazione.h"

namespace Front {
class TakenRequest;
}

class HostThread : public PACC::Threading::Thread {
  public:
    // Sizes of the exchange buffers.
    static constexpr std::size_t kHostAnswerSize = 50000;
    static constexpr std::size_t kFrameSize = 5000;        // request frame of a top-up
    static constexpr std::size_t kReceiveSize = 5000;      // its answer as received
    static constexpr std::size_t kDynamicFailSize = 2000;  // failure answer of the _dynamic calls
    static constexpr unsigned kChunkBytes = 512;           // most bytes of one receive
    static constexpr int kMaxReceives = 25;                // receives of one answer (inviaRicevi)
    static constexpr std::size_t kExtAnswerSize = 15000;   // answer of an external gift card
    static constexpr std::size_t kExtFrameSize = 15000;    // its request frame and receive buffer

    // Key set of one exchange: identifiers, cipher and keys.
    struct KeySet {
        std::string merchant;
        std::string rupp;
        bool tdes;
        const unsigned char* key1;
        const unsigned char* key2;
        const char* desKey;
    };

    // How a request step checks its answer, and the texts of its log lines.
    struct Verifica {
        const char* functionTag;              // the request function's tag
        const char* logPrefix = "";           // before the texts of the failed checks
        const char* crcText = "Errore crc:";  // the check-value line, before the digits
        bool clearAnswer = false;             // the fields come in clear: checked, kept as received
        bool wholeBody = false;  // field 3 deciphered whole and kept whole (postal bills)
        // The lines of the failed checks: the exchange's own, or the PagoPA request's.
        enum class Wording { Exchange, PagoPa } wording = Wording::Exchange;
    };

    // Builds the thread part only; run() starts it.
    HostThread();
    // Waits until the thread body has ended: for a started worker, the life of the process.
    ~HostThread() override;

    // A branch of the dispatch: runs one operation on the request text.
    using Branch = void (HostThread::*)(const char* request);
    struct BranchRow {
        const char* code;  // two characters, or the three of CHI, TOT and SCE
        Branch run;        // null: the operation has no branch yet and nothing runs
        Front::CodeMatch match = Front::CodeMatch::Prefix;  // a request's code begins with it
    };
    // The entry whose code matches the first two characters of code (three for CHI, TOT
    // and SCE); null when there is none.
    static const BranchRow* findBranch(const char* code);

    // Thread start: prepares the MU and gift working keys (triple or single DES as the
    // utility INI selects), clears hostAnswer. Never raises.
    void preparaChiavi();

    // Branches of top-ups and PIN sales (codes 00, 01, 02, 03).
    void ramoRichiestaPin(const char* request);
    void ramoEnquiryPin(const char* request);
    void ramoConferma(const char* request);
    void ramoAnnullo(const char* request);

    // Branches of gift cards: first generation (codes 30 to 34, the code read from request
    // field 3), external (64, 65) and second generation (77 to 82, through Giftcard::Manager).
    void ramoGiftCard(const char* request);
    void ramoGiftCardEsterna(const char* request);
    void ramoGiftCardV2(const char* request);

    // Branch of meal vouchers: paper (40 to 43), electronic (49 to 57), their closing and
    // totals (CHI, TOT) and the coeliac-voucher reversal (SCE), one exchange each with the VAS
    // host under the gift key set.
    void ramoBuonoPasto(const char* request);

    // Branch of PagoPA notices (60 to 63): the code of field 3 picks the operation.
    void ramoPagoPa(const char* request);
    // Branch of hybrid payments (76): "INIT", the card leg and "PATCH" through a
    // Hybrid::PaymentManager; state 103 with "000" until the hybrid outcome (107, or 104 with the
    // card leg's error code, else "010"; a charged card whose "PATCH" exchange failed reads
    // "020" and the text that it was charged and not confirmed).
    void ramoPagamentoIbrido(const char* request);
    // Branch of an operation the listener accepts and the worker does not run (99): it ends at
    // once with the record cleared, 104 and "021", so the cash register never reads the
    // previous operation's outcome as its own.
    void ramoNonDisponibile(const char* request);

    // The request texts of a PagoPA exchange: texts 3 to 7, the amount, texts 9 to 13.
    struct PagoPaTexts {
        std::vector<std::string> text3to7 = std::vector<std::string>(5);
        long amount = 0;
        std::vector<std::string> text9to13 = std::vector<std::string>(5);
    };
    // Operations 60, 61 and 62 on the VAS host with the gift key set, and 63 on the PIN pad;
    // each runs to its end and leaves its outcome, the final state last.
    void host_verifyPagamentoPa(const char* request, DatiOperazione* record,
                                pthread_mutex_t* recordMutex);
    void host_confirmPagamentoPa(const char* request, DatiOperazione* record,
                                 pthread_mutex_t* recordMutex);
    void host_verificaStatoPa(const char* request, DatiOperazione* record,
                              pthread_mutex_t* recordMutex);
    void host_pagamentoPosPa(const char* request, DatiOperazione* record,
                             pthread_mutex_t* recordMutex);
    // Request step of 60, 61 and 62: state 103, the body of the kind ("INIT", "PATCH",
    // "STATE") framed under the gift key set, the exchange (the answer received to its announced
    // length, its field 3 deciphered whole). 1 with the rebuilt answer in answer, 0 with a
    // failure answer there (error code set).
    int opRichiestaPA(const char* code, const PagoPaTexts& texts, char* answer,
                      std::size_t answerSize);
    // The sixteen-field body framed and appended to output (outputSize bytes); 0 when it cannot
    // be enciphered or does not fit.
    int BuildMsgRequestPagoPa(long amount, const std::string& rupp, const std::string& list,
                              const char* kind, const PagoPaTexts& texts, char* output,
                              std::size_t outputSize);
    // MsgEsito := text for the codes 60 to 63 (under DatiOper_mutex). Always 1.
    int ElabDatiRispPA(const char* code, const char* text, DatiOperazione* record);

    // Connection step. 1 connected; 0 with the error code "002" and a failure answer.
    int ConnettiHost(int swap, long timeoutMs, const char* code);
    int ConnettiHost_dynamic(int swap, long timeoutMs, const char* code,
                             my_unique_ptr_array<char>* answer);
    int ConnettiHostBP(int unused, long timeoutMs, const char* code);
    int ConnettiHostBP_dynamic(int unused, long timeoutMs, const char* code,
                               my_unique_ptr_array<char>* answer);
    int ConnettiHostBillPayment(int unused, long timeoutMs, const char* code);
    // Releases the connection and its address when owned.
    void deleteClientSocket();

    // Sends *messageLength characters of message (unless noSend) and receives the answer
    // (unless noReceive) into answer until the length its header announces is in, never
    // more than answerCapacity - 1 characters (terminated). *answerLength: characters
    // received. 0 on a socket error or a receive time-out. An answer announcing more than
    // fits ends the receive early, as received; the checks then refuse it.
    int inviaRicevi(char* message, unsigned* messageLength, char* answer, unsigned* answerLength,
                    int noReceive, int noSend, int waitSeconds, const char* merchant,
                    unsigned answerCapacity = kReceiveSize);
    // The same into an array sized from the header (announced total + 1); *announcedLength:
    // the announced total.
    int inviaRicevi_dynamic(char* message, unsigned messageLength,
                            my_unique_ptr_array<char>* answer, unsigned* announcedLength,
                            int noReceive, int noSend, int waitSeconds, const char* merchant);

    // Failure answer: MERCHANT_SERVER;XXXX;RUPP;;ECKO;<message>;;; into out (outSize bytes).
    int compilaMsgErrore(const char* message, char* out, std::size_t outSize = kHostAnswerSize);
    // Appends at most *room characters of part to text; lowers *room by part's length.
    static void AddData(char* text, const char* part, int* room);

    // Key sets of the MU exchanges (top-ups) and of the gift exchanges.
    KeySet keySetMu() const;
    KeySet keySetGift() const;

    // Frames body for the key set into frame (frameSize bytes): 1, or 0 when the body cannot
    // be enciphered or the frame does not fit.
    int componiFrame(const char* body, const KeySet& keys, char* frame, std::size_t frameSize);

    // Checks a received answer and leaves the rebuilt answer (1) or a failure answer with the
    // error code "003" or "004" (0) in answer (answerSize bytes). A clear answer (the voucher
    // closing, totals and coeliac reversal) carries its fields in plain text: it is checked the
    // same way and left as received, not deciphered. Otherwise field 3 is deciphered: at most
    // 2499 characters of it, or the whole of it under wholeBody; a rebuilt answer that does not
    // fit answer is refused like an answer that does not decipher.
    int controllaRisposta(int receiveResult, char* received, unsigned receivedLength,
                          const char* sentFrame, const KeySet& keys, char* answer,
                          std::size_t answerSize, const Verifica& verifica);

    // Request step of codes 00 to 03 (MU key set) and 30 to 34 (gift key set, body by the gift
    // provider): 1 with the rebuilt answer in answer, 0 with a failure answer (error code set).
    int opRichiesta(char* code, DatiOperazione* record, char* answer, int answerSize);
    // MU request frame of the record and code into frame (kFrameSize bytes).
    int compilaMsg(char* code, DatiOperazione* record, char* frame);
    // Answer parsers of a PIN sale (plain and TSP form).
    int ElabDatiRisp(char* answer, DatiOperazione* record);
    int ElabDatiRispTSP(char* answer, DatiOperazione* record);

    // Gift request frame of the record and code (30 to 34) into frame (kFrameSize bytes): body
    // field 4 "978" (EURONET) or the version and the provider name (STORE2GIFT and
    // PELVORIA_GIFT). 1, or 0 when the body cannot be enciphered.
    int compilaMsgGiftCard(char* code, DatiOperazione* record, char* frame);
    int compilaMsgStores2Gift(char* code, DatiOperazione* record, char* frame,
                              const char* provider);
    // Copies a gift answer into the record (under DatiOper_mutex): field 3 into terminale,
    // field 6 into riga2 for code "32", field 7 into MsgEsito. Always 1.
    int ElabDatiRispGiftCard(char* code, char* answer, DatiOperazione* record);

    // Request step of codes 64 and 65 (MU key set): 1 with the rebuilt answer in answer
    // (answerSize bytes), 0 with a failure answer there (error code set). Sets state 103.
    int opAttivazioneExtGC(const char* code, char* amountText, const char* mode, char* tagHead,
                           char* cardText, char* answer, int answerSize);
    // External request frames (65 and 64), appended to frame (kExtFrameSize bytes). 1, or 0
    // when the body cannot be enciphered or the frame does not fit.
    int BuildMsgRicarica(const char* field2, const char* kind, char* cardText, long field5,
                         char* tag, long amount, char* frame);
    int BuildMsgRicaricaExternalGift(const char* field2, const char* kind, char* cardText,
                                     long field5, char* tag, long amount, const char* mode,
                                     char* frame);
    // MsgEsito = answer fields 5, 6 and 7 joined by '$', for the codes "64" and "65" only.
    // Always 1.
    int ElabDatiRispEXTGC(const char* code, char* answer, DatiOperazione* record);

    // Request step of a meal-voucher code: state 103, the message of the record's fields under
    // DatiOper_mutex, the exchange. 1 with the answer in answer (the rebuilt answer, or for CHI,
    // TOT and SCE the frame as received), 0 with a failure answer there (error code set).
    int opRichiestaBP(const char* code, char* answer, std::size_t answerSize);
    // Paper-voucher and closing message: first;kind;second;third;fourth;fifth;date-time; (the
    // fifth only for the kinds BPC, COM and REV), framed under the gift key set and appended to
    // output (outputSize bytes). 1, or 0 when it cannot be enciphered or does not fit.
    int BuildMsgBuonoPasto(const char* second, const char* kind, const char* third,
                           const char* fourth, const char* fifth, const char* first, char* output,
                           std::size_t outputSize);
    // Electronic-voucher message: rupp;kind;progressive;list;receipt;device;date-time;last;,
    // framed and appended as above.
    int BuildMsgBuonoChiaro(long long progressive, const char* kind, const char* list,
                            const char* last, const char* rupp, const char* receiptCode,
                            const char* device, char* output, std::size_t outputSize);
    // Copies the fields of a voucher answer into the record under DatiOper_mutex. Always 1.
    int ElabDatiRispBuonoPasto(const char* code, const char* answer, DatiOperazione* record);
    // Replaces every occurrence of from in text (textSize bytes) by to, left to right, the
    // replacements not scanned again. 0, text unchanged, when text is longer than 1999
    // characters, from is empty or the result would not fit.
    static int PelReplace(char* text, std::size_t textSize, const char* from, const char* to);

    // Sizes of the bill messages: plain message, cipher text and frame of a bill payment or a
    // postal bill; plain message of a utility bill and the frame it hands to the exchange.
    static constexpr std::size_t kBillMessageSize = 1024;
    static constexpr std::size_t kUtilityPlainSize = 8000;
    static constexpr std::size_t kUtilityFrameSize = 5000;

    // Bill payments (44 request, 45 confirmation, 46 reprint) on the VAS backup address under
    // the MU key set, and postal bills (47 verification, 48 confirmation, 75 payment state) on
    // the VAS host, primary then backup, under the gift key set.
    void ramoBillPayment(const char* request);
    void ramoPosteBolletino(const char* request);
    // Request step of 44 to 46: state 103, the message of the record's bill code and commission
    // under DatiOper_mutex, the exchange. 1 with the rebuilt answer in answer, 0 with a failure
    // answer there (error code set).
    int opRichiestaBillPayment(const char* code, const char* billCode, const char* commission,
                               char* answer, std::size_t answerSize);
    // rupp;kind;number;billCode;;commission;date-time; framed under the MU key set and appended
    // to output (outputSize bytes). 1, or 0 when the message or its frame does not fit or it
    // cannot be enciphered.
    int BuildMsgBillPayment(int number, const char* kind, const char* billCode, const char* rupp,
                            const char* commission, char* output, std::size_t outputSize);
    // Copies the fields of a bill-payment answer into the record under DatiOper_mutex. Always 1.
    int ElabDatiRispBillPayment(const char* code, const char* answer, DatiOperazione* record);
    // Request step of 47, 48 and 75: state 103, the message under DatiOper_mutex, the exchange
    // with an answer of any length. 1 with the rebuilt answer in the holder, 0 with a failure
    // answer there (error code set).
    int opRichiestaPosteBolletino(const char* code, const char* idUtenza, const char* billNumber,
                                  const char* amount, const char* reference, const char* extra1,
                                  const char* extra2, my_unique_ptr_array<char>* answer);
    // rupp;kind;third;0978|BOLLETTINI;amount;;date-time;billNumber; (and extra1;extra2; for
    // "VSB") framed under the gift key set and appended to output (outputSize bytes). 1, or 0
    // when the message or its frame does not fit or it cannot be enciphered.
    int BuildMsgBolletinoPoste(const char* kind, const char* idUtenza, const char* amount,
                               const char* billNumber, const char* rupp, const char* reference,
                               const char* extra1, const char* extra2, char* output,
                               std::size_t outputSize);
    // Copies the fields of a postal answer (any length) into the record under DatiOper_mutex.
    // Always 1.
    int ElabDatiRispBolletinoPoste(const char* code, const char* answer, DatiOperazione* record);

    // Utility bills (69 verification, 70 confirmation, 71 cancellation) on the VAS host, primary
    // then backup, under the gift key set, with the bill receipt.
    void ramoBolleteUtenza(const char* request);
    // The request record of a utility bill.
    struct t_CardActivation {
        char kind[10];      // "VBU", "VBC" or "VBA"
        char service[50];   // always "0978|SSB"
        char extra[50];     // left empty
        long long amount;   // sent in decimal; 0 leaves the field empty
        char data[200];     // account code, or reference and commission
        char trailing[50];  // the bill number, as long as the record keeps it
    };
    // Request step of 69 to 71: state 103, the request record under DatiOper_mutex, the
    // exchange. 1 with the rebuilt answer in answer, 0 with a failure answer there.
    int opRichiestaBolleteUtenza(const char* code, const char* account, const char* billNumber,
                                 const char* amount, const char* reference, char* answer,
                                 std::size_t answerSize, int commission);
    // rupp;kind;data;service;amount;extra;date-time;trailing; framed under the gift key set and
    // appended to output (outputSize bytes). 1, or 0 when it cannot be enciphered or does not fit.
    int BuildMsgGiftCardEPIPOLI(const t_CardActivation& record, char* output,
                                std::size_t outputSize);
    // Copies the fields of a utility-bill answer into the record and the bill receipt under
    // DatiOper_mutex. Always 1.
    int ElabDatiRispBolleteUtenza(const char* code, const char* answer, DatiOperazione* record);

    // The answer of the running postal-bill operation (empty between operations).
    const char* getPosteAnswer() const { return posteAnswer.get(); }

    const char* getHostAnswer() const { return hostAnswer; }
    const char* getExtAnswer() const { return extAnswer; }

  protected:
    void main() override;  // never returns

    // One round of the loop: log the heap counter, wait for a request, take it and run its
    // branch. An exception once a request is taken is logged and ends the operation at 104
    // with the error code "010" (a branch that already ended its operation keeps its state);
    // one before the take leaves a pending request for the next round.
    void serveOne();
    // The end of a round that raised; taken is null when it raised before taking a request.
    void endFailedRound(const Front::TakenRequest* taken);
    // Pause after a round that raised before taking a request.
    static constexpr double kFailedRoundPauseS = 0.05;

    // The parts of one branch that runs its own host exchange; operazioneHost supplies the
    // rest of the common frame (clearing, state 102, failure on an exception, close).
    struct FasiOperazione {
        // Copies the request fields into the cleared DatiOper (called under DatiOper_mutex).
        void (HostThread::*copiaCampi)(const char* request, const char* code);
        // Connection step: 1 connected, 0 with the error code and a failure answer left.
        int (HostThread::*connessione)(const char* code);
        // Request step (after a successful connection only; it sets state 103).
        int (HostThread::*richiesta)(const char* code);
        // Outcome: error code and record fields, then the final state.
        void (HostThread::*esito)(const char* code);
        // printf text of the close failure line, with the error code and its message.
        const char* closeLine;
    };
    // Common frame of a branch with its own host exchange. A request that richiestaRifiutata
    // refuses ends before the connection. An exception inside it ends the operation at 104 with
    // "010" and "ERRORE GENERICO INTERNO"; the connection is always closed and released.
    void operazioneHost(const char* request, const char* code, const FasiOperazione& fasi);
    // The check of the request (RequestCheck) before anything is sent: false when it may run;
    // true after a refusal, which ends the operation at 104 with "010" and MsgErr
    // "DATI RICHIESTA NON VALIDI" (PagoPA 60 to 63: MsgEsito the KO record of that text).
    bool richiestaRifiutata(const char* request, const char* code);

  private:
    enum Destinazione { MU_PRIMARY, MU_BACKUP, VAS_PRIMARY, VAS_BACKUP, NEW_PROTOCOL, NONE };

    // Request fields of an external gift card that stay in the branch (request fields 5 to 8).
    struct ExtGiftFields {
        char mode[5];       // field 5: at most 4 characters (code 64 only)
        char tagHead[150];  // field 6: at most 149
        char card[128];     // field 7: used up to 127 characters
        char amount[10];    // field 8: at most 9
    };

    void ramoRicariche(const char* request, const char* code);
    static bool isGiftCardCode(const char* code);
    void copiaCampiGiftCard(const char* request, const char* code);
    void esitoGiftCard(const char* code);
    int compilaMsgGift(const char* code, DatiOperazione* record, char* frame, const char* field4,
                       const char* tag);
    int compilaMsgPerProvider(char* code, DatiOperazione* record, char* frame);
    void copiaCampiExtGC(const char* request, const char* code);
    int connettiNuovoProtocollo(const char* code);
    int richiestaExtGC(const char* code);
    void esitoExtGC(const char* code);
    int buildExternal(const char* field2, const char* kind, const char* cardText, long field5,
                      const char* tag, long amount, const char* mode, char* frame);
    // Request fields of a meal voucher that stay in the branch.
    struct VoucherFields {
        char sceText[150];  // field 5 of SCE: at most 149 characters
        bool listTooLong;   // the list with its tags exceeds the record's list field
    };

    void copiaCampiBuonoPasto(const char* request, const char* code);
    int connettiBuonoPasto(const char* code);
    int richiestaBuonoPasto(const char* code);
    void esitoBuonoPasto(const char* code);
    int messaggioBuonoPasto(const char* code, char* frame, std::size_t frameSize);
    void erroreBuonoPasto(const char* code, const char* outcome);
    // The exchange of a request step: a frame that was not built leaves the failure answer
    // "ERRORE DATI TCP" with "003" and sends nothing; else the frame is sent, the answer received
    // into receiveSize bytes and checked (clearAnswer: as controllaRisposta). 1 with the answer
    // in answer (answerSize bytes), 0 with a failure answer there (error code set).
    int scambiaFrame(int built, char* frame, const KeySet& keys, std::size_t receiveSize,
                     char* answer, std::size_t answerSize, const Verifica& verifica);
    // Frames body under keys and appends the frame to frame (frameSize bytes): 1, or 0 when it
    // cannot be enciphered or does not fit (logged, with failureTag in front when given).
    int accodaFrame(const char* body, const KeySet& keys, char* frame, std::size_t frameSize,
                    const char* failureTag = nullptr);
    // Request fields of the bill operations that stay in the branch.
    struct BillFields {
        char reference[50];   // 48, 70, 71, 75: field 4, at most 49 characters
        char extra1[150];     // 75: field 5, at most 149
        char extra2[150];     // 75: field 6, at most 149
        char commission[10];  // 70, 71: field 5, at most 9
        bool codeTooLong;     // 44 to 46: the bill code with its tag exceeds CodiceTransazione
    };

    void copiaCampiBillPayment(const char* request, const char* code);
    int connettiBillPayment(const char* code);
    int richiestaBillPayment(const char* code);
    void esitoBillPayment(const char* code);
    void copiaCampiPoste(const char* request, const char* code);
    int connettiPoste(const char* code);
    int richiestaPoste(const char* code);
    void esitoPoste(const char* code);
    // The outcome shared by bill payments and postal bills, on the answer of the code.
    void esitoBolletta(const char* code, const char* answer);
    // The utility bill the last verification accepted: its reference (the record's riga2) and
    // its receipt with the commissions its confirmations appended. Only a confirmation of that
    // reference is served this receipt.
    struct VerifiedBill {
        bool known = false;
        std::string reference;
        std::string receipt;
    };
    void copiaCampiBolleteUtenza(const char* request, const char* code);
    // The bill receipt a confirmation leaves for the receipt query: the verified bill's, with the
    // commission appended, when it confirms that bill's reference; none otherwise.
    void ricevutaConferma();
    int connettiBolleteUtenza(const char* code);
    int richiestaBolleteUtenza(const char* code);
    void esitoBolleteUtenza(const char* code);
    void operazionePagoPa(const char* request, const char* code);
    void copiaCampiPagoPa(const char* request, const char* code);
    int connettiPagoPa(const char* code);
    int richiestaPagoPa(const char* code);
    void esitoPagoPa(const char* code);
    void copiaCampiRicariche(const char* request, const char* code);
    int connettiConBackup(const char* code);
    int richiestaComune(const char* code);
    void esitoRicariche(const char* code);
    void chiudiConnessione(const char* closeLine);
    void operazioneInterrotta(const char* what);

    int connetti(const char* tag, const Destinazione* targets, int count, long timeoutMs,
                 double receiveTimeOutS, int swap, my_unique_ptr_array<char>* dynamicAnswer,
                 bool muSwitchLines);
    static bool primaryAndBackup(const char* code, int swap, Destinazione* targets);
    bool creaSocket(const char* tag, my_unique_ptr_array<char>* dynamicAnswer);
    bool tentativo(const char* tag, Destinazione target, long timeoutMs, double receiveTimeOutS);
    void fallimentoConnessione(my_unique_ptr_array<char>* dynamicAnswer);
    void preparaChiave(const std::string& wrapped, const char* algo, unsigned char* key1,
                       unsigned char* key2, char* desKey);

    PACC::Socket::TCP* clientSocket;
    PACC::Socket::Address* hostAddress;
    int clientSocketOwned;
    int hostAddressOwned;
    unsigned char muKey1[KeySizes::kDesKeyBytes];
    unsigned char muKey2[KeySizes::kDesKeyBytes];
    unsigned char giftKey1[KeySizes::kDesKeyBytes];
    unsigned char giftKey2[KeySizes::kDesKeyBytes];
    char muDesKey[KeySizes::kDesKeyDigits + 1];
    char giftDesKey[KeySizes::kDesKeyDigits + 1];
    char hostAnswer[kHostAnswerSize];
    char extAnswer[kExtAnswerSize];
    ExtGiftFields extFields;
    VoucherFields voucherFields;
    BillFields billFields;
    VerifiedBill verifiedBill;
    my_unique_ptr_array<char> posteAnswer;
    PagoPaTexts pagoPaTexts;

    char mRequest[MSG_IN_SIZE];
};
