// Command-line front of the PIN pad emulator, for trying a terminal driver by hand: a terminal
// that approves every payment, until interrupted.
//
//   pinpad_emulator --tcp PORT | --pty NAME [--family ingenico|gemalto]
//
// --tcp listens on 127.0.0.1:PORT (0: an ephemeral port, printed); --pty links a pseudo-terminal
// as <dev dir>/NAME (ttyUSB0, ttyS0, ttyACM0...). Ingenico family: every frame the driver sends
// first is taken for a payment request and answered with ACK, the amount request, ACK to the
// amount answer and an approved payment outcome. Gemalto: the terminal starts each payment with
// its amount request (over TCP once the driver has connected anew) and answers the amount with
// an approved outcome. Every unit received is printed; a step that fails is printed and the
// round starts again.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "sim/pinpad_emulator.h"

namespace {

using pinpadsim::Step;

constexpr int kRoundWaitMs = 24 * 60 * 60 * 1000;  // a driver may come at any time
constexpr int kTickMs = 200;

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
    stopRequested = 1;
}

struct Options {
    bool tcp = false;
    unsigned port = 0;
    std::string device;
    bool gemalto = false;
};

bool parse(int argc, char** argv, Options& options) {
    bool link = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--tcp") {
            options.tcp = true;
            options.port = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
            link = true;
        } else if (name == "--pty") {
            options.device = value;
            link = true;
        } else if (name == "--family" && (value == "ingenico" || value == "gemalto")) {
            options.gemalto = value == "gemalto";
        } else {
            return false;
        }
    }
    return link && argc % 2 == 1 && !(options.tcp && !options.device.empty());
}

std::vector<Step> ingenicoRound() {
    return {Step::expectFrame(kRoundWaitMs),
            Step::sendAck(),
            Step::sendFrame(pinpadsim::ingenico::amountRequest()),
            Step::expectAck(),
            Step::expectFrame(),
            Step::sendAck(),
            Step::sendFrame(pinpadsim::ingenico::payment()),
            Step::expectAck()};
}

std::vector<Step> gemaltoRound() {
    pinpadsim::gemalto::CardOutcome approved;
    approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Gemalto, {"PAGAMENTO ESEGUITO"});
    return {Step::sendFrame(pinpadsim::gemalto::amountRequest()),
            Step::expectAck(kRoundWaitMs),
            Step::expectFrame(),
            Step::sendAck(),
            Step::sendFrame(pinpadsim::gemalto::cardOutcome(approved)),
            Step::expectAck()};
}

// Prints what came since the last call and what failed; true when a new round may start.
bool report(const pinpadsim::PinpadEmulator& pad, std::size_t& unitsShown,
            std::size_t& failuresShown) {
    std::vector<pinpadsim::Unit> units = pad.units();
    for (; unitsShown < units.size(); ++unitsShown) {
        std::printf("received %s\n", pinpadsim::describe(units[unitsShown]).c_str());
    }
    std::vector<std::string> failures = pad.failures();
    for (; failuresShown < failures.size(); ++failuresShown) {
        std::fprintf(stderr, "%s\n", failures[failuresShown].c_str());
    }
    std::fflush(stdout);
    return pad.waitDone(0);
}

void serve(const Options& options) {
    pinpadsim::PinpadEmulator pad(options.tcp ? pinpadsim::listenTcp(options.port)
                                              : pinpadsim::openPty(options.device));
    if (options.tcp) {
        std::printf("listening on 127.0.0.1:%u\n", pad.port());
    } else {
        std::printf("device %s\n", pad.devicePath().c_str());
    }
    std::size_t unitsShown = 0;
    std::size_t failuresShown = 0;
    int roundConnections = 0;
    while (stopRequested == 0) {
        if (report(pad, unitsShown, failuresShown)) {
            bool waitForDriver = options.gemalto && options.tcp;
            if (!waitForDriver || pad.connections() > roundConnections) {
                roundConnections = pad.connections();
                pad.play(options.gemalto ? gemaltoRound() : ingenicoRound());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --tcp PORT | --pty NAME [--family ingenico|gemalto]\n",
                     argv[0]);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        serve(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
