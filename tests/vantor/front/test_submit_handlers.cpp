// Submit handlers over the loopback: exact answers of every submit code in its accepted and
// refused forms, the ticket rule, and the hand-off of each accepted request to the worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/front/submit_support.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

using submittest::exchange;
using submittest::handedOverText;
using submittest::request;
using submittest::resetShared;
using submittest::withChecksum;

namespace {

// The ticket that resetShared puts in place before each exchange. Rows marked Keeps expect it to
// survive, and several codes echo it in field 4 of their answer instead of the request's field 4.
constexpr char kPrevious[] = "PREV000001";  // TICKET left by an earlier request
// Ten characters, the longest ticket kept whole. The second test shows a 12-character field 4 cut
// to its first 10.
constexpr char kTicketField[] = "0000012345";

// Sets: after the exchange the ticket equals the row's field 4. Keeps: it stays kPrevious. The
// rule holds for the refused answer as much as for the accepted one.
enum class TicketEffect { Sets, Keeps };

// One submit code with the two request fields that vary per code and the head of both expected
// answers. The test appends "0;" or "1008;" and the checksum.
struct Row {
    const char* code;
    // Sent as given, but answers do not always echo it: code 30 turns "12" into "1", code 53 turns
    // "000042" into "EUR", and code 01 leaves it empty.
    const char* field2;
    const char* field4;
    const char* accepted;  // answer up to the result
    const char* refused;   // answer up to the result, when state is 102 or 103
    TicketEffect ticket;
};

// Fields 5 to 12 are filled so that every handler finds what it reads.
std::string requestFor(const Row& row) {
    // The list starts at field 2, so row.code lands in field 3, the field the answers echo the
    // code from.
    return request(
        {row.field2, row.code, row.field4, "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"});
}

// clang-format off
const Row kRows[] = {
    {"00", "0001", kTicketField, "ECR;0001;00;0000012345;", "ECR;0001;00;0000012345;", TicketEffect::Sets},
    {"01", "0001", kTicketField, "ECR;;01;;", "ECR;;01;;", TicketEffect::Sets},
    {"02", "0001", "IDOPER0000000000000X", "ECR;0001;02;IDOPER0000;", "ECR;0001;02;PREV000001;", TicketEffect::Keeps},
    {"03", "000123", "IDOPER0000000000000X", "ECR;0001;03;IDOPER0000;", "ECR;0001;03;PREV000001;", TicketEffect::Keeps},
    {"99", "EUR", kTicketField, "ECR;EUR;76;PREV000001;", "ECR;EUR;76;PREV000001;", TicketEffect::Keeps},
    {"30", "12", kTicketField, "ECR;1;30;0000012345;", "ECR;1;30;0000012345;", TicketEffect::Sets},
    {"31", "0", kTicketField, "ECR;0;31;0000012345;", "ECR;0;31;0000012345;", TicketEffect::Sets},
    {"32", "1", kTicketField, "ECR;1;32;0000012345;", "ECR;1;32;0000012345;", TicketEffect::Sets},
    {"33", "1", kTicketField, "ECR;1;33;0000012345;", "ECR;1;33;0000012345;", TicketEffect::Sets},
    {"34", "1", kTicketField, "ECR;1;34;0000012345;", "ECR;1;34;0000012345;", TicketEffect::Sets},
    {"64", "EUR", kTicketField, "ECR;EUR;64;0000012345;", "ECR;EUR;64;0000012345;", TicketEffect::Sets},
    {"65", "EUR", kTicketField, "ECR;EUR;65;0000012345;", "ECR;EUR;65;0000012345;", TicketEffect::Sets},
    {"77", "EUR", kTicketField, "ECR;EUR;77;0000;", "ECR;EUR;77;0000;", TicketEffect::Keeps},
    {"78", "EUR", kTicketField, "ECR;EUR;78;0000;", "ECR;EUR;78;0000;", TicketEffect::Keeps},
    {"79", "EUR", kTicketField, "ECR;EUR;79;0000;", "ECR;EUR;79;0000;", TicketEffect::Keeps},
    {"80", "EUR", kTicketField, "ECR;EUR;80;0000;", "ECR;EUR;80;0000;", TicketEffect::Keeps},
    {"81", "EUR", kTicketField, "ECR;EUR;81;0000;", "ECR;EUR;81;0000;", TicketEffect::Keeps},
    {"82", "EUR", kTicketField, "ECR;EUR;82;0000;", "ECR;EUR;82;0000;", TicketEffect::Keeps},
    {"40", "EUR", kTicketField, "ECR;EUR;40;0000012345;", "ECR;EUR;40;0000012345;", TicketEffect::Sets},
    {"41", "EUR", "TRX01", "ECR;EUR;41;PREV000001;", "ECR;EUR;41;PREV000001;", TicketEffect::Keeps},
    {"42", "EUR", "TRX01", "ECR;EUR;42;PREV000001;", "ECR;EUR;42;PREV000001;", TicketEffect::Keeps},
    {"43", "EUR", kTicketField, "ECR;EUR;43;PREV000001;", "ECR;EUR;43;PREV000001;", TicketEffect::Keeps},
    {"44", "EUR", kTicketField, "ECR;EUR;44;0000012345;", "ECR;EUR;44;0000012345;", TicketEffect::Sets},
    {"45", "EUR", "TRX01", "ECR;EUR;70;PREV000001;", "ECR;EUR;70;PREV000001;", TicketEffect::Keeps},
    {"46", "EUR", "BILL7", "ECR;EUR;44;PREV000001;", "ECR;EUR;44;PREV000001;", TicketEffect::Keeps},
    {"47", "EUR", kTicketField, "ECR;EUR;47;0000012345;", "ECR;EUR;47;0000012345;", TicketEffect::Sets},
    {"48", "EUR", "TRX01", "ECR;EUR;48;PREV000001;", "ECR;EUR;48;PREV000001;", TicketEffect::Keeps},
    {"49", "EUR", kTicketField, "ECR;EUR;49;0000012345;", "ECR;EUR;49;0000012345;", TicketEffect::Sets},
    {"50", "EUR", kTicketField, "ECR;EUR;50;0000012345;", "ECR;EUR;50;0000012345;", TicketEffect::Sets},
    {"51", "EUR", kTicketField, "ECR;EUR;51;0000012345;", "ECR;EUR;51;0000012345;", TicketEffect::Sets},
    {"52", "EUR", kTicketField, "ECR;EUR;52;0000012345;", "ECR;EUR;52;0000012345;", TicketEffect::Sets},
    {"53", "000042", kTicketField, "ECR;EUR;53;0000012345;", "ECR;EUR;53;0000012345;", TicketEffect::Sets},
    {"54", "EUR", kTicketField, "ECR;EUR;54;0000012345;", "ECR;EUR;54;0000012345;", TicketEffect::Sets},
    {"55", "EUR", kTicketField, "ECR;EUR;55;0000012345;", "ECR;EUR;55;0000012345;", TicketEffect::Sets},
    {"56", "EUR", kTicketField, "ECR;EUR;56;PREV000001;", "ECR;EUR;56;PREV000001;", TicketEffect::Keeps},
    {"57", "EUR", kTicketField, "ECR;EUR;57;0000012345;", "ECR;EUR;57;0000012345;", TicketEffect::Sets},
    {"60", "EUR", kTicketField, "ECR;EUR;60;0000012345;", "ECR;EUR;60;0000012345;", TicketEffect::Sets},
    {"61", "EUR", kTicketField, "ECR;EUR;61;0000012345;", "ECR;EUR;61;0000012345;", TicketEffect::Sets},
    {"62", "EUR", kTicketField, "ECR;EUR;62;0000012345;", "ECR;EUR;62;0000012345;", TicketEffect::Sets},
    {"63", "EUR", kTicketField, "ECR;EUR;63;PREV000001;", "ECR;EUR;63;PREV000001;", TicketEffect::Keeps},
    {"69", "EUR", kTicketField, "ECR;EUR;69;0000012345;", "ECR;EUR;69;0000012345;", TicketEffect::Sets},
    {"70", "EUR", "TRX01", "ECR;EUR;70;PREV000001;", "ECR;EUR;70;PREV000001;", TicketEffect::Keeps},
    {"71", "EUR", "TRX01", "ECR;EUR;71;PREV000001;", "ECR;EUR;71;PREV000001;", TicketEffect::Keeps},
    {"75", "EUR", "TRX01", "ECR;EUR;75;PREV000001;", "ECR;EUR;75;PREV000001;", TicketEffect::Keeps},
    {"76", "EUR", kTicketField, "ECR;EUR;63;PREV000001;", "ECR;EUR;63;PREV000001;", TicketEffect::Keeps},
    {"CHI", "EUR", kTicketField, "ECR;EUR;CHI;0000012345;", "ECR;EUR;CHI;0000012345;", TicketEffect::Sets},
    {"TOT", "EUR", kTicketField, "ECR;EUR;TOT;0000012345;", "ECR;EUR;TOT;0000012345;", TicketEffect::Sets},
    {"SCE", "EUR", kTicketField, "ECR;EUR;SCE;0000012345;", "ECR;EUR;SCE;0000012345;", TicketEffect::Sets},
};
// clang-format on

std::string ticketNow() {
    // Zero-filled so the conversion to string stops at a NUL within the buffer, including when the
    // ticket is empty.
    char t[TICKET_SIZE] = {0};
    getTicket(t);
    return t;
}

}  // namespace

