// The terminal driver's frame exchange: the check of a received frame, ACK and NAK to the
// terminal, and the acknowledged send (write, wait for ACK, up to three attempts).
#include <cstring>
#include <exception>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "terminal/TerminalFrame.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_VERIFICA[] = "[verificaMsg]";
constexpr char TAG_ACK[] = "[inviaACK_Gemalto_Telium]";
constexpr char TAG_NACK[] = "[inviaNACK_Gemalto_Telium]";
constexpr char TAG_SEND_RS232[] = "[inviaRiceviRS232_Gemalto_Telium_Internal]";
constexpr char TAG_SEND_ETHERNET[] = "[inviaRiceviETHERNET_Gemalto_Telium]";

// The number of attempts in acknowledgedSend. Only a missing or wrong acknowledgement uses one up;
// a throwing write ends the send at once.
constexpr int MAX_ATTEMPTS = 3;
constexpr std::size_t ANSWER_CLEARED = 8;  // each attempt clears this much of the answer
constexpr int CONTROL_LENGTH = static_cast<int>(TerminalFrame::CONTROL_LENGTH);

const char* controlText(const unsigned char* control) {
    return reinterpret_cast<const char*>(control);
}

// The configured exchange type is read on each call, so ACK, NAK and sends follow its current
// value.
bool onEthernet() {
    return TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET;
}

}  // namespace

// Answers 1 for a frame the driver may go on to parse and 0 otherwise; op is not consulted. A null
// frame, or a length of zero or less, is refused before any check.
int Port232::verificaMsg(const char* frame, int length, int /*op*/) {
    if (frame == nullptr || length <= 0) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame);
    const auto len = static_cast<std::size_t>(length);
    switch (TerminalFrame::check(bytes, len)) {
        case TerminalFrame::Check::Valid:
            Log::Pinpad::logInfo(
                "%s %s VerificaMsg: Verifica del messaggio completata correttamente", TAG_UNIT,
                TAG_VERIFICA);
            return 1;
        // An LRC mismatch is still accepted. The frame carried STX and ETX, so the outcome inside
        // it is parsed anyway, with a warning logged.
        case TerminalFrame::Check::WrongLrcLong:
            Log::Pinpad::logWarn("VerificaMsg: Verifica del messaggio non superata.");
            Log::Pinpad::logInfo(
                "%s %s AS WE HAVE RECEIVED A MESSAGE THAT CONTAINS STX AND ETX SO WE CAN CONTINUE "
                "TO PARSING OF MESSAGE IN ORDER TO GET OUTPUT OF THE TRANSACTION",
                TAG_UNIT, TAG_VERIFICA);
            return 1;
        case TerminalFrame::Check::Rejected:
            // Only a frame of the right shape had its LRC compared.
            if (TerminalFrame::framed(bytes, len))
                Log::Pinpad::logWarn("VerificaMsg: Verifica del messaggio non superata.");
            return 0;
    }
    return 0;
}

// Writes the ACK control sequence on the channel the configuration names. RS232 and any
// unrecognised exchange type both use PutDati and differ only in their log line. The result is 1
// whatever the write did.
int Port232::inviaACK_Gemalto_Telium() {
    const char* ack = controlText(TerminalFrame::ACK);
    if (onEthernet()) {
        SendMessagePosEthernet(ack, CONTROL_LENGTH);
        Log::Pinpad::logInfo("%s %s Inviato ACK al POS using Ethernet channel", TAG_UNIT, TAG_ACK);
    } else if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) {
        PutDati(ack, CONTROL_LENGTH);
        Log::Pinpad::logInfo("%s %s Inviato ACK al POS using RS232 channel", TAG_UNIT, TAG_ACK);
    } else {
        PutDati(ack, CONTROL_LENGTH);
        Log::Pinpad::logInfo("%s %s Inviato ACK al POS", TAG_UNIT, TAG_ACK);
    }
    return 1;
}

// Works like the ACK, but every non-Ethernet type shares one branch. The result is always 1.
int Port232::inviaNACK_Gemalto_Telium() {
    const char* nak = controlText(TerminalFrame::NAK);
    if (onEthernet()) {
        SendMessagePosEthernet(nak, CONTROL_LENGTH);
        Log::Pinpad::logInfo("%s %s Inviato NACK al POS using Ethernet channel", TAG_UNIT,
                             TAG_NACK);
    } else {
        PutDati(nak, CONTROL_LENGTH);
        Log::Pinpad::logInfo("%s %s Inviato NACK al POS", TAG_UNIT, TAG_NACK);
    }
    return 1;
}

