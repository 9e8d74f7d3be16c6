// The frame exchange of one terminal operation of the Ingenico family or a Gemalto terminal
// (whose payment starts with the terminal's amount request and whose answers have their own
// parser), pass by pass: the frame waiting in the output buffer goes out (counted, and awaited
// with a 3-second ACK wait when it is longer than ACK or NAK), ACK and NAK are told from silence
// and wrong bytes with up to three sends of a frame, the announced answer is received, checked,
// parsed and answered with ACK or NAK, and the parser's replies follow the acknowledgement. It
// ends when nothing is left to send or await; the end rule then decides the outcome, unless the
// exchange set one itself.
#pragma once

#include <cstddef>
#include <string>

#include "kelsid/driver/EndRule.h"

class NotificationSender;
class Port232;
struct PinpadStorage;

class PinpadExchange {
  public:
    static constexpr int maxTentativi = 3;  // sends of one frame
    static constexpr int PASS_SLEEP_MS = 10;

    // The record of each part of totals or a closing but the last goes to sender at once.
    PinpadExchange(Port232& driver, PinpadStorage& storage, int op, NotificationSender& sender);

    // Runs passes until nothing is left to send or await. The outcome the exchange recorded
    // itself (107 on the ACK of a confirmation; 104 or 110 after the last send of a frame or a
    // refused answer), or one not set.
    EndRule::Outcome run();

  private:
    // One pass; true when nothing is left to send or await.
    bool pass();
    void moveTransactionData();
    void sendQueued();
    // In a payment on a VERIFONE_VX terminal with notifications on, once an answer was parsed:
    // the BMP record that answer may announce, received right after a frame went out.
    void receiveAnnouncedRecord();
    void awaitAck();
    void queuePendingReplies();
    void receiveAwaited();
    void onReceived(int count);
    void onAck();
    void sendHandshake();
    // A NAK, wrong bytes or nothing in place of the ACK: the frame again, or the end.
    void onNak();
    void onWrongAck();
    void onNoAck();
    // The frame last sent goes out again when it has had fewer than maxTentativi sends.
    bool resend();
    std::string sentText() const;
    void onAnswer(int count);
    bool parse(int count);
    void acceptAnswer(int count);
    void refuseAnswer();
    void keepReply();
    void prepareControl(const unsigned char* control);
    void stopAwaiting();
    void stopAll();
    void end(const EndRule::Outcome& outcome);
    static bool nothingLeft();

    Port232& driver_;
    PinpadStorage& storage_;
    NotificationSender& sender_;
    const int op_;
    const bool gemalto_;  // the configured terminal is a Gemalto one
    bool awaitingAck_ = false;
    bool handshakeSent_ = false;
    EndRule::Outcome own_;
};
