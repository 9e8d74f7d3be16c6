// kelsid's own time per approved card payment, end to end through its own code (cash-register
// listener, hand-off, PIN pad worker, terminal driver over TCP) against the PIN pad emulator,
// beside the emulator's answer times in the same run. Each payment is a PGM answered "0", the
// Ingenico exchange with no pause in the terminal's script and state 105; the confirmation
// that follows (CON, the receipt-closing frame, state 107) is timed apart, so that every payment
// starts from a state that accepts it. Prints mean, median and 95th percentile per payment.
// Usage: bench_kelsid_payment [payments, default 200]
//
// It runs in a scratch working directory of its own under /tmp, whatever the build's
// PELVORIA_HOME: the payment INI (SSA_NOTIFICATIONS=0: no SSA host in the way), the card-range
// file, and the LIB and PIN pad day logs, written as the program writes them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/WorkDir.h"
#include "bench/ScratchHome.h"
#include "config/IniDidazizo.h"
#include "config/Ranghi.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/worker/NotificationSender.h"
#include "kelsid/worker/PinpadWorker.h"
#include "sim/pinpad_emulator.h"
#include "support/cash_register.h"
#include "support/test_home.h"
#include "wire/ResultCodes.h"

namespace {

using Clock = std::chrono::steady_clock;
using pinpadsim::PinpadEmulator;
using pinpadsim::Reply;
using pinpadsim::Step;
namespace ingenico = pinpadsim::ingenico;

constexpr int DEFAULT_PAYMENTS = 200;
constexpr unsigned EPHEMERAL_PORT = 0;
constexpr unsigned LISTEN_BACKLOG = 4;
constexpr double SILENCE_LIMIT_S = 2.0;
constexpr double LISTENER_POLL_S = 1.0;  // as the program runs its listener
// The state is read this often: far below the times measured.
constexpr std::chrono::microseconds STATE_POLL_PAUSE(20);
// Longer than any end the INI's terminal time-outs allow.
constexpr std::chrono::seconds STATE_LIMIT(30);
constexpr int SCRIPT_DONE_MS = 5000;
constexpr char AMOUNT[] = "1250";
constexpr std::size_t TICKET_DIGITS = 10;
constexpr char RANGES[] = "03:4000:\n";  // the emulator's card gets company code 03
constexpr double MEDIAN = 0.5;
constexpr double P95 = 0.95;
constexpr double MS_PER_S = 1000.0;

// The payment INI: an Ingenico terminal on the emulator's port, no SSA notification.
std::string iniText(unsigned padPort) {
    const std::string pad = std::to_string(padPort);
    return "SERIALE=COM1\nDEBUG=N\nPOS=INGENICO\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=9\n"
           "SSA_NOTIFICATIONS=0\nTIPO_SCAMBIO_IMPORTO=ETHERNET\nIP_POS=127.0.0.1\nPORT_POS=" +
           pad + "\nPORT_POS_BPE=" + pad +
           "\nTMO_IMPORTO=5\nTMO_PAGAMENTO=5\nTMO_STORNO=5\nTMO_TOTALI=5\nTMO_CHIUSURA=5\n"
           "TMO_BPE=5\nGRASSETTO=1\nNORMALE=0\nCONFERMA_IMPORTO=0\nSTAMPA_TR_KO_CASSA=1\n"
           "ABIL_CHIUS_SCON=1\nABIL_SCON_DETT=0\nTMO_ATT_CHIUS_SCON=10\nSTAMPANTE_BACKUP=0\n";
}

// What kelsid's start-up does before its threads: logs, the payment INI read by both readers,
// the card ranges. False when the INI was not taken.
bool startUp(unsigned padPort) {
    using testsupport::homeFile;
    Utility::SetupLoggers(WorkDir::path());
    testsupport::writeFile(homeFile(CONFFILE), iniText(padPort));
    testsupport::writeFile(homeFile("_termid.txt"), pinpadsim::kTerminalId);
    testsupport::writeFile(homeFile("_importo.txt"), AMOUNT);
    testsupport::writeFile(homeFile("Ranghi.ini"), RANGES);
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    if (!Ini::Didazizo::leggiIni(homeFile(CONFFILE)) || KelsidIni::leggiIni() != 1) return false;
    Pos::Ranghi::leggiRanghi();
    return true;
}

// Reads the state until ends(state) or the limit passes; the state last read and when.
template <typename Ends>
int pollState(Ends ends, Clock::time_point& seen) {
    const Clock::time_point limit = Clock::now() + STATE_LIMIT;
    for (;;) {
        const int state = getSTATO();
        seen = Clock::now();
        if (ends(state) || seen > limit) return state;
        std::this_thread::sleep_for(STATE_POLL_PAUSE);
    }
}

// The end of an operation: wanted, or a failure (104, 110). Neither 103 nor a state left from
// the operation before ends it.
int awaitEnd(int wanted, Clock::time_point& seen) {
    return pollState([wanted](int s) { return s == wanted || s == TRN_KO || s == OP_KO; }, seen);
}

// The PIN pad worker on a thread of its own, one operation after the other as kelsid runs it.
// Its last wait ends, once the running operation has, with one that never reaches the terminal
// (PAD ends at once).
class WorkerThread {
  public:
    explicit WorkerThread(unsigned listenerPort) : port_(listenerPort) {
        sender_.run();
        thread_ = std::thread([this] { serve(); });
    }
    ~WorkerThread() {
        stopping_ = true;
        if (sendLastOperation()) {
            thread_.join();
        } else {
            std::fprintf(stderr, "the PIN pad worker could not be stopped; left running\n");
            thread_.detach();
        }
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

  private:
    // As kelsid's worker thread: an exception outside an operation does not end it.
    void serve() {
        while (!stopping_) {
            try {
                worker_.runOne();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "PIN pad worker: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "PIN pad worker: unknown exception\n");
            }
        }
    }

    // The operation that ends the worker's last wait; true when it was handed over.
    bool sendLastOperation() const {
        Clock::time_point seen;
        pollState([](int s) { return s != TRAN_IN_CORSO; }, seen);
        const std::string request = "ECR;0001;PAD;0000000000;";
        try {
            return testsupport::request(port_, request) ==
                   testsupport::withChecksum(request + "0;");
        } catch (const std::exception&) {
            return false;
        }
    }

    unsigned port_;
    NotificationSender sender_;  // on a thread of its own, as in kelsid; outlives the worker
    PinpadWorker worker_{sender_};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A receipt as a terminal prints it.
std::string receipt() {
    return pinpadsim::receiptOf(
        pinpadsim::Family::Ingenico,
        {"       NEGOZIO DI PROVA", "    VIA ROMA 1 - MILANO", "ESERC. 123456789012345",
         "TERM. 12345678   STAN 000042", "", "          ACQUISTO", "CARTA ************1234",
         "CIRCUITO VISA", "DATA 02/05/24   ORA 10:15", "AUT. 123456   OPER. 0042", "",
         "IMPORTO EUR            12,50", "", "     TRANSAZIONE ESEGUITA", "       PIN VERIFICATO",
         "", "  CONSERVARE LO SCONTRINO"});
}

// The terminal's side of an approved payment, from the 'P' frame to the ACK of the outcome.
std::vector<Step> paymentScript() {
    ingenico::Payment approved;
    approved.receipt = receipt();
    return {Step::expectFrame(),
            Step::sendAck(),
            Step::sendFrame(ingenico::amountRequest()),
            Step::expectAck(),
            Step::expectFrame(),
            Step::sendAck(),
            Step::sendFrame(ingenico::payment(approved)),
            Step::expectAck()};
}

// The terminal's side of a confirmation: the receipt-closing frame, acknowledged.
std::vector<Step> confirmationScript() {
    return {Step::expectFrame(), Step::sendAck()};
}

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count() * MS_PER_S;
}

// One operation's two times: kelsid's from the answer "0" to its final state, the emulator's
// answer times summed.
struct Timed {
    double kelsidMs = 0;
    double emulatorMs = 0;
};

// One operation as the cash register asks for it and the terminal answers it.
struct Operation {
    std::string head;  // "ECR;0001;<code>;<ticket>;", which the answer repeats
    std::string rest;  // the request's fields after the ticket
    std::vector<Step> script;
    int finalState;
};

// The cash register, the terminal emulator and kelsid of one run.
class Run {
  public:
    Run(PinpadEmulator& pad, unsigned listenerPort) : pad_(pad), port_(listenerPort) {}

