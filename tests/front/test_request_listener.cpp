// The core listener with a parameter set of its own: a table whose first codes compare whole
// and whose last compare by prefix, a small request buffer that bounds the request, the
// program's hooks called in the order of the road, and requests that come in pieces, stop
// short or overflow beside others that are served meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FieldCsv.h"
#include "front/CashAnswer.h"
#include "front/OperationTable.h"
#include "front/RequestListener.h"
#include "pacc/SocketTCP.h"
#include "support/cash_register.h"
#include "support/elapsed.h"

using testsupport::cutAt;
using testsupport::exchange;
using testsupport::exchangeInPieces;
using testsupport::withChecksum;

namespace {

constexpr std::size_t kCapacity = 48;  // a request holds at most 47 bytes
constexpr unsigned kMaxBytes = 100;    // more than the buffer holds: the buffer bounds it
constexpr std::size_t kCodeSize = 5;   // field 3 keeps four characters
constexpr double kSilenceS = 60.0;     // never reached while a test runs
constexpr double kShortPauseS = 0.3;   // waited out by a test on a malformed request
constexpr double kLongPauseS = 60.0;   // never reached while a test runs
constexpr double kMidPauseS = 3.0;     // long beside a state query, waited out once
constexpr auto kGap = std::chrono::milliseconds(20);  // between two pieces of one request
constexpr double kAnswerWaitS = 10.0;                 // far below kLongPauseS
constexpr long kConnectMs = 3000;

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
    explicit TableListener(double pauseS = kShortPauseS)
        : Front::RequestListener(0, 0, config(mCode, pauseS)) {
        run(1, 0.2);
    }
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
    static Front::ListenerConfig config(char* code, double pauseS) {
        Front::ListenerConfig c{};
        c.maxRequestBytes = kMaxBytes;
        c.receiveTimeOutS = 2.0;
        c.sendTimeOutS = 2.0;
        c.silenceLimitS = kSilenceS;
        c.pauseLimitS = pauseS;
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

TEST_F(FrontListener, TheRequestBufferBoundsTheRequest) {
    // 45 characters and the checksum fill the 47 bytes a request may hold; a request one byte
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

// Index of the first event equal to event, or the number of events when none is.
std::size_t indexOf(const std::vector<std::string>& events, const std::string& event) {
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) -
                                    events.begin());
}

// The fields a code needs, as a program's table would say: PGMP needs eight, the others any.
std::size_t eightForPgmp(const char* code) {
    return std::string(code) == "PGMP" ? 8 : 0;
}

// A request closes the fields its code needs only with its code closed and, before its
// checksum, as many ';' as the code needs; the code is read as the listener keeps it.
TEST(FrontListenerFields, ARequestClosesTheFieldsItsCodeNeeds) {
    const struct {
        std::string text;  // before its checksum
        bool whole;
    } rows[] = {
        {"ECR;0001;PGMP;T;R;EUR;1250;DATA;", true},
        {"ECR;0001;PGMP;T;R;EUR;1250;", false},   // the transaction data's field is missing
        {"ECR;0001;PGMPX;T;R;EUR;1250;", false},  // kept as PGMP, as the listener keeps it
        {"ECR;0001;PGM;T;", true},
        {"ECR;0001;", false},  // no code yet
        {"ECR;0001;GST;;", true},
    };
    for (const auto& r : rows) {
        const std::string request = withChecksum(r.text);
        EXPECT_EQ(
            Front::hasNeededFields(request.data(), request.size(), kCodeSize - 1, &eightForPgmp),
            r.whole)
            << r.text;
        EXPECT_TRUE(Front::hasNeededFields(request.data(), request.size(), kCodeSize - 1, nullptr))
            << r.text;
    }
}

// A request is whole once its checksum follows the ';' that closes its last field, or follows
// directly the field "LAST" that the requests to vantor end with; after any other text two
// characters equal to the checksum are a lookalike, and the rest is waited for.
TEST(FrontListenerFields, AChecksumClosesARequestAfterASeparatorOrTheFieldLast) {
    const struct {
        std::string text;  // before its checksum
        bool whole;
    } rows[] = {
        {"ECR;EUR;49;0123456789;SC001;DEV01;7;LAST", true},
        {"ECR;EUR;49;0123456789;SC001;DEV01;7;LAST;", true},
        {"ECR;EUR;48;TC1;LAST", true},
        {"ECR;0001;GST;;", true},
        {"ECR;EUR;49;0123456789;SC001;DEV01;7", false},        // cut inside a field
        {"ECR;EUR;49;0123456789;SC001;DEV01;7;XLAST", false},  // a field that ends in LAST
        {"ECR;EUR;49;0123456789;SC001;DEV01;7;LAS", false},
        {"ECR;EUR;49;0123456789;SC001;DEV01;7;last", false},
        {"LAST", false},  // too short
    };
    for (const auto& r : rows) {
        const std::string request = withChecksum(r.text);
        EXPECT_EQ(Front::isWholeRequest(request.data(), request.size()), r.whole) << r.text;
        // Two characters that are not its checksum never close a request.
        const std::string wrong = r.text + (request.substr(r.text.size()) == "00" ? "01" : "00");
        EXPECT_FALSE(Front::isWholeRequest(wrong.data(), wrong.size())) << wrong;
    }
}

// A request that ends with "LAST" and its checksum is served at once, however long the pause,
// and also when it comes in pieces; one cut inside a field waits for its rest.
TEST(FrontListenerPieces, ARequestEndingWithTheFieldLastIsServedAtOnce) {
    TableListener listener(kLongPauseS);
    const std::string whole = withChecksum("ECR;EUR;GST;TC1;LAST");
    const std::string answer = withChecksum("ECR;GST;GST;");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(listener.port(), whole, kAnswerWaitS), answer);
    EXPECT_LT(testsupport::secondsSince(start), kLongPauseS / 2);
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        EXPECT_EQ(exchangeInPieces(listener.port(), cutAt(whole, {cut}), kGap, kAnswerWaitS),
                  answer)
            << "cut before byte " << cut;
    }
    const std::vector<std::string> events = listener.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "received " + whole),
              static_cast<long>(whole.size()));
}