// Every submit code: accepted in state 0, refused in 102 and 103, with the exact answer bytes,
// the ticket rule, and one copy of the whole request per accepted request (none per refusal).
TEST(SubmitHandlers, EverySubmitCodeAnswersExactlyAndHandsOverOnlyWhenAccepted) {
    // Both live for the whole test, so the worker's taken list keeps growing from row to row and
    // copies must count cumulatively.
    submittest::Listener listener;
    submittest::StandInWorker worker;
    // Running total of accepted requests. Refusals never add to it, so any extra hand-off shows up
    // as a size mismatch.
    std::size_t copies = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.code);
        const std::string req = requestFor(row);
        const std::string expectedTicket =
            row.ticket == TicketEffect::Sets ? row.field4 : kPrevious;

        // The two busy states (102 and 103) in which every code must answer 1008.
        for (int busy : {CONN_HOST, TRAN_IN_CORSO}) {
            // Reset before each exchange so the ticket and the handed-over text start from known
            // values for every state tried.
            resetShared(kPrevious);
            setSTATO(busy);
            // Snapshot taken so the refusal can be shown to leave the handed-over text exactly as
            // it was.
            const std::string before = handedOverText();
            EXPECT_EQ(exchange(listener.port(), req),
                      withChecksum(std::string(row.refused) + "1008;"));
            // A refused request still applies the ticket rule: Sets codes take field 4 even when
            // answered 1008.
            EXPECT_EQ(ticketNow(), expectedTicket);
            // A refusal leaves no request marked pending for the worker to pick up.
            EXPECT_FALSE(isRequestPending());
            EXPECT_EQ(handedOverText(), before);
            // The handler neither clears nor overwrites the busy state it refused under.
            EXPECT_EQ(getSTATO(), busy);
        }

        resetShared(kPrevious);
        EXPECT_EQ(exchange(listener.port(), req), withChecksum(std::string(row.accepted) + "0;"));
        EXPECT_EQ(ticketNow(), expectedTicket);
        ++copies;
        // ASSERT ends the test at the first missing hand-off, since every later count would be off
        // by one.
        ASSERT_TRUE(worker.waitFor(copies));
        const std::vector<std::string> taken = worker.taken();
        ASSERT_EQ(taken.size(), copies);
        // The worker receives the request byte for byte, checksum included, not a parsed or
        // rebuilt form.
        EXPECT_EQ(taken.back(), req);
        EXPECT_EQ(handedOverText(), req);
        EXPECT_EQ(getSTATO(), STATO_INIZIALE);  // handlers never write the state
    }
    // Final reset so nothing from the last row is still pending. The count then shows that no late
    // copy arrived.
    resetShared(kPrevious);
    EXPECT_EQ(worker.taken().size(), copies);  // nothing more arrived afterwards
}

