// The submit steps over a desk of a program other than vantor: a refusal rule that answers
// "1008" or "1012" by the plan and the running ticket, the register answer, and a hand-off
// that receives exactly the accepted requests.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/FieldCsv.h"
#include "front/GuardedState.h"
#include "front/SubmitPlan.h"
#include "pacc/SocketTCP.h"
#include "pacc/loopback.h"
#include "support/cash_register.h"

using testsupport::withChecksum;
namespace Submit = Front::Submit;

namespace {

constexpr std::size_t kTicketSize = 11;
char gTicket[kTicketSize];
pthread_mutex_t gTicketMutex = PTHREAD_MUTEX_INITIALIZER;
Front::GuardedText ticket(gTicket, sizeof gTicket, &gTicketMutex);

int gState = 0;                        // the state the rule judges, set by each case
std::vector<std::string> gHandedOver;  // what the desk's hand-off received

// A payment is accepted in the idle and final states; a confirmation only while it awaits one
// and for the running ticket.
const char* refusal(const Submit::Plan& plan, const char* request, int* state) {
    *state = gState;
    if (std::strcmp(plan.code, "CON") != 0) return gState == 103 ? "1008" : nullptr;
    if (gState != 105) return "1008";
    char field4[kTicketSize] = {0};
    getFieldCSV(4, request, field4, sizeof field4);
    char running[kTicketSize] = {0};
    ticket.get(running, sizeof running);
    return std::strcmp(field4, running) == 0 ? nullptr : "1012";
}

bool handOff(const char* request, std::size_t len) {
    gHandedOver.emplace_back(request, len);
    return true;
}

const Submit::Desk kDesk{"[pagamento]", FieldCsv::kWindowKelsid, &ticket, &refusal, &handOff};

Submit::Plan plan(const char* code, std::vector<Submit::Field> fields) {
    Submit::Plan p;
    p.tag = "[lib_test]";
    p.code = code;
    p.shape = Submit::Shape::Register;
    p.field2 = true;
    p.fields = std::move(fields);
    return p;
}

// Runs the plan over a loopback connection; the answer as the cash register reads it.
std::string runOnce(const Submit::Plan& p, const std::string& request, int* result) {
    paccsupport::Loopback link;
    *result = Submit::run(kDesk, p, link.accepted.get(), request.c_str());
    link.accepted->close();
    std::string got;
    char buf[128];
    unsigned n = 0;
    while (link.client.RecvDataReady(2.0)) {
        try {
            link.client.receiveMessage(buf, &n, sizeof buf);
        } catch (const PACC::Socket::Exception&) {
            break;
        }
        if (n == 0) break;
        got.append(buf, n);
    }
    return got;
}

TEST(SubmitDesk, TheProgramsRuleDecidesAndOnlyAcceptedRequestsAreHandedOver) {
    const Submit::Plan payment = plan("PGM", {{2, "cassa", 4, false, false}, Submit::kTicket});
    const Submit::Plan confirmation = plan("CON", {{2, "cassa", 4, false, false}});
    const std::string pay = withChecksum("ECR;0001;PGM;1234567890;000001;EUR;00001000;");
    const std::string confirm = withChecksum("ECR;0001;CON;1234567890;");
    const std::string confirmOther = withChecksum("ECR;0001;CON;9999999999;");
    const struct {
        const Submit::Plan* plan;
        std::string request;
        int state;
        std::string answer;  // without its checksum
        int result;
    } cases[] = {
        {&payment, pay, 0, "ECR;0001;PGM;1234567890;0;", 1},
        {&payment, pay, 103, "ECR;0001;PGM;1234567890;1008;", 0},
        {&confirmation, confirm, 104, "ECR;0001;CON;1234567890;1008;", 0},
        {&confirmation, confirmOther, 105, "ECR;0001;CON;1234567890;1012;", 0},
        {&confirmation, confirm, 105, "ECR;0001;CON;1234567890;0;", 1},
    };
    std::vector<std::string> expectedHandOffs;
    for (const auto& c : cases) {
        gState = c.state;
        int result = -1;
        EXPECT_EQ(runOnce(*c.plan, c.request, &result), withChecksum(c.answer)) << c.answer;
        EXPECT_EQ(result, c.result) << c.answer;
        if (c.result == 1) expectedHandOffs.push_back(c.request);
        EXPECT_EQ(gHandedOver, expectedHandOffs) << c.answer;
    }
}

TEST(SubmitDesk, AnswersCarryTheirChecksumInEveryShape) {
    const struct {
        Submit::Shape shape;
        const char* answer;
    } cases[] = {
        {Submit::Shape::Register, "ECR;0001;PGM;1234567890;0;"},
        {Submit::Shape::Eur, "ECR;EUR;PGM;1234567890;0;"},
        {Submit::Shape::FixedTicket, "ECR;EUR;PGM;0000;0;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Submit::formatAnswer(c.shape, "0001", "PGM", "1234567890", "0"),
                  withChecksum(c.answer));
    }
}

}  // namespace
