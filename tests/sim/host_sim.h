// Simulator of the MU/VAS hosts for the tests: loopback endpoints (primary, backup, more on
// demand) that read enciphered ';' request frames, record them and answer from a script.
//
// Use:
//   hostsim::HostSim sim(hostsim::KeySet::tripleDes(clear16), "MRC001");  // endpoints 0 and 1
//   sim.script(hostsim::PRIMARY, hostsim::Reply::good("OK;123;"));        // queue answers
//   ... point the link at 127.0.0.1:sim.port(hostsim::PRIMARY) / sim.port(hostsim::BACKUP) ...
//   sim.waitReceived(hostsim::PRIMARY, 1);                                // then read what came
//   hostsim::Received r = sim.received(hostsim::PRIMARY)[0];            // r.body: clear body
//
// Frame read: "<merchant>;<LLLL>;<cipher hex>;<NN>", the total taken from the length field
// (either case). What arrived is recorded with the results of its checks (length field written
// "%04x" and right, check value "%02d" right, cipher deciphered with the key set).
// Every endpoint reads and answers with the simulator's key set and merchant unless useKeys
// gives it its own (the VAS endpoints of the gift cards take the gift key set, the
// new-protocol endpoint the MU one).
// Each endpoint answers its queued replies in order, one per request (on any connection);
// with the queue empty it uses its default reply (Reply::good("OK;") unless set otherwise).
// Connections stay open until the peer closes them, a reply closes them, or the simulator is
// destroyed; any number may be open at once, each served by its own thread.
//
// Key sets: tripleDes(clear 16-byte working key): two-key triple DES ECB with count padding,
// lower-case hexadecimal (the VAS/MU links). singleDes(16 hexadecimal digits): single DES ECB
// with zero padding, upper-case hexadecimal (the worker's single-DES traffic). Requests are
// accepted in either case. The simulator has its own block cipher calls (thread-safe); it
// shares no key schedule with the code under test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/IServerComunicator.h"

namespace hostsim {

enum Endpoint { PRIMARY = 0, BACKUP = 1 };

class KeySet {
  public:
    static KeySet tripleDes(const std::string& clearKey16);
    static KeySet singleDes(const std::string& keyHex16);

    // Hexadecimal cipher of a clear text (up to its first zero byte).
    std::string encipher(const std::string& clear) const;
    // Clear text (up to its first zero byte) of a hexadecimal cipher; false when the text is
    // not whole blocks of hexadecimal digits.
    bool decipher(const std::string& hex, std::string& clear) const;

  private:
    bool triple = true;
    unsigned char key1[8] = {};
    unsigned char key2[8] = {};
};

enum class Answer {
    Good,           // the framed, enciphered body
    Chunked,        // the same frame in `chunks` parts, `pauseMs` apart (header in the first)
    WrongCheck,     // the frame with a wrong check value
    WrongLength,    // the frame announcing `lengthDelta` characters more (or fewer)
    UpperLength,    // the frame with the length field in upper-case hexadecimal
    NotIdentified,  // "03-MSG.NON IDENTIFICATO"
    Silence,        // nothing: the connection stays open
    HalfThenClose,  // the first half of the frame, then the connection is closed
    Extra,          // the frame followed by `bytes`
    Raw,            // `bytes` exactly
    Close,          // the connection is closed without an answer
    Clear,          // "<merchant>;<LLLL>;<body>;<NN>": the body's fields in plain text
};

struct Reply {
    Answer kind = Answer::Good;
    std::string body;   // clear answer body (framed kinds)
    std::string bytes;  // Extra, Raw
    int chunks = 3;
    int pauseMs = 50;
    int lengthDelta = 2;
    bool refuseAfter = false;  // the endpoint refuses every later connection

    // This reply, after which the endpoint refuses connections as refuse() makes it (a host
    // that answers one request and is down for the next).
    Reply thenRefuse() const;

    static Reply good(const std::string& body);
    static Reply chunked(const std::string& body, int chunks, int pauseMs = 50);
    static Reply wrongCheck(const std::string& body);
    static Reply wrongLength(const std::string& body, int lengthDelta);
    static Reply upperLength(const std::string& body);
    static Reply notIdentified();
    static Reply silence();
    static Reply halfThenClose(const std::string& body);
    static Reply extra(const std::string& body, const std::string& bytes);
    static Reply raw(const std::string& bytes);
    static Reply close();
    // The frame of a voucher closing, totals or coeliac reversal: body not enciphered, so that
    // frame field 5 is the body's third field (its outcome).
    static Reply clear(const std::string& body);
};

// One request as the simulator read it.
struct Received {
    std::string frame;      // every byte read for this request
    bool lengthOk = false;  // length field "%04x" of the characters after it
    bool checkOk = false;   // last two characters "%02d" of the check value of the rest
    bool deciphered = false;
    std::string body;  // clear body when deciphered
};

// "%02d" check value: byte sum modulo 65536, then modulo 97.
int checkValue(const std::string& text);
// "<merchant>;<%04x>;<cipher>;<%02d>".
std::string frameOf(const std::string& merchant, const std::string& cipher);
// A request frame as the link's users assemble it: the body enciphered by the link, framed
// under the link's merchant. A body the link does not encipher fails the running test.
std::string requestFrame(Server::IServerComunicator& link, const std::string& body);

class HostSim {
  public:
    // Starts `endpoints` listening endpoints (0 = PRIMARY, 1 = BACKUP, ...).
    HostSim(const KeySet& hostKeys, const std::string& hostMerchant, int endpoints = 2);
    ~HostSim();
    HostSim(const HostSim&) = delete;
    HostSim& operator=(const HostSim&) = delete;

    // Another listening endpoint; returns its number.
    int addEndpoint();
    // Loopback port of an endpoint.
    unsigned port(int endpoint) const;
    // From now on connections to the endpoint's port are refused (the port stays reserved);
    // connections already accepted stay as they are.
    void refuse(int endpoint);
    // The endpoint reads requests and writes answers under its own key set and merchant.
    void useKeys(int endpoint, const KeySet& endpointKeys, const std::string& endpointMerchant);

    void script(int endpoint, const Reply& reply);      // queued, answered in order
    void setDefault(int endpoint, const Reply& reply);  // when the queue is empty

    // The good answer frame of a clear body under this simulator's merchant and keys.
    std::string answerFrame(const std::string& body) const;

    std::vector<Received> received(int endpoint) const;
    // Waits until the endpoint has recorded `count` requests (false after `ms`).
    bool waitReceived(int endpoint, std::size_t count, int ms = 5000) const;
    int accepted(int endpoint) const;  // connections accepted so far
    int openConnections() const;       // connections held open now

  private:
    struct Point;
    struct Connection;

    void acceptLoop(Point* point);
    void refusePoint(Point* point);
    // The endpoint stops listening (called by its acceptor, under the mutex).
    void stopListening(Point* point);
    void serve(Connection* conn, Point* point);
    bool readFrame(int fd, std::string& frame);
    Received examine(const std::string& frame, const KeySet& frameKeys) const;
    bool answer(int fd, const Reply& reply, const KeySet& frameKeys,
                const std::string& endpointMerchant);
    Reply nextReply(Point* point);
    void waitFor(int ms) const;

    KeySet keys;
    std::string merchant;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::unique_ptr<Point>> points;
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace hostsim
