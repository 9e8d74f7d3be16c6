// Answers to the cash register: the checksum that closes them, sent in one send, and the bare
// "1011".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "front/CashAnswer.h"
#include "pacc/SocketTCP.h"
#include "pacc/loopback.h"
#include "support/cash_register.h"

using testsupport::withChecksum;

namespace {

// Everything the client end receives until the other end closes.
std::string drain(PACC::Socket::TCP& client) {
    std::string got;
    char buf[256];
    unsigned n = 0;
    while (client.RecvDataReady(2.0)) {
        try {
            client.receiveMessage(buf, &n, sizeof buf);
        } catch (const PACC::Socket::Exception&) {
            break;
        }
        if (n == 0) break;
        got.append(buf, n);
    }
    return got;
}

}  // namespace

TEST(CashAnswer, TheAnswerCarriesItsChecksumInOneSend) {
    paccsupport::Loopback link;
    char answer[64] = "ECR;0001;00;0000012345;0;";
    Front::sendWithChecksum(link.accepted.get(), answer, sizeof answer);
    char tiny[8] = "ECR;EUR";  // no room for the checksum: cut first
    Front::sendWithChecksum(link.accepted.get(), tiny, sizeof tiny);
    Front::sendBare1011(link.accepted.get());
    link.accepted->close();
    EXPECT_EQ(drain(link.client), "ECR;0001;00;0000012345;0;5F" + withChecksum("ECR;E") + "1011");
}

TEST(CashAnswer, ChecksumClosesTheAnswer) {
    char answer[32] = "ECR;0001;25;;0;0;";
    EXPECT_EQ(Front::closeWithChecksum(answer, std::strlen(answer), sizeof answer), 19u);
    EXPECT_STREQ(answer, "ECR;0001;25;;0;0;52");
    char tight[5] = "ECR;";
    EXPECT_EQ(Front::closeWithChecksum(tight, 4, sizeof tight), 0u);
    EXPECT_STREQ(tight, "ECR;");
}
