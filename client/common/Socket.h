// Blocking IPv4 TCP socket of the client libraries, with its own INI debug switch and log.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "client/common/ClientProfile.h"

// Largest receive, listen backlog and (unused) host name limit of the client socket.
constexpr int MAXHOSTNAME = 200;
constexpr int MAXCONNECTIONS = 1;
constexpr int MAXRECV = 4096;

// How the reading of an answer up to the peer's close ended.
enum class AnswerEnd {
    Whole,    // the peer closed after the answer: it is complete
    Nothing,  // the peer closed, or the receive failed, before the first byte
    TooLong,  // more bytes arrived than the buffer holds
    Stalled,  // the peer did not close within the gap time after the answer began
    Broken,   // the receive failed after some bytes
};

class Socket {
  public:
    // dir: the library's working directory (its `path`); the INI is read from there.
    Socket(const client::ClientProfile& profile, const char* dir);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool create();
    bool connect(const std::string& host, int port);
    bool send(const std::string& text) const;
    // One receive of at most MAXRECV bytes: the count, 0 when the peer closed or it failed.
    int recv(std::string& text) const;
    // Receives until the peer closes the connection, into out (size bytes, always terminated;
    // the text ends at its first NUL byte). The first receive waits as long as it takes; from
    // the first byte on, the rest must be in within gapMs in all (else Stalled). *length
    // receives the bytes read (at most size - 1).
    AnswerEnd recvAnswer(char* out, std::size_t size, int gapMs, std::size_t* length) const;

    bool bind(int port);
    bool listen() const;
    bool accept(Socket& other) const;
    int set_non_blocking(bool on);
    bool is_valid() const { return m_sock != -1; }

    // Reads DEBUG from the library's INI for this socket.
    bool leggiIni();
    // Writes one socket log line when DEBUG is on.
    void logga(const char* text) const;

  private:
    void logPid(const char* format) const;
    // One message line: headFormat (one "%d" for the process id) followed by text.
    void logMessage(const char* headFormat, const char* text) const;
    void logReceiveError(int error) const;
    void logClosed() const;
    void logAnswer(const char* answer) const;
    bool logFileName(char* out, int outSize) const;

    const client::ClientProfile& m_profile;
    const char* m_dir;
    int m_debug = 0;
    int m_iniRead = 0;
    int m_sock = -1;
    sockaddr_in m_addr{};
};
