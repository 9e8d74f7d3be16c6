// The message layer of vantor's PIN pad driver, one per transaction: the frames vantor sends
// (payment start, amount answer, PagoPA payment, last-outcome request), the answer to await
// after each, the structure check of a received frame, the Ingenico answers taken apart into an
// outcome and the caller's text, the receipt conversion, the terminal-id and amount files and
// the notification record of an approved card payment.
#pragma once

#include <cstddef>
#include <string>

namespace Pos {

class PosMessageManager {
  public:
    // One awaited message: its byte count and seconds, whether it is an acknowledgement, and
    // the text received. Empty when both numbers are 0.
    struct MsgInData {
        int bytesAttesi = 0;
        int timeoutSec = 0;
        bool isAck = false;
        std::string data;

        MsgInData() = default;
        MsgInData(int bytes, int seconds, bool ack)
            : bytesAttesi(bytes), timeoutSec(seconds), isAck(ack) {}
        bool empty() const { return bytesAttesi == 0 && timeoutSec == 0; }
    };

    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static const std::string ACK;    // 06 03 7A
    static const std::string NACK;   // 15 03 69
    static const MsgInData ACK_MSG;  // 3 bytes within 3 seconds
    static constexpr char IMPORTOLOGFILE[] = "_importo.txt";
    static constexpr char TERMIDLOGFILE[] = "_termid.txt";
    // Longest additional data the PagoPA frame carries (its length field has 4 digits).
    static constexpr std::size_t MAX_DATI_AGGIUNTIVI = 9999;

    PosMessageManager(long amount, const std::string& additionalData, bool notify);

    // Builds the frame of type (PAGAMENTO, IMPORTO or PAGAMENTO_POSPA) for terminalId into the
    // frame for the terminal and fills next with the answer to await; false for another type
    // or PagoPA data longer than MAX_DATI_AGGIUNTIVI, with nothing built.
    bool creaMsgOperazioniINGENICO(int type, const std::string& terminalId, long identifier,
                                   MsgInData& next);
    // The structure and LRC check of every received byte of frame (a NUL is a byte like any
    // other); a wrong LRC passes in a frame longer than 13 bytes.
    static bool verificaStrutturaMsg(const std::string& frame, int type);
    // Takes apart an answer that passed the check: outcome, next awaited answer, the caller's
    // text, the frame for the terminal and the notification record as the answer requires.
    bool scomponiMsgInIngenico(int type, const std::string& frame, std::string& outcome,
                               MsgInData& next);

    // Each hands its text out once.
    std::string getFinalResponse();
    std::string getPosResponse();
    std::string getSsaResponse();
    bool shouldRespondToPos() const { return !posResponse.empty(); }
    bool shouldRespondToSsa() const { return !ssaResponse.empty(); }

    // Appends the receipt text of the terminal's receipt bytes to text; true.
    static bool EstraiScontrino(const std::string& raw, std::string& text);
    // Replaces the content of the working directory's file with text (created 0666).
    static void SalvaTermidImporto(const std::string& fileName, const std::string& text);
    // 0x7F exclusive-or every byte up to and including the first ETX.
    static char CalcolaLRC(const std::string& bytes);
    // Appends the 25-byte last-outcome request to buffer (capacity bytes, handed over empty);
    // its length, 0 when it does not fit.
    static int BuildMessagePosGetLastEsito(char* buffer, std::size_t capacity);

    // The notification record of an approved payment with its converted receipt (date, time and
    // authorisation code from the whole answer), or without receipt (the current date and time).
    bool BuildiBrevicartMsg(long amount, const std::string& code, const std::string& card,
                            char cardKind, const std::string& terminalId, const std::string& answer,
                            std::string& record, const std::string& receipt);
    bool BuildiBrevicartMsgWithOutScontrino(long amount, const std::string& code,
                                            const std::string& card, char cardKind,
                                            const std::string& terminalId, std::string& record);

  private:
    bool parsePayment(const std::string& frame, std::string& outcome, MsgInData& next);
    bool parsePaymentResult(const std::string& frame, std::string& outcome);
    bool parsePagoPa(const std::string& frame, std::string& outcome);

    long importo;
    std::string finalResponse;
    std::string posResponse;
    std::string ssaResponse;
    bool notifica;
    long transId = 0;
    std::string datiAggiuntivi;
};

}  // namespace Pos
