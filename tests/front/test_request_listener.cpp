// The core listener with a parameter set of its own: a table whose first codes compare whole
// and whose last compare by prefix, a small request buffer that bounds the receive, and the
// program's hooks called in the order of the road.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FieldCsv.h"
#include "front/CashAnswer.h"
#include "front/OperationTable.h"
#include "front/RequestListener.h"
#include "support/cash_register.h"

using testsupport::exchange;
using testsupport::withChecksum;

namespace {

constexpr std::size_t kCapacity = 48;  // the receive takes at most 47 bytes
constexpr unsigned kMaxBytes = 100;    // more than the buffer holds: the buffer bounds it
constexpr std::size_t kCodeSize = 5;   // field 3 keeps four characters

class TableListener;
using Row = Front::Operation<TableListener>;

// Answers "ECR;<row>;<code as dispatched>;" with its checksum.
template <const char* Name>
int answerAs(TableListener&, PACC::Socket::TCP* connection, char*, const char* code) {
    Front::AnswerBuffer<64> answer;
    answer.format("ECR;%s;%s;", Name, code);
    answer.send(connection);
    return 1;
}

constexpr char kPgm[] = "PGM";
constexpr char kPgmp[] = "PGMP";
constexpr char kCon[] = "CON";
constexpr char kGst[] = "GST";

const Row kTable[] = {
    {kPgm, "pay", Front::OperationKind::Submit, &answerAs<kPgm>, Front::CodeMatch::Whole},
    {kPgmp, "payPlus", Front::OperationKind::Submit, &answerAs<kPgmp>, Front::CodeMatch::Whole},
    {kCon, "confirm", Front::OperationKind::Submit, &answerAs<kCon>, Front::CodeMatch::Prefix},
    {kGst, "state", Front::OperationKind::Query, &answerAs<kGst>, Front::CodeMatch::Prefix},
};

class TableListener : public Front::RequestListener {
  public:
    TableListener() : Front::RequestListener(0, 0, config(mCode)) { run(1, 0.2); }
    ~TableListener() override { stopServing(); }

    unsigned port() const { return getSockAddress().getPortNumber(); }

    // The hooks called since the last call, in order.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> out;
        out.swap(mEvents);
        return out;
    }

  protected:
    bool dispatch(PACC::Socket::TCP& connection, char* request, const char* code) override {
        return Front::callOperation(Front::findRow(kTable, code), *this, connection, request, code);
    }
    void onConnectionOpened() override { note("opened"); }
    void onReceiving() override { note("receiving"); }
    void onReceived(const char* request) override { note(std::string("received ") + request); }
    void onTooShort() override { note("too short"); }
    void onRejected() override { note("rejected"); }
    void onOperationCode(const char* code) override { note(std::string("code ") + code); }
    void onUnknownCode(const char* code) override { note(std::string("unknown ") + code); }
    void onConnectionClosing() override { note("closing"); }

  private:
    static Front::ListenerConfig config(char* code) {
        Front::ListenerConfig c{};
        c.maxRequestBytes = kMaxBytes;
        c.receiveTimeOutS = 2.0;
        c.sendTimeOutS = 2.0;
        c.silenceLimitS = 2.0;
        c.requestCapacity = kCapacity;
        c.operationCode = code;
        c.operationCodeSize = kCodeSize;
        c.fieldWindow = FieldCsv::kWindowKelsid;
        return c;
    }
    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }

    char mCode[kCodeSize] = {0};
    std::mutex mMutex;
    std::vector<std::string> mEvents;
};

class FrontListener : public ::testing::Test {
  protected:
    void SetUp() override { listener = std::make_unique<TableListener>(); }
    std::string ask(const std::string& body) {
        return exchange(listener->port(), withChecksum(body));
    }
    std::unique_ptr<TableListener> listener;
};

TEST_F(FrontListener, WholeCodesAndPrefixCodesFindTheirRows) {
    const struct {
        const char* code;
        std::string answer;  // without its checksum; "" for the bare "1011"
    } cases[] = {
        {"PGM", "ECR;PGM;PGM;"},
        {"PGMP", "ECR;PGMP;PGMP;"},
        {"PGMPX", "ECR;PGMP;PGMP;"},  // field 3 keeps four characters
        {"CON", "ECR;CON;CON;"},
        {"CONF", "ECR;CON;CONF;"},
        {"GSTX", "ECR;GST;GSTX;"},
        {"PGMX", ""},
        {"PG", ""},
        {"GS", ""},
        {"gst", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string got = ask(std::string("ECR;0001;") + c.code + ";1234567890;");
        EXPECT_EQ(got, c.answer.empty() ? "1011" : withChecksum(c.answer)) << c.code;
    }
}

TEST_F(FrontListener, TheRequestBufferBoundsTheReceive) {
    // 45 characters and the checksum fill the 47 bytes of one receive; a request one byte
    // longer loses the end of its checksum to the bound and is malformed.
    const std::string fits = "ECR;0001;GST;" + std::string(32, 'x');
    ASSERT_EQ(withChecksum(fits).size(), kCapacity - 1);
    EXPECT_EQ(ask(fits), withChecksum("ECR;GST;GST;"));
    EXPECT_EQ(ask(fits + "y"), "1011");
}

TEST_F(FrontListener, HooksFollowTheRoadOfEachRequest) {
    const std::string served = withChecksum("ECR;0001;GST;;");
    const std::string unknown = withChecksum("ECR;0001;XYZ;;");
    const std::string shortOne = withChecksum("ECR;0");
    const std::string wrongSum = "ECR;0001;GST;;00";
    const struct {
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {served, {"opened", "receiving", "received " + served, "code GST", "closing"}},
        {unknown,
         {"opened", "receiving", "received " + unknown, "code XYZ", "unknown XYZ", "closing"}},
        {shortOne,
         {"opened", "receiving", "received " + shortOne, "too short", "rejected", "closing"}},
        {wrongSum, {"opened", "receiving", "received " + wrongSum, "rejected", "closing"}},
    };
    for (const auto& c : cases) {
        exchange(listener->port(), c.bytes);
        EXPECT_EQ(listener->events(), c.events) << c.bytes;
    }
}

}  // namespace
