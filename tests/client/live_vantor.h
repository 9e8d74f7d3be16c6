// vantor's own listener in the test's process, for the requests the client libraries send: its
// pause far longer than any answer takes, so that a request it does not take as whole at once
// shows as a wait.
#pragma once

#include <memory>
#include <string>

class SckSvr;

namespace submittest {
class StandInWorker;
}

namespace clienttest {

class LiveVantor {
  public:
    // The pause after which a begun request is judged as it stands.
    static constexpr double kPauseS = 10.0;
    // Well under the pause, however loaded the machine.
    static constexpr double kPromptS = kPauseS / 2;

    // Listens on a port of its own; a passive stand-in worker takes each request handed over.
    LiveVantor();
    ~LiveVantor();
    LiveVantor(const LiveVantor&) = delete;
    LiveVantor& operator=(const LiveVantor&) = delete;

    // What one request led to.
    struct Served {
        std::string answer;  // every byte read until vantor closed the connection
        double seconds;      // from the connect to the close
    };
    // Sends request in one send on a fresh connection, as the libraries do, once the request
    // before it has left the hand-off.
    Served serve(const std::string& request);
    // serve(request), expecting an answer of vantor's own (not the bare "1011" of a request
    // judged cut) well under the pause.
    void expectServedAtOnce(const std::string& request);

  private:
    std::unique_ptr<SckSvr> mServer;
    std::unique_ptr<submittest::StandInWorker> mWorker;
    unsigned mPort = 0;
};

}  // namespace clienttest