// Callers use this one entry whatever the transport. When the Ethernet exchange type is
// configured, this RS232-named call goes over Ethernet.
int Port232::inviaRiceviRS232_Gemalto_Telium(int op, const char* frame, int length, char* answer,
                                             std::size_t answerCapacity, int ackSeconds) {
    if (onEthernet())
        return inviaRiceviETHERNET_Gemalto_Telium(op, frame, length, answer, answerCapacity,
                                                  ackSeconds);
    return inviaRiceviRS232_Gemalto_Telium_Internal(op, frame, length, answer, answerCapacity,
                                                    ackSeconds);
}

int Port232::inviaRiceviRS232_Gemalto_Telium_Internal(int op, const char* frame, int length,
                                                      char* answer, std::size_t answerCapacity,
                                                      int ackSeconds) {
    return acknowledgedSend(AckChannel::Serial, op, frame, length, answer, answerCapacity,
                            ackSeconds);
}

int Port232::inviaRiceviETHERNET_Gemalto_Telium(int op, const char* frame, int length, char* answer,
                                                std::size_t answerCapacity, int ackSeconds) {
    return acknowledgedSend(AckChannel::Ethernet, op, frame, length, answer, answerCapacity,
                            ackSeconds);
}

// Writes the whole frame, then waits up to ackSeconds for CONTROL_LENGTH bytes, and answers 1 on
// an ACK. A NAK, a reply of the right size that is neither ACK nor NAK, or a short or absent reply
// each spends one attempt and leads to a full resend. For example, NAK, then silence, then ACK
// gives three writes and a result of 1. After three failures, or on a write that throws, the
// answer is 0.
int Port232::acknowledgedSend(AckChannel channel, int op, const char* frame, int length,
                              char* answer, std::size_t answerCapacity, int ackSeconds) {
    const bool ethernet = channel == AckChannel::Ethernet;
    const char* tag = ethernet ? TAG_SEND_ETHERNET : TAG_SEND_RS232;
    for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
        Log::Pinpad::logInfo("%s %s Tentativo numero: %d", TAG_UNIT, tag, attempt);
        try {
            if (ethernet) {
                SendMessagePosEthernet(frame, length);
            } else {
                PutDati(frame, length);
            }
        } catch (const std::exception&) {
            Log::Pinpad::logError("Errore nell'invio dei dati RS232");
            // A throwing write is not retried, even when attempts are left.
            return 0;
        }
        Log::Pinpad::logInfo("%s %s Completato l'invio dei dati sulla seriale", TAG_UNIT, tag);
        // The start of answer is cleared before each wait, so bytes from an earlier attempt's
        // reply do not linger in what is logged below. Only the first min(answerCapacity, 8) bytes
        // are zeroed.
        if (answer != nullptr && answerCapacity > 0)
            std::memset(answer, 0,
                        answerCapacity < ANSWER_CLEARED ? answerCapacity : ANSWER_CLEARED);
        int count = 0;
        AttendiDati(op, CONTROL_LENGTH, ackSeconds, answer, answerCapacity, &count);
        const auto* bytes = reinterpret_cast<const unsigned char*>(answer);
        // A negative count from AttendiDati is treated as zero bytes received.
        const auto received = static_cast<std::size_t>(count > 0 ? count : 0);
        if (TerminalFrame::isControl(bytes, received, TerminalFrame::ACK)) {
            Log::Pinpad::logInfo("%s %s Ricevuto ACK: %s", TAG_UNIT, tag, answer);
            return 1;
        }
        if (TerminalFrame::isControl(bytes, received, TerminalFrame::NAK)) {
            Log::Pinpad::logInfo("%s %s Ricevuto NAK: %s", TAG_UNIT, tag, answer);
        } else if (count == CONTROL_LENGTH) {
            Log::Pinpad::logWarn("Ricevuto dati non corretti %s", answer);
        } else {
            Log::Pinpad::logWarn(ethernet
                                     ? "inviaRiceviETHERNET_Gemalto_Telium: Mancata ricezione ACK"
                                     : "inviaRiceviRS232_Gemalto_Telium: Mancata ricezione ACK");
        }
    }
    return 0;
}

// Returns the length of the request that TerminalFrame builds into frame within capacity, narrowed
// from size_t to int.
int Port232::BuildMessagePosGetLastEsito(unsigned char* frame, std::size_t capacity) {
    return static_cast<int>(TerminalFrame::lastOutcomeRequest(frame, capacity));
}