    // The operation up to its final state; false with why when it did not end as it should.
    bool operate(const Operation& op, Timed& timed, std::string& why) {
        const std::size_t repliesBefore = pad_.replies().size();
        const std::size_t failuresBefore = pad_.failures().size();
        pad_.play(op.script);
        const std::string answer = testsupport::request(port_, op.head + op.rest);
        const Clock::time_point answered = Clock::now();
        if (answer != testsupport::withChecksum(op.head + "0;")) {
            why = op.head + " answered " + answer;
            return false;
        }
        Clock::time_point seen;
        const int state = awaitEnd(op.finalState, seen);
        if (!pad_.waitDone(SCRIPT_DONE_MS) || pad_.failures().size() != failuresBefore) {
            why = op.head + " the terminal's script did not run through";
            return false;
        }
        if (state != op.finalState) {
            why = op.head + " ended in state " + std::to_string(state);
            return false;
        }
        timed.kelsidMs = millisBetween(answered, seen);
        timed.emulatorMs = repliesSince(repliesBefore);
        return true;
    }

  private:
    double repliesSince(std::size_t first) const {
        const std::vector<Reply> replies = pad_.replies();
        double ms = 0;
        for (std::size_t i = first; i < replies.size(); ++i)
            ms += millisBetween(replies[i].waitedFrom, replies[i].sentAt);
        return ms;
    }