// The answers of the examples the cash-register integrators know, byte for byte.
TEST(SubmitHandlers, KnownAnswersAndFieldCuts) {
    submittest::Listener listener;
    submittest::StandInWorker worker;
    // Each request with its full answer, checksum included, and the ticket expected after it.
    struct Case {
        std::string request;
        std::string answer;
        std::string ticket;
    } cases[] = {
        {request({"0001", "00", "0000012345", "000000000001", "EUR", "00001000", "12345"}),
         "ECR;0001;00;0000012345;0;5F", "0000012345"},
        {request({"0002", "01", "0000099999", "", "", "00000500", "123", "PIN1"}), "ECR;;01;;0;5E",
         "0000099999"},
        {request({"EUR", "77", "0000012345", "{json}", "", "", "", "", "", ""}),
         "ECR;EUR;77;0000;0;1D", kPrevious},
        // An empty field 4 empties the ticket.
        {request({"0001", "00", "", "", "", "", ""}), withChecksum("ECR;0001;00;;0;"), ""},
        // Over-long fields are cut: ticket to 10, register number to 4.
        {request({"000001", "00", "123456789012", "", "", "", ""}),
         withChecksum("ECR;0000;00;1234567890;0;"), "1234567890"},
    };
    // Every case here is accepted, so each one adds one hand-off.
    std::size_t copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        resetShared(kPrevious);
        // Here the whole answer is compared, checksum included, not only its head.
        EXPECT_EQ(exchange(listener.port(), c.request), c.answer);
        EXPECT_EQ(ticketNow(), c.ticket);
        // The pre-increment makes waitFor expect one copy more than the cases already checked.
        ASSERT_TRUE(worker.waitFor(++copies));
        EXPECT_EQ(worker.taken().back(), c.request);
    }
    // A request that ends after field 3 lacks the fields its code reads: the bare "1011" once
    // its pause is over, the ticket untouched and nothing handed over.
    resetShared(kPrevious);
    // Only fields 2 and 3 and a checksum: the answer is "1011" with no ECR head and no checksum.
    EXPECT_EQ(exchange(listener.port(), "ECR;0001;00;6E"), "1011");
    EXPECT_EQ(ticketNow(), kPrevious);
    // The short request is never handed over: the worker's count is the one left by the accepted
    // cases.
    EXPECT_EQ(worker.taken().size(), copies);
}

// Every state but 102 and 103 accepts, whatever the operation; a failed operation (104) or
// one awaiting confirmation (105) does not block a new one.
TEST(SubmitHandlers, EveryOtherStateAccepts) {
    submittest::Listener listener;
    submittest::StandInWorker worker;
    const std::string req = request({"0001", "02", "IDOPER01", "000000000001", "", "", ""});
    std::size_t copies = 0;
    // 101 and -1 sit beside the named states: the check is that only the two busy values refuse,
    // not that the state is one the code knows.
    for (int stato :
         {STATO_INIZIALE, TRN_KO, ATT_CONF, CONFERMATO, ANNULATO, OP_OK, OP_KO, 101, -1}) {
        SCOPED_TRACE(stato);
        resetShared(kPrevious);
        setSTATO(stato);
        // An 8-character field 4 comes back whole. In kRows the 20-character operator id comes
        // back cut to its first 10 characters.
        EXPECT_EQ(exchange(listener.port(), req), withChecksum("ECR;0001;02;IDOPER01;0;"));
        ASSERT_TRUE(worker.waitFor(++copies));
        // Accepting writes no state either. Whatever value was set, including -1, is still there
        // after the hand-off.
        EXPECT_EQ(getSTATO(), stato);
    }
}
