// The PIN pad worker's working storage: fixed buffers kept across the passes of one terminal
// operation and reused by the next (the request taken, the frame last sent, the answer received,
// the replies the parser produced, the notification record).
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kelsid/driver/Port232.h"         // ANSWER_LENGTH_SIZE
#include "kelsid/front/PinpadHandOff.h"    // MSG_IN_SIZE
#include "kelsid/front/TerminalHandOff.h"  // RS232_OUT_SIZE

struct PinpadStorage {
    // A receive never holds more than the driver's largest frame.
    static constexpr std::size_t RECEIVE_SIZE = RS232_OUT_SIZE;
    static constexpr std::size_t PENDING_SIZE = 2000;
    static constexpr std::size_t REPLY_SIZE = 1000;
    static constexpr std::size_t RECORD_SIZE = 10000;

    char request[MSG_IN_SIZE];               // the request as taken from the hand-off
    unsigned char sendCopy[RS232_OUT_SIZE];  // the frame last taken for sending
    std::size_t sendLength;                  //   and its length; a resend puts it back
    char receive[RECEIVE_SIZE];              // the bytes of the last receive
    unsigned char pending[PENDING_SIZE];     // parser replies, sent after the ACK
    std::size_t pendingLength;
    char reply[REPLY_SIZE];                         // where the parser puts one reply frame
    char replyLength[Port232::ANSWER_LENGTH_SIZE];  //   and its length as decimal text
    char record[RECORD_SIZE];                       // notification record for the SSA host
    char lastAnswer[RECEIVE_SIZE];                  // the last answer the parser accepted

    void clear() { std::memset(this, 0, sizeof *this); }
};

static_assert(std::is_trivially_copyable<PinpadStorage>::value, "cleared as bytes");
static_assert(PinpadStorage::RECEIVE_SIZE >= RS232_OUT_SIZE,
              "a receive holds at least what the driver can be given");