// A request read from one receive lost whatever came after its first segment: every cut of a
// request, with a pause between its pieces far below the pause limit, is answered as whole.
TEST(FrontListenerPieces, ARequestCutAnywhereIsAnsweredAsWhole) {
    TableListener listener(kLongPauseS);
    const std::string whole = withChecksum("ECR;0001;GST;1234567890;");
    const std::string answer = withChecksum("ECR;GST;GST;");
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        EXPECT_EQ(exchangeInPieces(listener.port(), cutAt(whole, {cut}), kGap, kAnswerWaitS),
                  answer)
            << "cut before byte " << cut;
    }
    const std::vector<std::vector<std::size_t>> threePieces = {{10, 20}, {1, 2}, {3, 24}};
    for (const auto& cuts : threePieces) {
        EXPECT_EQ(exchangeInPieces(listener.port(), cutAt(whole, cuts), kGap, kAnswerWaitS), answer)
            << "cut before bytes " << cuts[0] << " and " << cuts[1];
    }
    // Each request was judged once, whole.
    const std::vector<std::string> events = listener.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "received " + whole),
              static_cast<long>(whole.size() - 1 + threePieces.size()));
    EXPECT_EQ(std::count(events.begin(), events.end(), "rejected"), 0);
}

// A request that stops short gets the bare "1011" once the pause has passed since its last
// bytes, judged on what came; a malformed whole-looking request is no different.
TEST(FrontListenerPieces, ARequestCutShortGetsTheBare1011AfterThePause) {
    TableListener listener(kShortPauseS);
    const std::string half = withChecksum("ECR;0001;GST;1234567890;").substr(0, 10);
    for (const std::string& bytes : {half, std::string("ECR;0001;GST;;00")}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(exchange(listener.port(), bytes, kAnswerWaitS), "1011") << bytes;
        EXPECT_GE(testsupport::secondsSince(start), kShortPauseS) << bytes;
        EXPECT_EQ(listener.events(),
                  (std::vector<std::string>{"opened", "receiving", "received " + bytes, "rejected",
                                            "closing"}))
            << bytes;
    }
}

// While one connection waits for the rest of its request, a state query on another is served;
// the waiting one keeps what it sent and is served whole when the rest comes, or gets the bare
// "1011" once its pause has passed.
TEST(FrontListenerPieces, AConnectionWaitingForTheRestDelaysNoOther) {
    TableListener listener(kMidPauseS);
    const std::string whole = withChecksum("ECR;0001;PGM;1234567890;");
    const std::string query = withChecksum("ECR;0002;GST;;");
    for (const bool restComes : {true, false}) {
        SCOPED_TRACE(restComes ? "the rest comes" : "the rest never comes");
        PACC::Socket::TCP waiting;
        waiting.connect_withTimeout(PACC::Socket::Address(listener.port(), "127.0.0.1"),
                                    kConnectMs);
        const std::string head = whole.substr(0, 10);
        waiting.sendMessage(head.data(), static_cast<unsigned>(head.size()));

        EXPECT_EQ(exchange(listener.port(), query, kAnswerWaitS), withChecksum("ECR;GST;GST;"));
        const std::vector<std::string> served = listener.events();
        EXPECT_LT(indexOf(served, "received " + query), served.size());
        EXPECT_EQ(indexOf(served, "received " + head), served.size())
            << "the waiting request was judged before the query was served";

        if (restComes) {
            const std::string rest = whole.substr(head.size());
            waiting.sendMessage(rest.data(), static_cast<unsigned>(rest.size()));
        }
        ASSERT_TRUE(waiting.RecvDataReady(kAnswerWaitS));
        char answer[64] = {0};
        unsigned count = 0;
        waiting.receiveMessage(answer, &count, sizeof answer - 1);
        EXPECT_EQ(std::string(answer, count),
                  restComes ? withChecksum("ECR;PGM;PGM;") : std::string("1011"));
        const std::vector<std::string> after = listener.events();
        EXPECT_LT(indexOf(after, std::string("received ") + (restComes ? whole : head)),
                  after.size());
    }
}

// Past the request buffer the request is judged at once, without waiting for the pause, and
// gets the bare "1011"; the listener serves the next connection as before.
TEST(FrontListenerPieces, AnOverflowingRequestGetsTheBare1011AtOnce) {
    TableListener listener(kLongPauseS);
    const std::string body = "ECR;0001;GST;" + std::string(kCapacity, 'x') + ";";
    const std::string overflowing = withChecksum(body);
    EXPECT_EQ(exchangeInPieces(listener.port(), cutAt(overflowing, {30}), kGap, kAnswerWaitS),
              "1011");
    EXPECT_EQ(exchange(listener.port(), overflowing, kAnswerWaitS), "1011");
    EXPECT_EQ(exchange(listener.port(), withChecksum("ECR;0001;GST;;"), kAnswerWaitS),
              withChecksum("ECR;GST;GST;"));
}

}  // namespace