    PinpadEmulator& pad_;
    unsigned port_;
};

std::string ticketOf(int n) {
    std::string ticket = std::to_string(n);
    if (ticket.size() < TICKET_DIGITS) ticket.insert(0, TICKET_DIGITS - ticket.size(), '0');
    return ticket;
}

struct Summary {
    double mean = 0;
    double median = 0;
    double p95 = 0;
};

Summary summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    for (double v : values) s.mean += v;
    s.mean /= static_cast<double>(values.size());
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    s.median = at(MEDIAN);
    s.p95 = at(P95);
    return s;
}

// Per operation: kelsid, emulator, difference and ratio.
struct Series {
    std::vector<double> kelsid, emulator, difference, ratio;

    void add(const Timed& t) {
        kelsid.push_back(t.kelsidMs);
        emulator.push_back(t.emulatorMs);
        difference.push_back(t.kelsidMs - t.emulatorMs);
        ratio.push_back(t.emulatorMs > 0 ? t.kelsidMs / t.emulatorMs : 0);
    }
};

void printRow(const char* what, const std::vector<double>& values, const char* unit) {
    const Summary s = summarize(values);
    std::printf("%-44s %10.3f %10.3f %10.3f  %s\n", what, s.mean, s.median, s.p95, unit);
}

void printSeries(const char* title, const char* kelsidRow, const char* emulatorRow,
                 const Series& series) {
    std::printf("%s\n", title);
    printRow(kelsidRow, series.kelsid, "ms");
    printRow(emulatorRow, series.emulator, "ms");
    printRow("  difference (kelsid - emulator)", series.difference, "ms");
    printRow("  ratio (kelsid / emulator)", series.ratio, "x");
}

// Payment after payment, each confirmed; false at the first that did not end as it should.
bool runPayments(Run& run, int payments, Series& paid, Series& confirmed) {
    for (int i = 1; i <= payments; ++i) {
        const std::string ticket = ticketOf(i);
        Timed payment;
        Timed confirmation;
        std::string why;
        const Operation pay{"ECR;0001;PGM;" + ticket + ";", std::string("R1;EUR;") + AMOUNT + ";",
                            paymentScript(), ATT_CONF};
        const Operation confirm{"ECR;0001;CON;" + ticket + ";", "", confirmationScript(),
                                CONFERMATO};
        if (!run.operate(pay, payment, why) || !run.operate(confirm, confirmation, why)) {
            std::fprintf(stderr, "payment %d: %s\n", i, why.c_str());
            return false;
        }
        paid.add(payment);
        confirmed.add(confirmation);
    }
    return true;
}

int runBench(int payments) {
    PinpadEmulator pad(pinpadsim::listenTcp());
    if (!startUp(pad.port())) {
        std::fprintf(stderr, "the payment INI was not taken\n");
        return 1;
    }
    SckSvr server(EPHEMERAL_PORT, LISTEN_BACKLOG, SILENCE_LIMIT_S);
    const unsigned port = server.getSockAddress().getPortNumber();
    server.run(1, LISTENER_POLL_S);
    WorkerThread worker(port);
    Run run(pad, port);
    Series paid;
    Series confirmed;
    if (!runPayments(run, payments, paid, confirmed)) return 1;
    std::printf(
        "%d approved Ingenico payments over TCP, no pause in the terminal's script; "
        "SSA notifications off; logs on\n",
        payments);
    std::printf("%-44s %10s %10s %10s\n", "", "mean", "median", "p95");
    printSeries("payment", "  kelsid: answer \"0\" to state 105",
                "  emulator: its 4 replies, summed", paid);
    printSeries("confirmation", "  kelsid: answer \"0\" to state 107",
                "  emulator: its reply, the ACK", confirmed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runPayments(argc, argv, DEFAULT_PAYMENTS, "pvbenchpay", runBench);
}
